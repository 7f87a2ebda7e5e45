<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AudioCheck</name>
    <message>
        <source>the output WAV file is incomplete: its &quot;%1&quot; chunk ends %2 bytes past the file&apos;s end (is the disk full?)</source>
        <translation>die ausgegebene WAV-Datei ist unvollständig: ihr Chunk „%1“ endet %2 Bytes hinter dem Dateiende (ist der Datenträger voll?)</translation>
    </message>
    <message>
        <source>the output WAV file is damaged: after its samples, at byte %1, it holds something other than a chunk</source>
        <translation>die ausgegebene WAV-Datei ist beschädigt: nach ihren Samples, bei Byte %1, enthält sie etwas anderes als einen Chunk</translation>
    </message>
    <message>
        <source>the output cannot be read: %1</source>
        <translation>die Ausgabe kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>the output WAV file is incomplete: it holds %1 of sound, its MP3 %2 (is the disk full?)</source>
        <translation>die ausgegebene WAV-Datei ist unvollständig: sie enthält %1 Ton, ihre MP3-Datei %2 (ist der Datenträger voll?)</translation>
    </message>
    <message>
        <source>the output WAV file is longer than its MP3: it holds %1 of sound, its MP3 %2</source>
        <translation>die ausgegebene WAV-Datei ist länger als ihre MP3-Datei: sie enthält %1 Ton, ihre MP3-Datei %2</translation>
    </message>
    <message>
        <source>the output is not a WAV file</source>
        <translation>die Ausgabe ist keine WAV-Datei</translation>
    </message>
    <message>
        <source>the output WAV file is incomplete: its header announces %1 bytes, the file holds %2 (is the disk full?)</source>
        <translation>die ausgegebene WAV-Datei ist unvollständig: ihr Kopf kündigt %1 Bytes an, die Datei enthält %2 (ist der Datenträger voll?)</translation>
    </message>
    <message>
        <source>the output WAV file holds no samples</source>
        <translation>die ausgegebene WAV-Datei enthält keine Samples</translation>
    </message>
    <message>
        <source>the output WAV file is incomplete: its samples end %1 bytes past the file&apos;s end</source>
        <translation>die ausgegebene WAV-Datei ist unvollständig: ihre Samples enden %1 Bytes hinter dem Dateiende</translation>
    </message>
    <message>
        <source>it cannot be read: %1</source>
        <translation>die Datei kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>das ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>it is empty</source>
        <translation>die Datei ist leer</translation>
    </message>
    <message>
        <source>it is not a WAV file (it does not start with a RIFF/WAVE header)</source>
        <translation>das ist keine WAV-Datei (die Datei beginnt nicht mit einem RIFF/WAVE-Kopf)</translation>
    </message>
    <message>
        <source>it is not an MP3 file (it starts with neither an ID3 tag nor an MPEG audio frame)</source>
        <translation>das ist keine MP3-Datei (die Datei beginnt weder mit einem ID3-Tag noch mit einem MPEG-Audioframe)</translation>
    </message>
    <message>
        <source>the output is not a regular file</source>
        <translation>die Ausgabe ist keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>the output file is empty</source>
        <translation>die Ausgabedatei ist leer</translation>
    </message>
    <message>
        <source>the encoder wrote no output file</source>
        <translation>der Encoder hat keine Ausgabedatei geschrieben</translation>
    </message>
</context>
<context>
    <name>Batch</name>
    <message>
        <source>%1 - %2 of %3 - Quaddle</source>
        <translation>%1 - %2 von %3 - Quaddle</translation>
    </message>
    <message>
        <source>the drop&apos;s first file, %1, is neither a WAV nor an MP3 file, so nothing in the drop was converted</source>
        <translation>die erste Datei der Ablage, %1, ist weder eine WAV- noch eine MP3-Datei, daher wurde nichts aus der Ablage umgewandelt</translation>
    </message>
    <message>
        <source>it or its output %1 is in use by a run that is still going</source>
        <translation>die Datei oder ihre Ausgabe %1 wird von einem noch laufenden Durchgang benutzt</translation>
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
    <message>
        <source>Cancel was the answer to the question about deleting source files</source>
        <translation>Auf die Frage zum Löschen der Quelldateien wurde mit „Cancel“ geantwortet</translation>
    </message>
    <message>
        <source>another drop came while the question about deleting source files was open</source>
        <translation>eine weitere Ablage kam, während die Frage zum Löschen der Quelldateien offen war</translation>
    </message>
    <message>
        <source>the encoder could not be found (its location is set with Options/LAME...)</source>
        <translation>der Encoder wurde nicht gefunden (sein Ort wird mit Options/LAME... festgelegt)</translation>
    </message>
    <message>
        <source>the encoder could not be started</source>
        <translation>der Encoder konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>the encoder could not be started: %1</source>
        <translation>der Encoder konnte nicht gestartet werden: %1</translation>
    </message>
    <message>
        <source>Cancel ended the batch before this file</source>
        <translation>„Cancel“ hat den Stapel vor dieser Datei beendet</translation>
    </message>
    <message>
        <source>a later drop replaced the batch before this file</source>
        <translation>eine spätere Ablage hat den Stapel vor dieser Datei ersetzt</translation>
    </message>
    <message>
        <source>Quaddle was closed before this file</source>
        <translation>Quaddle wurde vor dieser Datei geschlossen</translation>
    </message>
    <message>
        <source>Quaddle was closed while the encoder ran; the encoder finishes the file on its own, unchecked</source>
        <translation>Quaddle wurde geschlossen, während der Encoder lief; der Encoder stellt die Datei allein fertig, ungeprüft</translation>
    </message>
    <message>
        <source>an error ended the batch: %1</source>
        <translation>ein Fehler hat den Stapel beendet: %1</translation>
    </message>
    <message>
        <source>an MP3 in a drop that makes MP3s from WAV files</source>
        <translation>eine MP3-Datei in einer Ablage, die aus WAV-Dateien MP3-Dateien macht</translation>
    </message>
    <message>
        <source>a WAV in a drop that makes WAVs from MP3 files</source>
        <translation>eine WAV-Datei in einer Ablage, die aus MP3-Dateien WAV-Dateien macht</translation>
    </message>
    <message>
        <source>its WAV is part of this drop: it may be the file this MP3 was made from</source>
        <translation>die zugehörige WAV-Datei gehört zu dieser Ablage: sie kann die Datei sein, aus der diese MP3-Datei gemacht wurde</translation>
    </message>
    <message>
        <source>Cancel was the answer to the question about replacing existing files</source>
        <translation>Auf die Frage zum Ersetzen vorhandener Dateien wurde mit „Abbrechen“ geantwortet</translation>
    </message>
    <message>
        <source>a file already lies at its output path %1</source>
        <translation>am Ausgabepfad %1 liegt bereits eine Datei</translation>
    </message>
    <message>
        <source>a file already lies at its output path %1, and Skip Those was the answer to the question about replacing existing files</source>
        <translation>am Ausgabepfad %1 liegt bereits eine Datei, und auf die Frage zum Ersetzen vorhandener Dateien wurde mit „Diese überspringen“ geantwortet</translation>
    </message>
    <message>
        <source>a file already lies at its output path %1, and files handed over replace nothing that nobody was asked about</source>
        <translation>am Ausgabepfad %1 liegt bereits eine Datei, und übergebene Dateien ersetzen nichts, wonach niemand gefragt wurde</translation>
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
    <message>
        <source>No program could open this link:
%1</source>
        <translation>Kein Programm konnte diesen Link öffnen:
%1</translation>
    </message>
</context>
<context>
    <name>DroppedFolders</name>
    <message>
        <source>its files are in this drop already</source>
        <translation>seine Dateien sind schon in dieser Ablage</translation>
    </message>
    <message>
        <source>the folder holds no WAV or MP3 files</source>
        <translation>der Ordner enthält keine WAV- oder MP3-Dateien</translation>
    </message>
    <message>
        <source>the folder cannot be read: %1</source>
        <translation>der Ordner kann nicht gelesen werden: %1</translation>
    </message>
</context>
<context>
    <name>FileRun</name>
    <message>
        <source>the encoder was stopped by signal %1</source>
        <translation>der Encoder wurde durch Signal %1 beendet</translation>
    </message>
    <message>
        <source>the encoder ended with status %1</source>
        <translation>der Encoder endete mit Status %1</translation>
    </message>
    <message>
        <source>the file already at %1 could not be moved to the trash (%2)</source>
        <translation>die bereits vorhandene Datei %1 konnte nicht in den Papierkorb verschoben werden (%2)</translation>
    </message>
    <message>
        <source>The file already at %1 was moved to the trash.</source>
        <translation>Die bereits vorhandene Datei %1 wurde in den Papierkorb verschoben.</translation>
    </message>
    <message>
        <source>an earlier file at this path was moved to the trash before %1 was converted</source>
        <translation>eine frühere Datei unter diesem Pfad wurde in den Papierkorb verschoben, bevor %1 umgewandelt wurde</translation>
    </message>
    <message>
        <source>its output file %1 could not be made: %2</source>
        <translation>die Ausgabedatei %1 konnte nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>the output cannot be read: %1</source>
        <translation>die Ausgabe kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>the encoder wrote no output file</source>
        <translation>der Encoder hat keine Ausgabedatei geschrieben</translation>
    </message>
    <message>
        <source>its output file %1 was moved away or removed during the run</source>
        <translation>die Ausgabedatei %1 wurde während des Durchgangs verschoben oder entfernt</translation>
    </message>
    <message>
        <source>the output file was replaced during the run</source>
        <translation>die Ausgabedatei wurde während des Durchgangs ersetzt</translation>
    </message>
    <message>
        <source>%1; the incomplete output was removed</source>
        <translation>%1; die unvollständige Ausgabe wurde entfernt</translation>
    </message>
    <message>
        <source>%1; the file now at %2 is another program&apos;s and was left alone</source>
        <translation>%1; die Datei, die jetzt unter %2 liegt, gehört einem anderen Programm und blieb unberührt</translation>
    </message>
    <message>
        <source>converted, but not every tag was copied: %1</source>
        <translation>umgewandelt, aber nicht alle Tags wurden kopiert: %1</translation>
    </message>
    <message>
        <source>the tags (the source could not be read)</source>
        <translation>die Tags (die Quelle konnte nicht gelesen werden)</translation>
    </message>
    <message>
        <source>converted, but another file took its place during the run; that file was not converted and stays where it is</source>
        <translation>umgewandelt, aber eine andere Datei hat während des Durchgangs ihren Platz eingenommen; diese Datei wurde nicht umgewandelt und bleibt, wo sie ist</translation>
    </message>
    <message>
        <source>Converted, but the source could not be moved to the trash: %1. It stays where it is.</source>
        <translation>Umgewandelt, aber die Quelle konnte nicht in den Papierkorb verschoben werden: %1. Sie bleibt, wo sie ist.</translation>
    </message>
    <message>
        <source>Converted, but the source could not be moved to the trash: %1.</source>
        <translation>Umgewandelt, aber die Quelle konnte nicht in den Papierkorb verschoben werden: %1.</translation>
    </message>
</context>
<context>
    <name>FileServices</name>
    <message>
        <source>the trash could not record where it came from (its name is too long for the trash&apos;s records)</source>
        <translation>der Papierkorb konnte nicht festhalten, woher sie kam (ihr Name ist zu lang für die Einträge des Papierkorbs)</translation>
    </message>
    <message>
        <source>the trash could not record where it came from</source>
        <translation>der Papierkorb konnte nicht festhalten, woher sie kam</translation>
    </message>
    <message>
        <source>the trash recorded another place for it</source>
        <translation>der Papierkorb hat einen anderen Ort für sie festgehalten</translation>
    </message>
    <message>
        <source>the trash could not record when it was deleted</source>
        <translation>der Papierkorb konnte nicht festhalten, wann sie gelöscht wurde</translation>
    </message>
    <message>
        <source>it was moved to the trash, but no entry that would restore it could be found there</source>
        <translation>die Datei wurde in den Papierkorb verschoben, aber dort fand sich kein Eintrag, der sie wiederherstellen würde</translation>
    </message>
    <message>
        <source>%1, and it could not be put back (%2): it is now at %3</source>
        <translation>%1, und sie konnte nicht zurückgelegt werden (%2): sie liegt jetzt unter %3</translation>
    </message>
    <message>
        <source>unknown error</source>
        <translation>unbekannter Fehler</translation>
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
    <name>Mp3Stream</name>
    <message>
        <source>the output MP3 file is incomplete: its last frame is cut short (is the disk full?)</source>
        <translation>die ausgegebene MP3-Datei ist unvollständig: ihr letzter Frame ist abgeschnitten (ist der Datenträger voll?)</translation>
    </message>
    <message>
        <source>the output MP3 file cannot be read: %1</source>
        <translation>die ausgegebene MP3-Datei kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>the output MP3 file is incomplete: its ID3 tag is cut short (is the disk full?)</source>
        <translation>die ausgegebene MP3-Datei ist unvollständig: ihr ID3-Tag ist abgeschnitten (ist der Datenträger voll?)</translation>
    </message>
    <message>
        <source>the output MP3 file is incomplete: it holds an ID3 tag but no audio (is the disk full?)</source>
        <translation>die ausgegebene MP3-Datei ist unvollständig: sie enthält ein ID3-Tag, aber keinen Ton (ist der Datenträger voll?)</translation>
    </message>
    <message>
        <source>the output is not an MP3 file</source>
        <translation>die Ausgabe ist keine MP3-Datei</translation>
    </message>
    <message>
        <source>the output MP3 file holds no MPEG audio frame after its ID3 tag</source>
        <translation>die ausgegebene MP3-Datei enthält nach ihrem ID3-Tag keinen MPEG-Audioframe</translation>
    </message>
    <message>
        <source>the output MP3 file is damaged: the length of its free-format frames cannot be found</source>
        <translation>die ausgegebene MP3-Datei ist beschädigt: die Länge ihrer Free-Format-Frames lässt sich nicht bestimmen</translation>
    </message>
    <message>
        <source>the output MP3 file is damaged: at byte %1 of %2 it holds something other than an MPEG audio frame or a tag</source>
        <translation>die ausgegebene MP3-Datei ist beschädigt: bei Byte %1 von %2 enthält sie etwas anderes als einen MPEG-Audioframe oder ein Tag</translation>
    </message>
    <message>
        <source>the output MP3 file is damaged: the frame at byte %1 differs from the first in its MPEG version, layer, sample rate or channels</source>
        <translation>die ausgegebene MP3-Datei ist beschädigt: der Frame bei Byte %1 weicht vom ersten in MPEG-Version, Layer, Abtastrate oder Kanälen ab</translation>
    </message>
    <message>
        <source>the output MP3 file is damaged: its last frame runs into the tag after it</source>
        <translation>die ausgegebene MP3-Datei ist beschädigt: ihr letzter Frame reicht in das Tag dahinter</translation>
    </message>
    <message>
        <source>the output MP3 file is incomplete: the encoder never filled in its first frame (is the disk full?)</source>
        <translation>die ausgegebene MP3-Datei ist unvollständig: der Encoder hat ihren ersten Frame nie ausgefüllt (ist der Datenträger voll?)</translation>
    </message>
    <message>
        <source>the output MP3 file holds no audio frames</source>
        <translation>die ausgegebene MP3-Datei enthält keine Audioframes</translation>
    </message>
    <message>
        <source>the output MP3 file is incomplete: its first frame announces %1 audio frames, the file holds %2 (is the disk full?)</source>
        <translation>die ausgegebene MP3-Datei ist unvollständig: ihr erster Frame kündigt %1 Audioframes an, die Datei enthält %2 (ist der Datenträger voll?)</translation>
    </message>
    <message>
        <source>the output MP3 file is incomplete: its first frame announces %1 bytes of audio, the file holds %2 (is the disk full?)</source>
        <translation>die ausgegebene MP3-Datei ist unvollständig: ihr erster Frame kündigt %1 Bytes Audio an, die Datei enthält %2 (ist der Datenträger voll?)</translation>
    </message>
    <message>
        <source>the output MP3 file is damaged: its first frame announces %1 audio frames, the file holds %2</source>
        <translation>die ausgegebene MP3-Datei ist beschädigt: ihr erster Frame kündigt %1 Audioframes an, die Datei enthält %2</translation>
    </message>
    <message>
        <source>the output MP3 file is damaged: its first frame announces %1 bytes of audio, the file holds %2</source>
        <translation>die ausgegebene MP3-Datei ist beschädigt: ihr erster Frame kündigt %1 Bytes Audio an, die Datei enthält %2</translation>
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
    <name>Tags</name>
    <message>
        <source>the disk is full</source>
        <translation>der Datenträger ist voll</translation>
    </message>
    <message>
        <source>the output could not be written: %1</source>
        <translation>die Ausgabe konnte nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>some of the ID3v2 tags (one of the tag&apos;s frames is damaged)</source>
        <translation>einige der ID3v2-Tags (einer der Frames des Tags ist beschädigt)</translation>
    </message>
    <message>
        <source>the tags (%1)</source>
        <translation>die Tags (%1)</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 und %2</translation>
    </message>
    <message>
        <source>the ID3v2.4 frames %1 (ID3v2.3 has no place for them)</source>
        <translation>die ID3v2.4-Frames %1 (ID3v2.3 hat keinen Platz für sie)</translation>
    </message>
    <message>
        <source>the cover picture</source>
        <translation>das Titelbild</translation>
    </message>
    <message>
        <source>the %1 pictures</source>
        <translation>die %1 Bilder</translation>
    </message>
    <message>
        <source>some of the INFO tags (the WAV&apos;s LIST chunk is damaged)</source>
        <translation>einige der INFO-Tags (der LIST-Chunk der WAV-Datei ist beschädigt)</translation>
    </message>
    <message>
        <source>the output cannot be read: %1</source>
        <translation>die Ausgabe kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>the output&apos;s own ID3v2 tag cannot be read</source>
        <translation>das eigene ID3v2-Tag der Ausgabe kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>the output&apos;s own ID3v2 tag is damaged</source>
        <translation>das eigene ID3v2-Tag der Ausgabe ist beschädigt</translation>
    </message>
    <message>
        <source>%1 (the disk is full)</source>
        <translation>%1 (der Datenträger ist voll)</translation>
    </message>
    <message>
        <source>the output is not a WAV file</source>
        <translation>die Ausgabe ist keine WAV-Datei</translation>
    </message>
    <message>
        <source>the WAV file is past 2 GiB, where its header cannot hold its sizes</source>
        <translation>die WAV-Datei ist größer als 2 GiB, wo ihr Kopf ihre Größen nicht fassen kann</translation>
    </message>
    <message>
        <source>the WAV file&apos;s header disagrees with its length</source>
        <translation>der Kopf der WAV-Datei stimmt nicht mit ihrer Länge überein</translation>
    </message>
    <message>
        <source>the output already holds tags</source>
        <translation>die Ausgabe enthält bereits Tags</translation>
    </message>
    <message>
        <source>the WAV file would pass 4 GiB, which its header cannot hold</source>
        <translation>die WAV-Datei würde 4 GiB überschreiten, was ihr Kopf nicht fassen kann</translation>
    </message>
    <message>
        <source>the source cannot be read: %1</source>
        <translation>die Quelle kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>the output is not open for reading and writing</source>
        <translation>die Ausgabe ist nicht zum Lesen und Schreiben geöffnet</translation>
    </message>
    <message>
        <source>an unexpected error</source>
        <translation>ein unerwarteter Fehler</translation>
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
