<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>Batch</name>
    <message>
        <source>%1 - %2 of %3 - Quaddle</source>
        <translation>%1 - %2 sur %3 - Quaddle</translation>
    </message>
</context>
<context>
    <name>BatchReport</name>
    <message numerus="yes">
        <source>%n converted</source>
        <translation>
            <numerusform>%n converti</numerusform>
            <numerusform>%n convertis</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n not converted</source>
        <translation>
            <numerusform>, %n non converti</numerusform>
            <numerusform>, %n non convertis</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n earlier file moved to the trash</source>
        <translation>
            <numerusform>, %n fichier antérieur mis à la corbeille</numerusform>
            <numerusform>, %n fichiers antérieurs mis à la corbeille</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n earlier files moved to the trash</source>
        <translation>
            <numerusform>, %n fichier antérieur mis à la corbeille</numerusform>
            <numerusform>, %n fichiers antérieurs mis à la corbeille</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>BatchTexts</name>
    <message>
        <source>Quaddle - Replace Existing Files</source>
        <translation>Quaddle - Remplacer des fichiers existants</translation>
    </message>
    <message numerus="yes">
        <source>%n file would replace a file that already exists (the old one goes to the trash)</source>
        <translation>
            <numerusform>%n fichier remplacerait un fichier qui existe déjà (l&apos;ancien va à la corbeille)</numerusform>
            <numerusform>%n fichiers remplaceraient des fichiers qui existent déjà (les anciens vont à la corbeille)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files would replace files that already exist (the old ones go to the trash)</source>
        <translation>
            <numerusform>%n fichier remplacerait un fichier qui existe déjà (l&apos;ancien va à la corbeille)</numerusform>
            <numerusform>%n fichiers remplaceraient des fichiers qui existent déjà (les anciens vont à la corbeille)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>BatchView</name>
    <message>
        <source>Converting %1 (%2 of %3)</source>
        <translation>Conversion de %1 (%2 sur %3)</translation>
    </message>
    <message>
        <source>, about %1 left</source>
        <translation>, environ %1 restant</translation>
    </message>
    <message numerus="yes">
        <source>Next to the sources: %1 and %n more</source>
        <translation>
            <numerusform>À côté des sources : %1 et %n autre</numerusform>
            <numerusform>À côté des sources : %1 et %n autres</numerusform>
        </translation>
    </message>
    <message>
        <source>Next to the sources: %1</source>
        <translation>À côté des sources : %1</translation>
    </message>
    <message numerus="yes">
        <source>In %1: %2 and %n more</source>
        <translation>
            <numerusform>Dans %1 : %2 et %n autre</numerusform>
            <numerusform>Dans %1 : %2 et %n autres</numerusform>
        </translation>
    </message>
    <message>
        <source>In %1: %2</source>
        <translation>Dans %1 : %2</translation>
    </message>
    <message>
        <source>Show Files</source>
        <translation>Afficher les fichiers</translation>
    </message>
    <message>
        <source>Show Details</source>
        <translation>Afficher les détails</translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>Cancel</source>
        <comment>the replace question</comment>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>&amp;Replace</source>
        <translation>&amp;Remplacer</translation>
    </message>
    <message>
        <source>&amp;Skip Those</source>
        <translation>&amp;Ignorer ceux-là</translation>
    </message>
</context>
<context>
    <name>FrmMain</name>
    <message>
        <source>Quaddle: drop WAV or MP3 files here</source>
        <translation>Quaddle : déposez ici des fichiers WAV ou MP3</translation>
    </message>
    <message>
        <source>Dropped WAV files become MP3 files, MP3 files become WAV files. The Menu key or Shift+F10 opens the menu, with Convert Files... to choose files without a drag.</source>
        <translation>Les fichiers WAV déposés deviennent des fichiers MP3, les fichiers MP3 deviennent des fichiers WAV. La touche Menu ou Maj+F10 ouvre le menu, avec « Convert Files... » pour choisir des fichiers sans les glisser.</translation>
    </message>
    <message>
        <source>Quaddle&apos;s picture</source>
        <translation>Image de Quaddle</translation>
    </message>
    <message>
        <source>Blinks while files are being converted.</source>
        <translation>Clignote pendant la conversion des fichiers.</translation>
    </message>
    <message>
        <source>Convert Files</source>
        <translation>Convertir des fichiers</translation>
    </message>
    <message>
        <source>WAV and MP3 files (*.wav *.mp3)</source>
        <translation>Fichiers WAV et MP3 (*.wav *.mp3)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Tous les fichiers (*)</translation>
    </message>
</context>
<context>
    <name>InstanceServer</name>
    <message>
        <source>(not a folder)</source>
        <translation>(ce n&apos;est pas un dossier)</translation>
    </message>
    <message>
        <source>(it belongs to another user)</source>
        <translation>(il appartient à un autre utilisateur)</translation>
    </message>
    <message>
        <source>(others may enter it)</source>
        <translation>(d&apos;autres peuvent y entrer)</translation>
    </message>
    <message>
        <source>refused the socket folder %1 %2</source>
        <translation>dossier de socket %1 refusé %2</translation>
    </message>
    <message>
        <source>quaddle: %1; a later start opens a window of its own</source>
        <translation>quaddle: %1 ; un démarrage ultérieur ouvre sa propre fenêtre</translation>
    </message>
    <message>
        <source>quaddle: %1; the one-window socket is in %2 instead</source>
        <translation>quaddle: %1 ; le socket de la fenêtre unique est plutôt dans %2</translation>
    </message>
</context>
<context>
    <name>ReportWindow</name>
    <message>
        <source>Quaddle - Batch Report</source>
        <translation>Quaddle - Rapport du lot</translation>
    </message>
    <message>
        <source>Nothing to report yet.</source>
        <translation>Rien à signaler pour l&apos;instant.</translation>
    </message>
    <message>
        <source>Files of the batch</source>
        <translation>Fichiers du lot</translation>
    </message>
    <message>
        <source>One entry for each file: what came of it, and why</source>
        <translation>Une entrée par fichier : ce qu&apos;il est devenu, et pourquoi</translation>
    </message>
    <message>
        <source>Converted: </source>
        <translation>Converti : </translation>
    </message>
    <message>
        <source>Skipped: </source>
        <translation>Ignoré : </translation>
    </message>
    <message>
        <source>Not converted: </source>
        <translation>Non converti : </translation>
    </message>
    <message>
        <source>Problem: </source>
        <translation>Problème : </translation>
    </message>
    <message>
        <source>Note: </source>
        <translation>Remarque : </translation>
    </message>
    <message numerus="yes">
        <source>%n converted</source>
        <translation>
            <numerusform>%n converti</numerusform>
            <numerusform>%n convertis</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n skipped</source>
        <translation>
            <numerusform>%n ignoré</numerusform>
            <numerusform>%n ignorés</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n not converted</source>
        <translation>
            <numerusform>%n non converti</numerusform>
            <numerusform>%n non convertis</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n problem</source>
        <translation>
            <numerusform>%n problème</numerusform>
            <numerusform>%n problèmes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n problems</source>
        <translation>
            <numerusform>%n problème</numerusform>
            <numerusform>%n problèmes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n note</source>
        <translation>
            <numerusform>%n remarque</numerusform>
            <numerusform>%n remarques</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n notes</source>
        <translation>
            <numerusform>%n remarque</numerusform>
            <numerusform>%n remarques</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Output kept for the last %1 runs; %n earlier run&apos;s output let go.</source>
        <translation>
            <numerusform>Sortie conservée pour les %1 dernières exécutions ; sortie de %n exécution antérieure abandonnée.</numerusform>
            <numerusform>Sortie conservée pour les %1 dernières exécutions ; sortie de %n exécutions antérieures abandonnée.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Output kept for the last %1 runs; %n earlier runs&apos; output let go.</source>
        <translation>
            <numerusform>Sortie conservée pour les %1 dernières exécutions ; sortie de %n exécution antérieure abandonnée.</numerusform>
            <numerusform>Sortie conservée pour les %1 dernières exécutions ; sortie de %n exécutions antérieures abandonnée.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>A small always-on-top window that converts the files dropped on it with lame:
WAV files become MP3 files, MP3 files become WAV files.</source>
        <translation>Une petite fenêtre toujours au premier plan qui convertit avec lame les fichiers déposés dessus :
les fichiers WAV deviennent des fichiers MP3, les fichiers MP3 des fichiers WAV.</translation>
    </message>
    <message>
        <source>Displays this help.</source>
        <translation>Affiche cette aide.</translation>
    </message>
    <message>
        <source>Files to convert, as one drop on the window. When Quaddle already runs, they are handed to its window.</source>
        <translation>Fichiers à convertir, comme un seul dépôt sur la fenêtre. Si Quaddle est déjà lancé, ils sont confiés à sa fenêtre.</translation>
    </message>
    <message>
        <source>quaddle: cannot reach an X display (DISPLAY is &quot;%1&quot;); Quaddle needs X11, or XWayland in a Wayland session.</source>
        <translation>quaddle: impossible d&apos;atteindre un affichage X (DISPLAY vaut « %1 ») ; Quaddle a besoin de X11, ou de XWayland dans une session Wayland.</translation>
    </message>
</context>
</TS>
