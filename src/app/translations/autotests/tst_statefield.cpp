// The state field's words for each state of the link, in English and in
// German: what stays in the status bar until the link changes.
#include "EventWording.h"
#include "Translations.h"

#include <QApplication>
#include <QTest>
#include <QTranslator>

// Lets QTest::addColumn and QFETCH carry a LinkStatus in a test table; the macro must stand
// outside every namespace.
Q_DECLARE_METATYPE(LinkStatus)

namespace {

// Takes the translators from the application's children, so one with another parent would stay
// installed. findChildren returns its own list of pointers, so deleting a translator inside the
// loop does not disturb the walk.
void removeTranslations() {
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

} // namespace

class StateFieldTest : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test calls this after each row, even one that a failed check left early, so the next
    // row's English comparison starts without the German translator.
    void cleanup() { removeTranslations(); }

    void eachStateIsWorded_data() {
        QTest::addColumn<LinkStatus>("status");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("german");
        QTest::addColumn<QString>("englishTip");
        QTest::addColumn<QString>("germanTip");
        using Kind = LinkStatus::Kind;
        QTest::newRow("disabled") << LinkStatus{} << "Disabled: no port open"
                                  << "Deaktiviert: kein Port offen" << QString() << QString();
        QTest::newRow("searching at the speed tried")
            << LinkStatus{Kind::Searching, QStringLiteral("ttyUSB0"), 19200, {}}
            << "ttyUSB0 at 19200 baud: searching for a KT-9"
            << "ttyUSB0 mit 19200 Baud: suche KT-9" << QString() << QString();
        QTest::newRow("configured at the speed found")
            << LinkStatus{Kind::Configured, QStringLiteral("ttyUSB0"), 38400, {}}
            << "ttyUSB0 at 38400 baud: configuration read"
            << "ttyUSB0 mit 38400 Baud: Konfiguration gelesen" << QString() << QString();
        kt9::SearchReport bytes;
        // Two attempts, of which the expected tooltip names only the second: 4800 has 0 as its
        // second value and is left out, 57600 has 23 and is named. The status's own 115200 appears
        // in neither the text nor the tooltip.
        bytes.attempts.append({4800, 0, 0, false, false});
        bytes.attempts.append({57600, 23, 0, false, false});
        QTest::newRow("no KT-9 found, with what the search heard")
            << LinkStatus{Kind::NotFound, QStringLiteral("ttyS0"), 115200, bytes}
            << "ttyS0: no KT-9 found"
            << "ttyS0: kein KT-9 gefunden"
            << "bytes but no reply at 57600: another device, or a router at an unexpected speed"
            << "Bytes, aber keine Antwort bei 57600: ein anderes Gerät oder ein Router mit "
               "unerwarteter Geschwindigkeit";
        QTest::newRow("waiting for the adapter")
            << LinkStatus{Kind::WaitingForDevice, QStringLiteral("ttyUSB1"), 0, {}}
            << "ttyUSB1: waiting for the adapter to come back"
            << "ttyUSB1: warte auf die Rückkehr des Adapters" << QString() << QString();
    }
    void eachStateIsWorded() {
        QFETCH(LinkStatus, status);
        QFETCH(QString, english);
        QFETCH(QString, german);
        QFETCH(QString, englishTip);
        QFETCH(QString, germanTip);

        // English comes first, while no translator is installed yet. The same status is then
        // worded again in German, which shows that the words are chosen at each call and not kept
        // in the status.
        const FieldWords inEnglish = linkStatusWords(status);
        QCOMPARE(inEnglish.text, english);
        QCOMPARE(inEnglish.toolTip, englishTip);

        QVERIFY(kt9::installTranslations(*qApp, QLocale(QStringLiteral("de_DE"))));
        const FieldWords inGerman = linkStatusWords(status);
        QCOMPARE(inGerman.text, german);
        // The search's report is worded as the strip's tooltip is.
        QCOMPARE(inGerman.toolTip, germanTip);
    }
};

QTEST_MAIN(StateFieldTest)
#include "tst_statefield.moc"
