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
        <source>%1 %2: sent %3, router has %4</source>
        <translation>%1 %2: gesendet %3, Router hat %4</translation>
    </message>
    <message>
        <source>baud rate: sent %1, router has %2</source>
        <translation>Baudrate: gesendet %1, Router hat %2</translation>
    </message>
    <message>
        <source>stop bits: sent %1, router has %2</source>
        <translation>Stoppbits: gesendet %1, Router hat %2</translation>
    </message>
    <message>
        <source>COM3 isolated: sent %1, router has %2</source>
        <translation>COM3 isoliert: gesendet %1, Router hat %2</translation>
    </message>
    <message>
        <source>%1 baud</source>
        <translation>%1 Baud</translation>
    </message>
    <message>
        <source>index %1</source>
        <translation>Index %1</translation>
    </message>
    <message>
        <source>on</source>
        <translation>an</translation>
    </message>
    <message>
        <source>off</source>
        <translation>aus</translation>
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
    <message>
        <source>Baud rate: pick one of 4800 … 115200: nothing saved</source>
        <translation>Baudrate: eine von 4800 … 115200 wählen: nichts gespeichert</translation>
    </message>
    <message>
        <source>Baud rate: pick one of 4800 … 115200: port not opened</source>
        <translation>Baudrate: eine von 4800 … 115200 wählen: Port nicht geöffnet</translation>
    </message>
    <message>
        <source>%1 at %2 baud: searching for a KT-9</source>
        <translation>%1 mit %2 Baud: suche KT-9</translation>
    </message>
    <message>
        <source>%1 at %2 baud: configuration read</source>
        <translation>%1 mit %2 Baud: Konfiguration gelesen</translation>
    </message>
    <message>
        <source>%1: no KT-9 found</source>
        <translation>%1: kein KT-9 gefunden</translation>
    </message>
    <message>
        <source>%1: waiting for the adapter to come back</source>
        <translation>%1: warte auf die Rückkehr des Adapters</translation>
    </message>
    <message>
        <source>Disabled: no port open</source>
        <translation>Deaktiviert: kein Port offen</translation>
    </message>
    <message>
        <source>Nothing read from this port yet</source>
        <translation>Von diesem Port noch nichts gelesen</translation>
    </message>
    <message>
        <source>No port open: nothing read from a router</source>
        <translation>Kein Port offen: nichts von einem Router gelesen</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>Deaktivieren</translation>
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
<context>
    <name>WindowProfiles</name>
    <message>
        <source>&amp;Open profile…</source>
        <translation>Profil &amp;öffnen…</translation>
    </message>
    <message>
        <source>&amp;Save profile…</source>
        <translation>Profil &amp;speichern…</translation>
    </message>
    <message>
        <source>&amp;Compare with profile…</source>
        <translation>Mit Profil &amp;vergleichen…</translation>
    </message>
    <message>
        <source>Put a profile&apos;s values into the controls; Save sends them to the router</source>
        <translation>Die Werte eines Profils in die Bedienelemente übernehmen; Speichern sendet sie an den Router</translation>
    </message>
    <message>
        <source>Write the values in the controls to a profile</source>
        <translation>Die Werte der Bedienelemente in ein Profil schreiben</translation>
    </message>
    <message>
        <source>Count the options that differ between the controls and a profile</source>
        <translation>Die Optionen zählen, in denen sich Bedienelemente und Profil unterscheiden</translation>
    </message>
    <message>
        <source>Open profile</source>
        <translation>Profil öffnen</translation>
    </message>
    <message>
        <source>Save profile</source>
        <translation>Profil speichern</translation>
    </message>
    <message>
        <source>Compare with profile</source>
        <translation>Mit Profil vergleichen</translation>
    </message>
    <message>
        <source>Profiles</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>Profiles: Ctrl+O opens one, Ctrl+Shift+S saves one, Ctrl+Shift+O compares with one</source>
        <translation>Profile: Strg+O öffnet eines, Strg+Umschalt+S speichert eines, Strg+Umschalt+O vergleicht mit einem</translation>
    </message>
    <message>
        <source>KT-9 profiles (*.kt9.json *.json)</source>
        <translation>KT-9-Profile (*.kt9.json *.json)</translation>
    </message>
    <message>
        <source>Error opening profile %1</source>
        <translation>Fehler beim Öffnen des Profils %1</translation>
    </message>
    <message>
        <source>%1 is not a file</source>
        <translation>%1 ist keine Datei</translation>
    </message>
    <message>
        <source>%1 bytes: far too large for a profile</source>
        <translation>%1 Bytes: viel zu groß für ein Profil</translation>
    </message>
    <message>
        <source>More than %1 KiB: far too large for a profile</source>
        <translation>Mehr als %1 KiB: viel zu groß für ein Profil</translation>
    </message>
    <message>
        <source>No end within %1 ms: not a profile</source>
        <translation>Kein Ende binnen %1 ms: kein Profil</translation>
    </message>
    <message>
        <source>Profile opened: it shows once the configuration is read</source>
        <translation>Profil geöffnet: es erscheint, sobald die Konfiguration gelesen ist</translation>
    </message>
    <message>
        <source>Profile loaded</source>
        <translation>Profil geladen</translation>
    </message>
    <message>
        <source>Profile loaded: no option differs from the router</source>
        <translation>Profil geladen: keine Option weicht vom Router ab</translation>
    </message>
    <message>
        <source>Profile loaded: 1 option differs from the router</source>
        <translation>Profil geladen: 1 Option weicht vom Router ab</translation>
    </message>
    <message>
        <source>Profile loaded: %1 options differ from the router</source>
        <translation>Profil geladen: %1 Optionen weichen vom Router ab</translation>
    </message>
    <message>
        <source>No stop bits chosen: nothing saved</source>
        <translation>Keine Stoppbits gewählt: nichts gespeichert</translation>
    </message>
    <message>
        <source>Error saving profile %1</source>
        <translation>Fehler beim Speichern des Profils %1</translation>
    </message>
    <message>
        <source>Profile saved</source>
        <translation>Profil gespeichert</translation>
    </message>
    <message>
        <source>No option differs from the profile</source>
        <translation>Keine Option weicht vom Profil ab</translation>
    </message>
    <message>
        <source>1 option differs from the profile</source>
        <translation>1 Option weicht vom Profil ab</translation>
    </message>
    <message>
        <source>%1 options differ from the profile</source>
        <translation>%1 Optionen weichen vom Profil ab</translation>
    </message>
    <message>
        <source>Edits kept: no option differs from the router</source>
        <translation>Änderungen behalten: keine Option weicht vom Router ab</translation>
    </message>
    <message>
        <source>Edits kept: 1 option differs from the router</source>
        <translation>Änderungen behalten: 1 Option weicht vom Router ab</translation>
    </message>
    <message>
        <source>Edits kept: %1 options differ from the router</source>
        <translation>Änderungen behalten: %1 Optionen weichen vom Router ab</translation>
    </message>
</context>
<context>
    <name>DebugView</name>
    <message>
        <source>Save log…</source>
        <translation>Protokoll speichern…</translation>
    </message>
    <message>
        <source>Write the debug log&apos;s lines, with their times, to a file</source>
        <translation>Die Zeilen des Debug-Protokolls mit ihren Zeiten in eine Datei schreiben</translation>
    </message>
    <message>
        <source>Save log</source>
        <translation>Protokoll speichern</translation>
    </message>
    <message>
        <source>Log files (*.log *.txt)</source>
        <translation>Protokolldateien (*.log *.txt)</translation>
    </message>
</context>
</TS>
