// Laying some fields of one record over another, and what a router that
// reports the short record cannot hold.
#include "ConfigDiff.h"
#include "RecordOverlay.h"

#include <QTest>

using namespace kt9;

// Needed for ConfigRecord to serve as a column type in the tables below.
Q_DECLARE_METATYPE(kt9::ConfigRecord)

namespace {

// Differs from kOver in every field, so a field wrongly taken or wrongly left shows up in the
// comparison.
constexpr ConfigRecord kRouter{.rateIndex = 1,
                               .rtsMask = 0x01,
                               .dtrMask = 0x0F,
                               .extended = true,
                               .listenMask = 0x02,
                               .stopBits = 0,
                               .isolated = false};
// Marked as short although its listen, stop bits and isolation values are set; this shows that the
// overlay goes by the named fields and not by this flag.
constexpr ConfigRecord kOver{.rateIndex = 5,
                             .rtsMask = 0x0C,
                             .dtrMask = 0x00,
                             .extended = false,
                             .listenMask = 0x08,
                             .stopBits = 1,
                             .isolated = true};
// The remaining fields keep their defaults, which make it a short record.
constexpr ConfigRecord kShortRouter{.rateIndex = 1, .rtsMask = 0x01, .dtrMask = 0x0F};

} // namespace

class TestRecordOverlay : public QObject {
    Q_OBJECT
  private slots:
    void overlayTakesOnlyTheNamedFields_data();
    void overlayTakesOnlyTheNamedFields();
    void shortRecordCannotHoldTheExtendedOptions_data();
    void shortRecordCannotHoldTheExtendedOptions();
    void changesReadAsBeforeAndAfter();
};

void TestRecordOverlay::overlayTakesOnlyTheNamedFields_data() {
    QTest::addColumn<RecordFields>("fields");
    QTest::addColumn<ConfigRecord>("expected");

    // An empty field set returns the base untouched.
    QTest::newRow("nothing") << RecordFields(0) << kRouter;
    // The rate and both masks come from kOver. The listen mask 0x02 and the extended flag stay
    // from kRouter, as do stop bits and isolation, whose values equal the defaults left out here.
    QTest::newRow("a short profile's three fields") << kShortRecordFields
                                                    << ConfigRecord{.rateIndex = 5,
                                                                    .rtsMask = 0x0C,
                                                                    .dtrMask = 0x00,
                                                                    .extended = true,
                                                                    .listenMask = 0x02};
    // Even the full set does not cover the extended flag: kOver has false, yet the result keeps
    // the base's true.
    QTest::newRow("every field, extended kept from the base") << kAllRecordFields
                                                              << ConfigRecord{.rateIndex = 5,
                                                                              .rtsMask = 0x0C,
                                                                              .dtrMask = 0x00,
                                                                              .extended = true,
                                                                              .listenMask = 0x08,
                                                                              .stopBits = 1,
                                                                              .isolated = true};
    QTest::newRow("isolation alone") << RecordFields(RecordField::Isolated)
                                     << ConfigRecord{.rateIndex = 1,
                                                     .rtsMask = 0x01,
                                                     .dtrMask = 0x0F,
                                                     .extended = true,
                                                     .listenMask = 0x02,
                                                     .isolated = true};
}

void TestRecordOverlay::overlayTakesOnlyTheNamedFields() {
    QFETCH(RecordFields, fields);
    QFETCH(ConfigRecord, expected);
    QCOMPARE(overlaid(kRouter, kOver, fields), expected);
}

void TestRecordOverlay::shortRecordCannotHoldTheExtendedOptions_data() {
    QTest::addColumn<ConfigRecord>("current");
    QTest::addColumn<ConfigRecord>("wanted");
    QTest::addColumn<QStringList>("beyond");

    // With an extended current record nothing is beyond reach, whatever is wanted.
    QTest::newRow("an extended router holds everything") << kRouter << kOver << QStringList{};
    // The extended flag alone is no option to report. Rate 3 fits in a short record, and the other
    // wanted values are the zeros a short router works with.
    QTest::newRow("a short router asked for what it works with")
        << kShortRouter << ConfigRecord{.rateIndex = 3, .extended = true} << QStringList{};
    // Mask 0x09 has bits 0 and 3 set, so USB and COM3 get an entry each. Stop bits index 1 is
    // worded as 2.
    QTest::newRow("a short router asked for all three")
        << kShortRouter
        << ConfigRecord{.extended = true, .listenMask = 0x09, .stopBits = 1, .isolated = true}
        << QStringList{"USB Listen only: on", "COM3 Listen only: on", "stop bits: 2",
                       "COM3 isolated: on"};
    // The wanted record is not marked extended, and its isolation is listed all the same.
    QTest::newRow("a short router asked to isolate COM3")
        << kShortRouter << ConfigRecord{.isolated = true} << QStringList{"COM3 isolated: on"};
}

void TestRecordOverlay::shortRecordCannotHoldTheExtendedOptions() {
    QFETCH(ConfigRecord, current);
    QFETCH(ConfigRecord, wanted);
    QFETCH(QStringList, beyond);

    QStringList texts;
    for (const ConfigDifference& difference : optionsBeyondRecord(current, wanted))
        texts << settingText(difference);
    // The lists are compared in order, so the sequence of the entries is checked along with their
    // wording.
    QCOMPARE(texts, beyond);
}

// Compares against the overlay and not against kOver itself: kOver is a short record, and a
// comparison with a short record skips the extended fields, which would lose the last four lines.
void TestRecordOverlay::changesReadAsBeforeAndAfter() {
    QStringList texts;
    for (const ConfigDifference& difference :
         configDifferences(kRouter, overlaid(kRouter, kOver, kAllRecordFields)))
        texts << changeText(difference);
    // Entries go option by option, then by port from bit 0 (USB) to bit 3 (COM3). RTS goes from
    // 0x01 to 0x0C: USB turns off, COM2 and COM3 turn on, and COM1 is off on both sides and gets
    // no line. Listen goes from 0x02 to 0x08, which turns COM1 off and COM3 on.
    QCOMPARE(
        texts,
        (QStringList{
            QStringLiteral("baud rate: 9600 baud -> 115200 baud"),
            QStringLiteral("USB RTS: on -> off"), QStringLiteral("COM2 RTS: off -> on"),
            QStringLiteral("COM3 RTS: off -> on"), QStringLiteral("USB DTR: on -> off"),
            QStringLiteral("COM1 DTR: on -> off"), QStringLiteral("COM2 DTR: on -> off"),
            QStringLiteral("COM3 DTR: on -> off"), QStringLiteral("COM1 Listen only: on -> off"),
            QStringLiteral("COM3 Listen only: off -> on"), QStringLiteral("stop bits: 1 -> 2"),
            QStringLiteral("COM3 isolated: off -> on")}));
}

QTEST_GUILESS_MAIN(TestRecordOverlay)
#include "tst_recordoverlay.moc"
