// The window in German meets everything the link to the router can report:
// the strip says each in German, never in English.
#include "MainForm.h"
#include "Translations.h"
#include "widgets/DebugView.h"
#include "widgets/EditableComboBox.h"
#include "widgets/PortListBox.h"
#include "widgets/StatusStrip.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

using namespace kt9;

// QTest keeps table cells as QVariant, so addColumn and QFETCH need these types registered.
Q_DECLARE_METATYPE(kt9::SessionEvent)
Q_DECLARE_METATYPE(kt9::LinkEvent)

namespace {

// The differences are given by the row, not worked out from the two records, which are both
// default and equal. A row can so name any option without building records that differ in it.
SaveOutcome answered(ConfigDifferences differences) {
    return {ConfigRecord{}, ConfigRecord{}, std::move(differences), false};
}

// The fixed true marks the record as carrying the extended options, so that listening, stop bits
// and isolation are compared as well.
ConfigRecord extended(quint8 rateIndex, quint8 rts, quint8 dtr, quint8 listen, quint8 stopBits,
                      bool isolated) {
    return {rateIndex, rts, dtr, true, listen, stopBits, isolated};
}

// A serial-less adapter; without its socket nothing tells it from a twin.
PortEntry usbPort(const QString& name, const QString& socket = {}) {
    // Vendor and product are the same for every entry made here. Two entries without a socket
    // differ in name and device path alone, which is what makes them twins.
    PortEntry entry;
    entry.name = name;
    entry.device = "/dev/" + name.toLatin1();
    entry.usb = true;
    entry.usbSocket = socket;
    entry.vendorId = 0x0403;
    entry.productId = 0x6001;

    return entry;
}

} // namespace

// The _data slots fill tables and QTest runs the slot of the same name once per row. Each run
// makes a new TfmMain, so a message left by one row cannot satisfy the next.
class GermanStripTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        // Has to come before the first window is made, so that its texts are translated from the
        // start. If it fails, QTest skips the tests instead of letting each fail on English text.
        QVERIFY(kt9::installTranslations(*qApp, QLocale(QStringLiteral("de_DE"))));
    }

    void sessionEventsAreSaidInGerman_data() {
        QTest::addColumn<SessionEvent>("event");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("configuration") << SessionEvent(ConfigurationArrived{{}, false})
                                       << "Konfiguration empfangen" << QString();
        // An update that answers no save shows the configuration, no verdict.
        QTest::newRow("update") << SessionEvent(ConfigurationArrived{{}, true})
                                << "Konfiguration empfangen" << QString();
        QTest::newRow("update answering Defaults")
            << SessionEvent(ConfigurationArrived{{}, true, true}) << "Konfiguration aktualisiert"
            << QString();
        QTest::newRow("save stored exactly")
            << SessionEvent(SaveJudged{answered({})}) << "Konfiguration aktualisiert" << QString();
        // The difference reads option, port, sent, kept: RTS on port 2, sent 1 and kept 0, becomes
        // COM2 RTS, sent on, router has off.
        QTest::newRow("save kept one option")
            << SessionEvent(SaveJudged{answered({{ConfigOption::Rts, 2, 1, 0}})})
            << "Router hat 1 Option nicht übernommen"
            << "COM2 RTS: gesendet an, Router hat aus";
        // Without a port the line has no COM prefix. Stop bits count from zero, so sent 1 and kept
        // 0 are shown as 2 and 1.
        QTest::newRow("save kept two options")
            << SessionEvent(SaveJudged{answered({{ConfigOption::ListenOnly, 3, 1, 0},
                                                 {ConfigOption::StopBits, std::nullopt, 1, 0}})})
            << "Router hat 2 Optionen nicht übernommen"
            << "COM3 Nur mithören: gesendet an, Router hat aus\nStoppbits: gesendet 2, Router hat "
               "1";
        QTest::newRow("save unanswered")
            << SessionEvent(SaveJudged{SaveOutcome{ConfigRecord{}, std::nullopt, {}, false}})
            << "KT-9 hat das Speichern nicht beantwortet" << QString();
        QTest::newRow("searching")
            << SessionEvent(SearchingAt{19200}) << "Suche KT-9 mit 19200 Baud" << QString();
        SearchReport silence;
        // One attempt with nothing heard is enough for the tooltip to say that no speed brought an
        // answer.
        silence.attempts.append(SearchReport::Attempt{4800});
        QTest::newRow("search gave up")
            << SessionEvent(SearchGaveUp{silence}) << "Kein KT-9 gefunden"
            << "bei keiner Geschwindigkeit eine Antwort: Port und Kabel prüfen";
        QTest::newRow("save before a read")
            << SessionEvent(SaveRefusedNothingRead{})
            << "Noch keine Konfiguration gelesen: nichts gespeichert" << QString();
        QTest::newRow("speed refused")
            << SessionEvent(SpeedNotSet{38400}) << "Port lässt sich nicht auf 38400 Baud stellen"
            << QString();
    }
    void sessionEventsAreSaidInGerman() {
        QFETCH(SessionEvent, event);
        QFETCH(QString, german);
        QFETCH(QString, toolTip);
        TfmMain fm;
        fm.SessionEventArrived(event);
        QCOMPARE(fm.lblDataRcvd->message(), german);
        // Asks whether the strip would show if the window did, as the window itself is not shown
        // in this test.
        QVERIFY(fm.lblDataRcvd->isVisibleTo(&fm));
        // A message cut short to fit the strip is whole in its tooltip.
        QCOMPARE(fm.lblDataRcvd->toolTip().isEmpty(),
                 toolTip.isEmpty() && !fm.lblDataRcvd->isElided());
        if (fm.lblDataRcvd->isElided())
            QVERIFY(fm.lblDataRcvd->toolTip().contains(german));
        // Looks for the first line of the expected text; partlyTakenSaveIsListedInGerman compares
        // a whole list.
        if (!toolTip.isEmpty())
            QVERIFY2(fm.lblDataRcvd->toolTip().contains(toolTip.split(u'\n').first()),
                     qPrintable(fm.lblDataRcvd->toolTip()));
    }

    // A save the router took in part: the strip counts what it kept, and the
    // tooltip names each option in German, as the user reads it.
    void partlyTakenSaveIsListedInGerman() {
        // Four fields differ. Rate index 2 against 4 is 19200 against 57600 baud; in the masks bit
        // n stands for COMn, so RTS 0x03 against 0x01 differs at COM1 and listening 0x08 against
        // 0x00 at COM3; isolation goes from off to on. DTR and stop bits are equal and must not be
        // listed.
        const ConfigRecord sent = extended(2, 0x03, 0x0F, 0x08, 1, false);
        const ConfigRecord kept = extended(4, 0x01, 0x0F, 0x00, 1, true);
        TfmMain fm;
        // The update shows its own message first, so the check below also proves that the verdict
        // replaces it.
        fm.SessionEventArrived(ConfigurationArrived{kept, true});
        fm.SessionEventArrived(SaveJudged{{sent, kept, configDifferences(sent, kept), false}});
        QCOMPARE(fm.lblDataRcvd->message(),
                 QStringLiteral("Router hat 4 Optionen nicht übernommen"));
        const QString german =
            QStringLiteral("Baudrate: gesendet 19200 Baud, Router hat 57600 Baud\n"
                           "COM1 RTS: gesendet an, Router hat aus\n"
                           "COM3 Nur mithören: gesendet an, Router hat aus\n"
                           "COM3 isoliert: gesendet aus, Router hat an");
        qInfo().noquote() << "Tooltip:" << fm.lblDataRcvd->toolTip();
        QCOMPARE(fm.lblDataRcvd->toolTip(), german);
        // Each word comes from the English wording, and the one found is printed as the reason for
        // the failure.
        for (const char* english : {"sent", "router has", "baud rate", "isolated", "Listen only"})
            QVERIFY2(!fm.lblDataRcvd->toolTip().contains(QLatin1String(english)), english);
    }

    void linkEventsAreSaidInGerman_data() {
        QTest::addColumn<LinkEvent>("event");
        QTest::addColumn<QString>("german");
        const PortEntry port = usbPort(QStringLiteral("ttyUSB0"), QStringLiteral("1-2"));
        // The same adapter as above but without its socket, so that the twin beside it cannot be
        // told apart from it.
        const PortEntry unplaced = usbPort(QStringLiteral("ttyUSB0"));
        const PortEntry twin = usbPort(QStringLiteral("ttyUSB1"));
        QTest::newRow("lost, waiting")
            << LinkEvent(DeviceLost{port.name, DeviceIdentity::of(port, {port}), true})
            << "ttyUSB0 wurde getrennt: warte auf seine Rückkehr";
        QTest::newRow("lost, a twin present")
            << LinkEvent(DeviceLost{port.name, DeviceIdentity::of(unplaced, {unplaced, twin}),
                                    false, true})
            << "ttyUSB0 wurde getrennt: ein gleicher Adapter ist angeschlossen, bitte den Port "
               "anklicken";
        QTest::newRow("re-attached")
            << LinkEvent(Reattached{port}) << "Wieder verbunden mit ttyUSB0";
        QTest::newRow("twins") << LinkEvent(ReattachAmbiguous{})
                               << "Gleiche Adapter angeschlossen: bitte den Port anklicken";
        // The reason given in the event is not expected in the strip, which shows the fixed
        // sentence alone.
        QTest::newRow("write failed") << LinkEvent(WriteFailed{QStringLiteral("I/O error")})
                                      << "Schreiben auf den Port fehlgeschlagen";
        QTest::newRow("stalled") << LinkEvent(OutputStalled{13}) << "Port nimmt keine Daten an";
        // Both events carry 13 bytes, but the count is expected just here, where the bytes are
        // given up.
        QTest::newRow("dropped") << LinkEvent(OutputDropped{13})
                                 << "Port nimmt keine Daten an: 13 Bytes nicht gesendet";
    }
    void linkEventsAreSaidInGerman() {
        QFETCH(LinkEvent, event);
        QFETCH(QString, german);
        TfmMain fm;
        fm.LinkEventArrived(event);
        QCOMPARE(fm.lblDataRcvd->message(), german);
    }

    // A sentence of the window's own is written once: the strip shows it in
    // German, the debug log keeps it in English, for any reader of a log.
    void ownSentencesAreShownInGermanAndLoggedInEnglish() {
        TfmMain fm;
        // Keeps timed work from changing the port list or adding a log line between a step and its
        // check.
        fm.Timer1->stop();
        const QString missing = QStringLiteral("/dev/kt9-no-such-port");
        qputenv("KT9_EXTRA_PORTS", missing.toLocal8Bit());
        fm.RefreshPortList();
        QCOMPARE(fm.CommListBox->item(0)->text(), QStringLiteral("Deaktivieren"));

        // No configuration has been read here either, yet the refusal expected is the one about
        // the speed.
        fm.cbBaudRate->setEditText(QStringLiteral("fast"));
        fm.btnSaveClick();
        QCOMPARE(fm.lblDataRcvd->message(),
                 QStringLiteral("Baudrate: eine von 4800 … 115200 wählen: nichts gespeichert"));
        QCOMPARE(fm.Memo1->lines().last(),
                 QStringLiteral("Baud rate: pick one of 4800 … 115200: nothing saved"));

        // A valid speed again, so that the port is the one thing left to fail.
        fm.cbBaudRate->setEditText(QStringLiteral("9600"));
        // Counts on the extra port being the last entry. Selecting it does not stand in for the
        // click, so the handler is called next.
        fm.CommListBox->setItemIndex(fm.CommListBox->count() - 1);
        fm.CommListBoxClick();
        // Compared up to the colon, because the reason after it comes from the system and can
        // vary.
        QVERIFY(fm.Memo1->lines().last().startsWith("Error opening " + missing + ": "));
        // Nothing opened: "Disable", in German, is what the list highlights.
        QCOMPARE(fm.CommListBox->itemIndex(), 0);
    }
};

// Creates the QApplication that the windows and qApp above depend on.
QTEST_MAIN(GermanStripTest)
#include "tst_germanstrip.moc"
