<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Batch</name>
    <message>
        <source>%1 - %2 of %3 - Quaddle</source>
        <translation>%1 - %2 von %3 - Quaddle</translation>
    </message>
</context>
<context>
    <name>BatchReport</name>
    <message numerus="yes">
        <source>%n converted</source>
        <translation>
            <numerusform>%n umgewandelt</numerusform>
            <numerusform>%n umgewandelt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n not converted</source>
        <translation>
            <numerusform>, %n nicht umgewandelt</numerusform>
            <numerusform>, %n nicht umgewandelt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n earlier file moved to the trash</source>
        <translation>
            <numerusform>, %n frühere Datei in den Papierkorb verschoben</numerusform>
            <numerusform>, %n frühere Dateien in den Papierkorb verschoben</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n earlier files moved to the trash</source>
        <translation>
            <numerusform>, %n frühere Datei in den Papierkorb verschoben</numerusform>
            <numerusform>, %n frühere Dateien in den Papierkorb verschoben</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>BatchTexts</name>
    <message>
        <source>Quaddle - Replace Existing Files</source>
        <translation>Quaddle - Vorhandene Dateien ersetzen</translation>
    </message>
    <message numerus="yes">
        <source>%n file would replace a file that already exists (the old one goes to the trash)</source>
        <translation>
            <numerusform>%n Datei würde eine bereits vorhandene Datei ersetzen (die alte kommt in den Papierkorb)</numerusform>
            <numerusform>%n Dateien würden bereits vorhandene Dateien ersetzen (die alten kommen in den Papierkorb)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files would replace files that already exist (the old ones go to the trash)</source>
        <translation>
            <numerusform>%n Datei würde eine bereits vorhandene Datei ersetzen (die alte kommt in den Papierkorb)</numerusform>
            <numerusform>%n Dateien würden bereits vorhandene Dateien ersetzen (die alten kommen in den Papierkorb)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>BatchView</name>
    <message>
        <source>Converting %1 (%2 of %3)</source>
        <translation>%1 wird umgewandelt (%2 von %3)</translation>
    </message>
    <message>
        <source>, about %1 left</source>
        <translation>, noch etwa %1</translation>
    </message>
    <message numerus="yes">
        <source>Next to the sources: %1 and %n more</source>
        <translation>
            <numerusform>Neben den Quelldateien: %1 und %n weitere</numerusform>
            <numerusform>Neben den Quelldateien: %1 und %n weitere</numerusform>
        </translation>
    </message>
    <message>
        <source>Next to the sources: %1</source>
        <translation>Neben den Quelldateien: %1</translation>
    </message>
    <message numerus="yes">
        <source>In %1: %2 and %n more</source>
        <translation>
            <numerusform>In %1: %2 und %n weitere</numerusform>
            <numerusform>In %1: %2 und %n weitere</numerusform>
        </translation>
    </message>
    <message>
        <source>In %1: %2</source>
        <translation>In %1: %2</translation>
    </message>
    <message>
        <source>Show Files</source>
        <translation>Dateien zeigen</translation>
    </message>
    <message>
        <source>Show Details</source>
        <translation>Details zeigen</translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>Cancel</source>
        <comment>the replace question</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Replace</source>
        <translation>&amp;Ersetzen</translation>
    </message>
    <message>
        <source>&amp;Skip Those</source>
        <translation>Diese ü&amp;berspringen</translation>
    </message>
</context>
<context>
    <name>FrmMain</name>
    <message>
        <source>Quaddle: drop WAV or MP3 files here</source>
        <translation>Quaddle: WAV- oder MP3-Dateien hier ablegen</translation>
    </message>
    <message>
        <source>Dropped WAV files become MP3 files, MP3 files become WAV files. The Menu key or Shift+F10 opens the menu, with Convert Files... to choose files without a drag.</source>
        <translation>Abgelegte WAV-Dateien werden zu MP3-Dateien, MP3-Dateien zu WAV-Dateien. Die Menütaste oder Umschalt+F10 öffnet das Menü, mit „Convert Files...“ lassen sich Dateien ohne Ziehen auswählen.</translation>
    </message>
    <message>
        <source>Quaddle&apos;s picture</source>
        <translation>Bild von Quaddle</translation>
    </message>
    <message>
        <source>Blinks while files are being converted.</source>
        <translation>Blinkt, während Dateien umgewandelt werden.</translation>
    </message>
    <message>
        <source>Convert Files</source>
        <translation>Dateien umwandeln</translation>
    </message>
    <message>
        <source>WAV and MP3 files (*.wav *.mp3)</source>
        <translation>WAV- und MP3-Dateien (*.wav *.mp3)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>InstanceServer</name>
    <message>
        <source>(not a folder)</source>
        <translation>(kein Ordner)</translation>
    </message>
    <message>
        <source>(it belongs to another user)</source>
        <translation>(er gehört einem anderen Benutzer)</translation>
    </message>
    <message>
        <source>(others may enter it)</source>
        <translation>(andere können ihn betreten)</translation>
    </message>
    <message>
        <source>refused the socket folder %1 %2</source>
        <translation>Socket-Ordner %1 abgelehnt %2</translation>
    </message>
    <message>
        <source>quaddle: %1; a later start opens a window of its own</source>
        <translation>quaddle: %1; ein späterer Start öffnet ein eigenes Fenster</translation>
    </message>
    <message>
        <source>quaddle: %1; the one-window socket is in %2 instead</source>
        <translation>quaddle: %1; der Socket des einen Fensters liegt stattdessen in %2</translation>
    </message>
</context>
<context>
    <name>ReportWindow</name>
    <message>
        <source>Quaddle - Batch Report</source>
        <translation>Quaddle - Stapelbericht</translation>
    </message>
    <message>
        <source>Nothing to report yet.</source>
        <translation>Noch nichts zu berichten.</translation>
    </message>
    <message>
        <source>Files of the batch</source>
        <translation>Dateien des Stapels</translation>
    </message>
    <message>
        <source>One entry for each file: what came of it, and why</source>
        <translation>Ein Eintrag je Datei: was aus ihr wurde, und warum</translation>
    </message>
    <message>
        <source>Converted: </source>
        <translation>Umgewandelt: </translation>
    </message>
    <message>
        <source>Skipped: </source>
        <translation>Übersprungen: </translation>
    </message>
    <message>
        <source>Not converted: </source>
        <translation>Nicht umgewandelt: </translation>
    </message>
    <message>
        <source>Problem: </source>
        <translation>Problem: </translation>
    </message>
    <message>
        <source>Note: </source>
        <translation>Hinweis: </translation>
    </message>
    <message numerus="yes">
        <source>%n converted</source>
        <translation>
            <numerusform>%n umgewandelt</numerusform>
            <numerusform>%n umgewandelt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n skipped</source>
        <translation>
            <numerusform>%n übersprungen</numerusform>
            <numerusform>%n übersprungen</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n not converted</source>
        <translation>
            <numerusform>%n nicht umgewandelt</numerusform>
            <numerusform>%n nicht umgewandelt</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n problem</source>
        <translation>
            <numerusform>%n Problem</numerusform>
            <numerusform>%n Probleme</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n problems</source>
        <translation>
            <numerusform>%n Problem</numerusform>
            <numerusform>%n Probleme</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n note</source>
        <translation>
            <numerusform>%n Hinweis</numerusform>
            <numerusform>%n Hinweise</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n notes</source>
        <translation>
            <numerusform>%n Hinweis</numerusform>
            <numerusform>%n Hinweise</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Output kept for the last %1 runs; %n earlier run&apos;s output let go.</source>
        <translation>
            <numerusform>Ausgabe der letzten %1 Läufe aufbewahrt; die Ausgabe von %n früheren Lauf verworfen.</numerusform>
            <numerusform>Ausgabe der letzten %1 Läufe aufbewahrt; die Ausgabe von %n früheren Läufen verworfen.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Output kept for the last %1 runs; %n earlier runs&apos; output let go.</source>
        <translation>
            <numerusform>Ausgabe der letzten %1 Läufe aufbewahrt; die Ausgabe von %n früheren Lauf verworfen.</numerusform>
            <numerusform>Ausgabe der letzten %1 Läufe aufbewahrt; die Ausgabe von %n früheren Läufen verworfen.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>A small always-on-top window that converts the files dropped on it with lame:
WAV files become MP3 files, MP3 files become WAV files.</source>
        <translation>Ein kleines, stets obenauf liegendes Fenster, das die darauf abgelegten Dateien mit lame umwandelt:
WAV-Dateien werden zu MP3-Dateien, MP3-Dateien zu WAV-Dateien.</translation>
    </message>
    <message>
        <source>Displays this help.</source>
        <translation>Zeigt diese Hilfe an.</translation>
    </message>
    <message>
        <source>Files to convert, as one drop on the window. When Quaddle already runs, they are handed to its window.</source>
        <translation>Umzuwandelnde Dateien, als ein Ablegen auf dem Fenster. Läuft Quaddle bereits, werden sie seinem Fenster übergeben.</translation>
    </message>
    <message>
        <source>quaddle: cannot reach an X display (DISPLAY is &quot;%1&quot;); Quaddle needs X11, or XWayland in a Wayland session.</source>
        <translation>quaddle: kein X-Display erreichbar (DISPLAY ist &quot;%1&quot;); Quaddle braucht X11, oder XWayland in einer Wayland-Sitzung.</translation>
    </message>
</context>
</TS>
