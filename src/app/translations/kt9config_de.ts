<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>TfmError</name>
    <message>
        <location filename="../ErrorDlg.cpp" line="24"/>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
</context>
<context>
    <name>TfmMain</name>
    <message>
        <location filename="../MainForm.cpp" line="127"/>
        <location filename="../MainForm.cpp" line="159"/>
        <location filename="../MainFormControls.cpp" line="68"/>
        <source>Disabled</source>
        <translation>Deaktiviert</translation>
    </message>
    <message>
        <location filename="../MainFormControls.cpp" line="67"/>
        <source>Communications</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <location filename="../MainFormControls.cpp" line="73"/>
        <source>Router Configuration</source>
        <translation>Router-Konfiguration</translation>
    </message>
    <message>
        <location filename="../MainFormControls.cpp" line="74"/>
        <source>Baud rate:</source>
        <translation>Baudrate:</translation>
    </message>
    <message>
        <location filename="../MainFormControls.cpp" line="79"/>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <location filename="../MainFormControls.cpp" line="81"/>
        <source>1 Stop bit</source>
        <translation>1 Stoppbit</translation>
    </message>
    <message>
        <location filename="../MainFormControls.cpp" line="81"/>
        <source>2 Stop Bits</source>
        <translation>2 Stoppbits</translation>
    </message>
    <message>
        <location filename="../MainFormControls.cpp" line="85"/>
        <source>Defaults</source>
        <translation>Werkseinstellungen</translation>
    </message>
    <message>
        <location filename="../MainFormControls.cpp" line="86"/>
        <source>Read</source>
        <translation>Lesen</translation>
    </message>
    <message>
        <location filename="../MainFormControls.cpp" line="87"/>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <location filename="../MainFormControls.cpp" line="90"/>
        <source>Restart KT-9</source>
        <translation>KT-9 neu starten</translation>
    </message>
    <message>
        <location filename="../MainFormControls.cpp" line="111"/>
        <source>Close App</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <location filename="../MainFormControls.cpp" line="149"/>
        <source>RTS</source>
        <translation>RTS</translation>
    </message>
    <message>
        <location filename="../MainFormControls.cpp" line="149"/>
        <source>DTR</source>
        <translation>DTR</translation>
    </message>
    <message>
        <location filename="../MainFormControls.cpp" line="149"/>
        <source>Listen only</source>
        <translation>Nur mithören</translation>
    </message>
    <message>
        <location filename="../MainFormControls.cpp" line="176"/>
        <source>Isolated</source>
        <translation>Isoliert</translation>
    </message>
    <message>
        <source>Error opening %1</source>
        <translation>Fehler beim Öffnen von %1</translation>
    </message>
    <message>
        <source>Using %1</source>
        <translation>Verwendet: %1</translation>
    </message>
    <message>
        <source>Error closing %1</source>
        <translation>Fehler beim Schließen von %1</translation>
    </message>
    <message>
        <source>Firmware: %1</source>
        <translation>Firmware: %1</translation>
    </message>
    <message>
        <source>Port is not taking output</source>
        <translation>Port nimmt keine Daten an</translation>
    </message>
    <message>
        <source>Port is not taking output: %1 bytes not sent</source>
        <translation>Port nimmt keine Daten an: %1 Bytes nicht gesendet</translation>
    </message>
    <message>
        <source>Router kept 1 option unchanged</source>
        <translation>Router hat 1 Option nicht übernommen</translation>
    </message>
    <message>
        <source>Router kept %1 options unchanged</source>
        <translation>Router hat %1 Optionen nicht übernommen</translation>
    </message>
    <message>
        <source>Configuration received</source>
        <translation>Konfiguration empfangen</translation>
    </message>
    <message>
        <source>Configuration updated</source>
        <translation>Konfiguration aktualisiert</translation>
    </message>
    <message>
        <source>KT-9 did not answer the save</source>
        <translation>KT-9 hat das Speichern nicht beantwortet</translation>
    </message>
    <message>
        <source>Searching for KT-9 at %1 baud</source>
        <translation>Suche KT-9 mit %1 Baud</translation>
    </message>
    <message>
        <source>No KT-9 found</source>
        <translation>Kein KT-9 gefunden</translation>
    </message>
    <message>
        <source>No configuration read yet: nothing saved</source>
        <translation>Noch keine Konfiguration gelesen: nichts gespeichert</translation>
    </message>
    <message>
        <source>Cannot set the port to %1 baud</source>
        <translation>Port lässt sich nicht auf %1 Baud stellen</translation>
    </message>
    <message>
        <source>%1 was disconnected: waiting for it to come back</source>
        <translation>%1 wurde getrennt: warte auf seine Rückkehr</translation>
    </message>
    <message>
        <source>%1 was disconnected: an identical adapter is present, click the port to use</source>
        <translation>%1 wurde getrennt: ein gleicher Adapter ist angeschlossen, bitte den Port anklicken</translation>
    </message>
    <message>
        <source>%1 was disconnected</source>
        <translation>%1 wurde getrennt</translation>
    </message>
    <message>
        <source>Re-attached to %1</source>
        <translation>Wieder verbunden mit %1</translation>
    </message>
    <message>
        <source>Identical adapters are present: click the port to use</source>
        <translation>Gleiche Adapter angeschlossen: bitte den Port anklicken</translation>
    </message>
    <message>
        <source>Cannot write to the port</source>
        <translation>Schreiben auf den Port fehlgeschlagen</translation>
    </message>
    <message>
        <source>a KT-9 answered at %1</source>
        <translation>ein KT-9 antwortete bei %1</translation>
    </message>
    <message>
        <source>garbled replies at %1: a router on a noisy line, or a reply cut short by a speed change</source>
        <translation>verstümmelte Antworten bei %1: ein Router an einer gestörten Leitung oder eine durch Geschwindigkeitswechsel abgeschnittene Antwort</translation>
    </message>
    <message>
        <source>bytes but no reply at %1: another device, or a router at an unexpected speed</source>
        <translation>Bytes, aber keine Antwort bei %1: ein anderes Gerät oder ein Router mit unerwarteter Geschwindigkeit</translation>
    </message>
    <message>
        <source>the port could not be set to %1 baud</source>
        <translation>der Port ließ sich nicht auf %1 Baud stellen</translation>
    </message>
    <message>
        <source>no answer at any speed: check the port and the cable</source>
        <translation>bei keiner Geschwindigkeit eine Antwort: Port und Kabel prüfen</translation>
    </message>
</context>
<context>
    <name>VanishingAdapter</name>
    <message>
        <source>%1 vanished right after it appeared: brltty, the braille display service, takes such adapters. Without a braille display, remove it: sudo apt remove brltty</source>
        <translation>%1 verschwand gleich nach dem Anstecken: brltty, der Dienst für Braillezeilen, übernimmt solche Adapter. Ohne Braillezeile entfernen Sie ihn: sudo apt remove brltty</translation>
    </message>
    <message>
        <source>%1 vanished right after it appeared: the system log (sudo dmesg) tells what took it or why it went</source>
        <translation>%1 verschwand gleich nach dem Anstecken: das Systemprotokoll (sudo dmesg) sagt, wer ihn übernahm oder warum er ging</translation>
    </message>
</context>
</TS>
