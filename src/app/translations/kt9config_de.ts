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
</context>
</TS>
