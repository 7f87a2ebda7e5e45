<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>AudioCheck</name>
    <message>
        <source>the output WAV file is incomplete: its &quot;%1&quot; chunk ends %2 bytes past the file&apos;s end (is the disk full?)</source>
        <translation>le fichier WAV produit est incomplet : son bloc « %1 » se termine %2 octets après la fin du fichier (le disque est-il plein ?)</translation>
    </message>
    <message>
        <source>the output WAV file is damaged: after its samples, at byte %1, it holds something other than a chunk</source>
        <translation>le fichier WAV produit est endommagé : après ses échantillons, à l&apos;octet %1, il contient autre chose qu&apos;un bloc</translation>
    </message>
    <message>
        <source>the output cannot be read: %1</source>
        <translation>la sortie ne peut pas être lue : %1</translation>
    </message>
    <message>
        <source>the output WAV file is incomplete: it holds %1 of sound, its MP3 %2 (is the disk full?)</source>
        <translation>le fichier WAV produit est incomplet : il contient %1 de son, son MP3 %2 (le disque est-il plein ?)</translation>
    </message>
    <message>
        <source>the output WAV file is longer than its MP3: it holds %1 of sound, its MP3 %2</source>
        <translation>le fichier WAV produit est plus long que son MP3 : il contient %1 de son, son MP3 %2</translation>
    </message>
    <message>
        <source>the output is not a WAV file</source>
        <translation>la sortie n&apos;est pas un fichier WAV</translation>
    </message>
    <message>
        <source>the output WAV file is incomplete: its header announces %1 bytes, the file holds %2 (is the disk full?)</source>
        <translation>le fichier WAV produit est incomplet : son en-tête annonce %1 octets, le fichier en contient %2 (le disque est-il plein ?)</translation>
    </message>
    <message>
        <source>the output WAV file holds no samples</source>
        <translation>le fichier WAV produit ne contient aucun échantillon</translation>
    </message>
    <message>
        <source>the output WAV file is incomplete: its samples end %1 bytes past the file&apos;s end</source>
        <translation>le fichier WAV produit est incomplet : ses échantillons se terminent %1 octets après la fin du fichier</translation>
    </message>
    <message>
        <source>it cannot be read: %1</source>
        <translation>le fichier ne peut pas être lu : %1</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>ce n&apos;est pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>it is empty</source>
        <translation>le fichier est vide</translation>
    </message>
    <message>
        <source>it is not a WAV file (it does not start with a RIFF/WAVE header)</source>
        <translation>ce n&apos;est pas un fichier WAV (il ne commence pas par un en-tête RIFF/WAVE)</translation>
    </message>
    <message>
        <source>it is not an MP3 file (it starts with neither an ID3 tag nor an MPEG audio frame)</source>
        <translation>ce n&apos;est pas un fichier MP3 (il ne commence ni par une étiquette ID3 ni par une trame audio MPEG)</translation>
    </message>
    <message>
        <source>the output is not a regular file</source>
        <translation>la sortie n&apos;est pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>the output file is empty</source>
        <translation>le fichier de sortie est vide</translation>
    </message>
    <message>
        <source>the encoder wrote no output file</source>
        <translation>l&apos;encodeur n&apos;a écrit aucun fichier de sortie</translation>
    </message>
</context>
<context>
    <name>Batch</name>
    <message>
        <source>%1 - %2 of %3 - Quaddle</source>
        <translation>%1 - %2 sur %3 - Quaddle</translation>
    </message>
    <message>
        <source>the drop&apos;s first file, %1, is neither a WAV nor an MP3 file, so nothing in the drop was converted</source>
        <translation>le premier fichier du dépôt, %1, n&apos;est ni un fichier WAV ni un fichier MP3 : rien dans le dépôt n&apos;a été converti</translation>
    </message>
    <message>
        <source>it or its output %1 is in use by a run that is still going</source>
        <translation>le fichier ou sa sortie %1 est utilisé par une exécution encore en cours</translation>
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
    <message>
        <source>Cancel was the answer to the question about deleting source files</source>
        <translation>« Cancel » a été la réponse à la question sur la suppression des fichiers sources</translation>
    </message>
    <message>
        <source>another drop came while the question about deleting source files was open</source>
        <translation>un autre dépôt est arrivé pendant que la question sur la suppression des fichiers sources était ouverte</translation>
    </message>
    <message>
        <source>the encoder could not be found (its location is set with Options/LAME...)</source>
        <translation>l&apos;encodeur est introuvable (son emplacement se règle avec Options/LAME...)</translation>
    </message>
    <message>
        <source>the encoder could not be started</source>
        <translation>l&apos;encodeur n&apos;a pas pu être lancé</translation>
    </message>
    <message>
        <source>the encoder could not be started: %1</source>
        <translation>l&apos;encodeur n&apos;a pas pu être lancé : %1</translation>
    </message>
    <message>
        <source>Cancel ended the batch before this file</source>
        <translation>« Cancel » a arrêté le lot avant ce fichier</translation>
    </message>
    <message>
        <source>a later drop replaced the batch before this file</source>
        <translation>un dépôt ultérieur a remplacé le lot avant ce fichier</translation>
    </message>
    <message>
        <source>Quaddle was closed before this file</source>
        <translation>Quaddle a été fermé avant ce fichier</translation>
    </message>
    <message>
        <source>Quaddle was closed while the encoder ran; the encoder finishes the file on its own, unchecked</source>
        <translation>Quaddle a été fermé pendant que l&apos;encodeur tournait ; l&apos;encodeur termine le fichier seul, sans vérification</translation>
    </message>
    <message>
        <source>an error ended the batch: %1</source>
        <translation>une erreur a arrêté le lot : %1</translation>
    </message>
    <message>
        <source>an MP3 in a drop that makes MP3s from WAV files</source>
        <translation>un MP3 dans un dépôt qui fait des MP3 à partir de fichiers WAV</translation>
    </message>
    <message>
        <source>a WAV in a drop that makes WAVs from MP3 files</source>
        <translation>un WAV dans un dépôt qui fait des WAV à partir de fichiers MP3</translation>
    </message>
    <message>
        <source>its WAV is part of this drop: it may be the file this MP3 was made from</source>
        <translation>son WAV fait partie de ce dépôt : ce peut être le fichier dont ce MP3 a été tiré</translation>
    </message>
    <message>
        <source>Cancel was the answer to the question about replacing existing files</source>
        <translation>« Annuler » a été la réponse à la question sur le remplacement des fichiers existants</translation>
    </message>
    <message>
        <source>a file already lies at its output path %1</source>
        <translation>un fichier se trouve déjà à son chemin de sortie %1</translation>
    </message>
    <message>
        <source>a file already lies at its output path %1, and Skip Those was the answer to the question about replacing existing files</source>
        <translation>un fichier se trouve déjà à son chemin de sortie %1, et « Ignorer ceux-là » a été la réponse à la question sur le remplacement des fichiers existants</translation>
    </message>
    <message>
        <source>a file already lies at its output path %1, and files handed over replace nothing that nobody was asked about</source>
        <translation>un fichier se trouve déjà à son chemin de sortie %1, et les fichiers confiés ne remplacent rien sans que personne n&apos;ait été consulté</translation>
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
    <message>
        <source>No program could open this link:
%1</source>
        <translation>Aucun programme n&apos;a pu ouvrir ce lien :
%1</translation>
    </message>
</context>
<context>
    <name>DroppedFolders</name>
    <message>
        <source>its files are in this drop already</source>
        <translation>ses fichiers font déjà partie de ce dépôt</translation>
    </message>
    <message>
        <source>the folder holds no WAV or MP3 files</source>
        <translation>le dossier ne contient aucun fichier WAV ou MP3</translation>
    </message>
    <message>
        <source>the folder cannot be read: %1</source>
        <translation>le dossier ne peut pas être lu : %1</translation>
    </message>
</context>
<context>
    <name>FileRun</name>
    <message>
        <source>the encoder was stopped by signal %1</source>
        <translation>l&apos;encodeur a été arrêté par le signal %1</translation>
    </message>
    <message>
        <source>the encoder ended with status %1</source>
        <translation>l&apos;encodeur s&apos;est terminé avec le code %1</translation>
    </message>
    <message>
        <source>the file already at %1 could not be moved to the trash (%2)</source>
        <translation>le fichier déjà présent à %1 n&apos;a pas pu être mis à la corbeille (%2)</translation>
    </message>
    <message>
        <source>The file already at %1 was moved to the trash.</source>
        <translation>Le fichier déjà présent à %1 a été mis à la corbeille.</translation>
    </message>
    <message>
        <source>an earlier file at this path was moved to the trash before %1 was converted</source>
        <translation>un fichier antérieur à ce chemin a été mis à la corbeille avant la conversion de %1</translation>
    </message>
    <message>
        <source>its output file %1 could not be made: %2</source>
        <translation>son fichier de sortie %1 n&apos;a pas pu être créé : %2</translation>
    </message>
    <message>
        <source>the output cannot be read: %1</source>
        <translation>la sortie ne peut pas être lue : %1</translation>
    </message>
    <message>
        <source>the encoder wrote no output file</source>
        <translation>l&apos;encodeur n&apos;a écrit aucun fichier de sortie</translation>
    </message>
    <message>
        <source>its output file %1 was moved away or removed during the run</source>
        <translation>son fichier de sortie %1 a été déplacé ou supprimé pendant l&apos;exécution</translation>
    </message>
    <message>
        <source>the output file was replaced during the run</source>
        <translation>le fichier de sortie a été remplacé pendant l&apos;exécution</translation>
    </message>
    <message>
        <source>%1; the incomplete output was removed</source>
        <translation>%1 ; la sortie incomplète a été supprimée</translation>
    </message>
    <message>
        <source>%1; the file now at %2 is another program&apos;s and was left alone</source>
        <translation>%1 ; le fichier qui se trouve maintenant à %2 appartient à un autre programme et n&apos;a pas été touché</translation>
    </message>
    <message>
        <source>converted, but not every tag was copied: %1</source>
        <translation>converti, mais toutes les étiquettes n&apos;ont pas été copiées : %1</translation>
    </message>
    <message>
        <source>the tags (the source could not be read)</source>
        <translation>les étiquettes (la source n&apos;a pas pu être lue)</translation>
    </message>
    <message>
        <source>converted, but another file took its place during the run; that file was not converted and stays where it is</source>
        <translation>converti, mais un autre fichier a pris sa place pendant l&apos;exécution ; ce fichier n&apos;a pas été converti et reste où il est</translation>
    </message>
    <message>
        <source>Converted, but the source could not be moved to the trash: %1. It stays where it is.</source>
        <translation>Converti, mais la source n&apos;a pas pu être mise à la corbeille : %1. Elle reste où elle est.</translation>
    </message>
    <message>
        <source>Converted, but the source could not be moved to the trash: %1.</source>
        <translation>Converti, mais la source n&apos;a pas pu être mise à la corbeille : %1.</translation>
    </message>
</context>
<context>
    <name>FileServices</name>
    <message>
        <source>the trash could not record where it came from (its name is too long for the trash&apos;s records)</source>
        <translation>la corbeille n&apos;a pas pu noter d&apos;où il venait (son nom est trop long pour les fiches de la corbeille)</translation>
    </message>
    <message>
        <source>the trash could not record where it came from</source>
        <translation>la corbeille n&apos;a pas pu noter d&apos;où il venait</translation>
    </message>
    <message>
        <source>the trash recorded another place for it</source>
        <translation>la corbeille a noté un autre emplacement pour lui</translation>
    </message>
    <message>
        <source>the trash could not record when it was deleted</source>
        <translation>la corbeille n&apos;a pas pu noter quand il a été supprimé</translation>
    </message>
    <message>
        <source>it was moved to the trash, but no entry that would restore it could be found there</source>
        <translation>il a été mis à la corbeille, mais aucune entrée qui permettrait de le restaurer n&apos;y a été trouvée</translation>
    </message>
    <message>
        <source>%1, and it could not be put back (%2): it is now at %3</source>
        <translation>%1, et il n&apos;a pas pu être remis en place (%2) : il se trouve maintenant à %3</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>erreur inconnue</translation>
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
    <name>Mp3Stream</name>
    <message>
        <source>the output MP3 file is incomplete: its last frame is cut short (is the disk full?)</source>
        <translation>le fichier MP3 produit est incomplet : sa dernière trame est tronquée (le disque est-il plein ?)</translation>
    </message>
    <message>
        <source>the output MP3 file cannot be read: %1</source>
        <translation>le fichier MP3 produit ne peut pas être lu : %1</translation>
    </message>
    <message>
        <source>the output MP3 file is incomplete: its ID3 tag is cut short (is the disk full?)</source>
        <translation>le fichier MP3 produit est incomplet : son étiquette ID3 est tronquée (le disque est-il plein ?)</translation>
    </message>
    <message>
        <source>the output MP3 file is incomplete: it holds an ID3 tag but no audio (is the disk full?)</source>
        <translation>le fichier MP3 produit est incomplet : il contient une étiquette ID3 mais aucun son (le disque est-il plein ?)</translation>
    </message>
    <message>
        <source>the output is not an MP3 file</source>
        <translation>la sortie n&apos;est pas un fichier MP3</translation>
    </message>
    <message>
        <source>the output MP3 file holds no MPEG audio frame after its ID3 tag</source>
        <translation>le fichier MP3 produit ne contient aucune trame audio MPEG après son étiquette ID3</translation>
    </message>
    <message>
        <source>the output MP3 file is damaged: the length of its free-format frames cannot be found</source>
        <translation>le fichier MP3 produit est endommagé : la longueur de ses trames en format libre est introuvable</translation>
    </message>
    <message>
        <source>the output MP3 file is damaged: at byte %1 of %2 it holds something other than an MPEG audio frame or a tag</source>
        <translation>le fichier MP3 produit est endommagé : à l&apos;octet %1 sur %2, il contient autre chose qu&apos;une trame audio MPEG ou une étiquette</translation>
    </message>
    <message>
        <source>the output MP3 file is damaged: the frame at byte %1 differs from the first in its MPEG version, layer, sample rate or channels</source>
        <translation>le fichier MP3 produit est endommagé : la trame à l&apos;octet %1 diffère de la première par sa version MPEG, sa couche, sa fréquence d&apos;échantillonnage ou ses canaux</translation>
    </message>
    <message>
        <source>the output MP3 file is damaged: its last frame runs into the tag after it</source>
        <translation>le fichier MP3 produit est endommagé : sa dernière trame empiète sur l&apos;étiquette qui la suit</translation>
    </message>
    <message>
        <source>the output MP3 file is incomplete: the encoder never filled in its first frame (is the disk full?)</source>
        <translation>le fichier MP3 produit est incomplet : l&apos;encodeur n&apos;a jamais rempli sa première trame (le disque est-il plein ?)</translation>
    </message>
    <message>
        <source>the output MP3 file holds no audio frames</source>
        <translation>le fichier MP3 produit ne contient aucune trame audio</translation>
    </message>
    <message>
        <source>the output MP3 file is incomplete: its first frame announces %1 audio frames, the file holds %2 (is the disk full?)</source>
        <translation>le fichier MP3 produit est incomplet : sa première trame annonce %1 trames audio, le fichier en contient %2 (le disque est-il plein ?)</translation>
    </message>
    <message>
        <source>the output MP3 file is incomplete: its first frame announces %1 bytes of audio, the file holds %2 (is the disk full?)</source>
        <translation>le fichier MP3 produit est incomplet : sa première trame annonce %1 octets d&apos;audio, le fichier en contient %2 (le disque est-il plein ?)</translation>
    </message>
    <message>
        <source>the output MP3 file is damaged: its first frame announces %1 audio frames, the file holds %2</source>
        <translation>le fichier MP3 produit est endommagé : sa première trame annonce %1 trames audio, le fichier en contient %2</translation>
    </message>
    <message>
        <source>the output MP3 file is damaged: its first frame announces %1 bytes of audio, the file holds %2</source>
        <translation>le fichier MP3 produit est endommagé : sa première trame annonce %1 octets d&apos;audio, le fichier en contient %2</translation>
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
    <name>Tags</name>
    <message>
        <source>the disk is full</source>
        <translation>le disque est plein</translation>
    </message>
    <message>
        <source>the output could not be written: %1</source>
        <translation>la sortie n&apos;a pas pu être écrite : %1</translation>
    </message>
    <message>
        <source>some of the ID3v2 tags (one of the tag&apos;s frames is damaged)</source>
        <translation>certaines des étiquettes ID3v2 (l&apos;une des trames de l&apos;étiquette est endommagée)</translation>
    </message>
    <message>
        <source>the tags (%1)</source>
        <translation>les étiquettes (%1)</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 et %2</translation>
    </message>
    <message>
        <source>the ID3v2.4 frames %1 (ID3v2.3 has no place for them)</source>
        <translation>les trames ID3v2.4 %1 (ID3v2.3 n&apos;a pas de place pour elles)</translation>
    </message>
    <message>
        <source>the cover picture</source>
        <translation>la pochette</translation>
    </message>
    <message>
        <source>the %1 pictures</source>
        <translation>les %1 images</translation>
    </message>
    <message>
        <source>some of the INFO tags (the WAV&apos;s LIST chunk is damaged)</source>
        <translation>certaines des étiquettes INFO (le bloc LIST du WAV est endommagé)</translation>
    </message>
    <message>
        <source>the output cannot be read: %1</source>
        <translation>la sortie ne peut pas être lue : %1</translation>
    </message>
    <message>
        <source>the output&apos;s own ID3v2 tag cannot be read</source>
        <translation>l&apos;étiquette ID3v2 propre à la sortie ne peut pas être lue</translation>
    </message>
    <message>
        <source>the output&apos;s own ID3v2 tag is damaged</source>
        <translation>l&apos;étiquette ID3v2 propre à la sortie est endommagée</translation>
    </message>
    <message>
        <source>%1 (the disk is full)</source>
        <translation>%1 (le disque est plein)</translation>
    </message>
    <message>
        <source>the output is not a WAV file</source>
        <translation>la sortie n&apos;est pas un fichier WAV</translation>
    </message>
    <message>
        <source>the WAV file is past 2 GiB, where its header cannot hold its sizes</source>
        <translation>le fichier WAV dépasse 2 Gio, taille que son en-tête ne peut pas contenir</translation>
    </message>
    <message>
        <source>the WAV file&apos;s header disagrees with its length</source>
        <translation>l&apos;en-tête du fichier WAV ne correspond pas à sa longueur</translation>
    </message>
    <message>
        <source>the output already holds tags</source>
        <translation>la sortie contient déjà des étiquettes</translation>
    </message>
    <message>
        <source>the WAV file would pass 4 GiB, which its header cannot hold</source>
        <translation>le fichier WAV dépasserait 4 Gio, ce que son en-tête ne peut pas contenir</translation>
    </message>
    <message>
        <source>the source cannot be read: %1</source>
        <translation>la source ne peut pas être lue : %1</translation>
    </message>
    <message>
        <source>the output is not open for reading and writing</source>
        <translation>la sortie n&apos;est pas ouverte en lecture et en écriture</translation>
    </message>
    <message>
        <source>an unexpected error</source>
        <translation>une erreur inattendue</translation>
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
