// The record's words and the isolation rule, as both programs use them.
#include "IsolationRule.h"
#include "RouterWords.h"

#include <QTest>

using kt9::ConfigRecord;

// Needed for ConfigRecord to serve as a column type in the isolation table.
Q_DECLARE_METATYPE(ConfigRecord)

class RouterWordsTest : public QObject {
    Q_OBJECT
  private slots:
    void shouldMapSpeedsAndRateIndexes_data() {
        QTest::addColumn<qint64>("baud");
        QTest::addColumn<std::optional<quint8>>("index");
        QTest::newRow("lowest") << qint64(4800) << std::optional<quint8>(0);
        QTest::newRow("factory speed") << qint64(9600) << std::optional<quint8>(1);
        QTest::newRow("highest") << qint64(115200) << std::optional<quint8>(5);
        // 14400 lies between 9600 and 19200 and gets no index: a speed must match exactly and is
        // not rounded to a neighbour.
        QTest::newRow("between two") << qint64(14400) << std::optional<quint8>();
        QTest::newRow("zero") << qint64(0) << std::optional<quint8>();
    }
    void shouldMapSpeedsAndRateIndexes() {
        QFETCH(qint64, baud);
        QFETCH(std::optional<quint8>, index);
        QCOMPARE(kt9::rateIndexOf(baud), index);
        // Where an index exists, it must lead back to the same speed. Rows with an empty optional
        // have nothing to convert back.
        if (index)
            QCOMPARE(kt9::speedOf(*index), std::optional<qint32>(qint32(baud)));
    }

    void shouldWordTheRecordsValues() {
        QCOMPARE(kt9::speedList(), QStringLiteral("4800, 9600, 19200, 38400, 57600, 115200"));
        QCOMPARE(kt9::rateText(3), QStringLiteral("38400 baud"));
        // The known indexes run from 0 to 5, so 6 is worded as a bare index, and speedOf(6) below
        // is empty.
        QCOMPARE(kt9::rateText(6), QStringLiteral("index 6"));
        // This takes a speed in baud, not an index; index 0 would be 4800.
        QCOMPARE(kt9::speedText(0), QStringLiteral("an unknown speed"));
        // The stored value is an index one lower than the number of stop bits.
        QCOMPARE(kt9::stopBitsText(0), QStringLiteral("1"));
        QCOMPARE(kt9::stopBitsText(1), QStringLiteral("2"));
        QCOMPARE(kt9::stopBitsText(0xFF), QStringLiteral("index 255"));
        QCOMPARE(kt9::speedOf(6), std::nullopt);
        // One bit for each of the four ports, bits 0 to 3.
        QCOMPARE(kt9::kAllPortsMask, quint8(0x0F));
    }

    // A change that makes an isolated COM3 listen is refused; a router that
    // already holds both may be asked to keep them, or to change anything else.
    void isolationRuleShouldJudgeTheChange_data() {
        QTest::addColumn<ConfigRecord>("current");
        QTest::addColumn<ConfigRecord>("wanted");
        QTest::addColumn<bool>("problem");
        const ConfigRecord plain{.rateIndex = 1, .extended = true};
        ConfigRecord isolated = plain;
        isolated.isolated = true;
        ConfigRecord listening = plain;
        listening.listenMask = kt9::Com3Bit;
        ConfigRecord both = isolated;
        both.listenMask = kt9::Com3Bit;
        ConfigRecord bothFaster = both;
        bothFaster.rateIndex = 5;
        // Has the same listen and isolation values as "both", but as a short record, to show that
        // the flag decides whether the listen mask counts.
        ConfigRecord shortBoth = both;
        shortBoth.extended = false;
        QTest::newRow("isolating a listening COM3") << listening << both << true;
        QTest::newRow("listening on an isolated COM3") << isolated << both << true;
        // A default record holds neither setting, so arriving at both from it is a new combination
        // and is refused.
        QTest::newRow("from a short record") << ConfigRecord{} << both << true;
        QTest::newRow("holds both, keeps both") << both << both << false;
        // The combination was there before, so changing the rate from index 1 to 5 is not held
        // against it.
        QTest::newRow("holds both, another option changed") << both << bothFaster << false;
        QTest::newRow("holds both, isolation dropped") << both << listening << false;
        QTest::newRow("isolating a quiet COM3") << plain << isolated << false;
        // The listen mask has COM3's bit set, but a short record cannot carry it, so there is no
        // conflict to refuse.
        QTest::newRow("a short record carries no listen-only") << plain << shortBoth << false;
    }
    void isolationRuleShouldJudgeTheChange() {
        QFETCH(ConfigRecord, current);
        QFETCH(ConfigRecord, wanted);
        QFETCH(bool, problem);
        // isolationProblem answers with text, and an empty one means the change is allowed. Only
        // its presence is checked, not its wording.
        QCOMPARE(!kt9::isolationProblem(current, wanted).isEmpty(), problem);
    }

    // The window's two callers: a click clears COM3's listen-only, a record
    // shown keeps it as the router reports it; both lock it while isolated.
    void isolationRuleShouldMeanOneThingPerCaller_data() {
        QTest::addColumn<bool>("isolated");
        QTest::addColumn<bool>("listening");
        // Selects the caller, not the state: it is also true in the rows where the user lifts
        // isolation.
        QTest::addColumn<bool>("userIsolates");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("available");
        // The only combination that changes the setting: listening goes in as true and comes out
        // off. In the other rows "on" equals "listening", and "available" is the opposite of
        // "isolated" throughout.
        QTest::newRow("user isolates a listening COM3") << true << true << true << false << false;
        QTest::newRow("user lifts isolation") << false << false << true << false << true;
        // Lifting isolation leaves listen-only as passed in and unlocks it.
        QTest::newRow("user lifts isolation of a listening COM3")
            << false << true << true << true << true;
        // The same state as the user's click in the first row, but listen-only stays on, because a
        // shown record must match what the router reported.
        QTest::newRow("router reports both") << true << true << false << true << false;
        QTest::newRow("router reports isolation only") << true << false << false << false << false;
        QTest::newRow("router reports listen-only only") << false << true << false << true << true;
    }
    void isolationRuleShouldMeanOneThingPerCaller() {
        QFETCH(bool, isolated);
        QFETCH(bool, listening);
        QFETCH(bool, userIsolates);
        QFETCH(bool, on);
        QFETCH(bool, available);
        const auto com3 = kt9::com3Listen(isolated, listening,
                                          userIsolates ? kt9::IsolationCaller::UserIsolates
                                                       : kt9::IsolationCaller::RecordShown);
        QCOMPARE(com3.on, on);
        QCOMPARE(com3.available, available);
    }
};

QTEST_GUILESS_MAIN(RouterWordsTest)
#include "tst_routerwords.moc"
