// The session with exact bytes in and out: no port, no window, time passed in.
#include "RouterSession.h"
#include "RouterWords.h"

#include <QTest>

using kt9::ConfigRecord;
using kt9::RouterSession;
using kt9::SaveOutcome;
using kt9::SearchReport;
using kt9::SearchStep;
using kt9::SessionOutput;
using kt9::SessionSettings;
using kt9::StatusMessage;
using Tone = kt9::StatusMessage::Tone;
using Time = RouterSession::Time;
using namespace std::chrono_literals;

namespace {

const QByteArray kGet("KT9GET;");
constexpr ConfigRecord kRouterHas{.rateIndex = 1,
                                  .rtsMask = 0x00,
                                  .dtrMask = 0x0F,
                                  .extended = true,
                                  .listenMask = 0x00,
                                  .stopBits = 0,
                                  .isolated = false};

QByteArray reply(const char* tag, const ConfigRecord& record) {
    return QByteArray(tag) + kt9::encodeRecord(record) + ';';
}

// A session on an open port that has read the router's configuration.
RouterSession configuredSession(SessionSettings settings = {}) {
    RouterSession session(std::move(settings));
    (void)session.portOpened(9600, false, 0ms);
    (void)session.receive(reply("KT9CONFIG", kRouterHas), 0ms);
    return session;
}

QString statusText(const SessionOutput& out) {
    return out.status ? out.status->text : QString();
}

} // namespace

Q_DECLARE_METATYPE(ConfigRecord)
Q_DECLARE_METATYPE(StatusMessage)
Q_DECLARE_METATYPE(TLinkState)

namespace QTest {
template <> char* toString(const StatusMessage& message) {
    return qstrdup(qPrintable(QStringLiteral("%1 (tone %2, tooltip \"%3\")")
                                  .arg(message.text)
                                  .arg(int(message.tone))
                                  .arg(message.toolTip)));
}
} // namespace QTest

class RouterSessionTest : public QObject {
    Q_OBJECT
  private slots:
    // What one read from a searching link leads to.
    void shouldSortEachReply_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("records");
        QTest::addColumn<TLinkState>("linkState");
        QTest::addColumn<QStringList>("debug");

        const QByteArray shortConfig("KT9CONFIG\x02\x05\x0a;", 13);
        QTest::newRow("short configuration")
            << shortConfig << QByteArray() << RouterSession::kReceived << 1 << lsConfigured
            << QStringList{QStringLiteral("Length: 12  Pos: 1  KT9CONFIG\\x02\\x05\\x0a")};
        QTest::newRow("update answering no save")
            << reply("KT9UPDATE", kRouterHas) << QByteArray() << RouterSession::kUpdated << 1
            << lsConfigured
            << QStringList{
                   QStringLiteral("Length: 15  Pos: 0  KT9UPDATE\\x01\\x00\\x0f\\x00\\x00\\x00")};
        QTest::newRow("junk before a configuration is asked again")
            << QByteArray("\x81\x82KT9CONFIG\x02\x05\x0a;", 15) << kGet << QString() << 0
            << lsSearching
            << QStringList{QStringLiteral("Length: 14  Pos: 3  \\x81\\x82KT9CONFIG\\x02\\x05\\x0a"),
                           QStringLiteral("Framing error")};
        QTest::newRow("configuration cut short is asked again")
            << QByteArray("KT9CONFIG\x02\x05;", 12) << kGet << QString() << 0 << lsSearching
            << QStringList{QStringLiteral("Length: 11  Pos: 1  KT9CONFIG\\x02\\x05"),
                           QStringLiteral("Framing error")};
        QTest::newRow("configuration tag alone is asked again")
            << QByteArray("KT9CONFIG;") << kGet << QString() << 0 << lsSearching
            << QStringList{QStringLiteral("Length: 9  Pos: 1  KT9CONFIG"),
                           QStringLiteral("Framing error")};
        QTest::newRow("a framing error drops the rest of the read")
            << QByteArray("xKT9CONFIG\x02\x05\x0a;KT9CONFIG\x02\x05\x0a;", 27) << kGet << QString()
            << 0 << lsSearching
            << QStringList{QStringLiteral("Length: 13  Pos: 2  xKT9CONFIG\\x02\\x05\\x0a"),
                           QStringLiteral("Framing error")};
        QTest::newRow("something else is only logged")
            << QByteArray("FA00;") << QByteArray() << QString() << 0 << lsSearching
            << QStringList{QStringLiteral("Length: 4  Pos: 0  FA00")};
    }
    void shouldSortEachReply() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, sent);
        QFETCH(QString, status);
        QFETCH(int, records);
        QFETCH(TLinkState, linkState);
        QFETCH(QStringList, debug);

        RouterSession session;
        (void)session.portOpened(9600, false, 0ms);
        const SessionOutput out = session.receive(bytes, 0ms);
        QCOMPARE(out.send, sent);
        QCOMPARE(statusText(out), status);
        QCOMPARE(out.records.size(), records);
        QCOMPARE(session.linkState(), linkState);
        QCOMPARE(out.debug, debug);
        QCOMPARE(session.configuration().has_value(), records > 0);
    }

    void shouldShowFirmwareFromVersionReply() {
        RouterSession session;
        const SessionOutput out = session.receive(QByteArray("\x00\xffKT9VER1.07;", 13), 0ms);
        QCOMPARE(out.firmware, QByteArray("1.07"));
        QCOMPARE(session.linkState(), lsIdle);
    }

    // The window's framing policy asks again every time; kt9ctl's stops.
    void shouldAskAgainAfterFramingErrorsUpToTheLimit_data() {
        QTest::addColumn<std::optional<int>>("limit");
        QTest::addColumn<int>("asked");
        QTest::newRow("no limit") << std::optional<int>() << 5;
        QTest::newRow("two at most") << std::optional<int>(2) << 2;
    }
    void shouldAskAgainAfterFramingErrorsUpToTheLimit() {
        QFETCH(std::optional<int>, limit);
        QFETCH(int, asked);
        SessionSettings settings;
        settings.framingResendLimit = limit;
        RouterSession session(settings);
        (void)session.portOpened(9600, false, 0ms);
        (void)session.read(0ms);
        int gets = 0;
        for (int garbled = 0; garbled < 5; ++garbled)
            gets += session.receive("xKT9CONFIG\x01\x02\x03;", 0ms).send.count(kGet);
        QCOMPARE(gets, asked);
    }

    // One speed per tick from 4800 up, each announced where the request goes out.
    void autoSearchShouldTrySixSpeedsThenGiveUp() {
        RouterSession session;
        (void)session.portOpened(57600, true, 0ms);
        for (int step = 0; step < kt9::kRateCount; ++step) {
            const SessionOutput out = session.tick(Time(1000 * (step + 1)));
            QCOMPARE(out.speed, kt9::kSpeeds[step]);
            QCOMPARE(out.send, kGet);
            QCOMPARE(statusText(out),
                     QStringLiteral("Searching for KT-9 at %1 baud").arg(kt9::kSpeeds[step]));
            QCOMPARE(out.debug,
                     QStringList{QStringLiteral("Trying at %1 baud").arg(kt9::kSpeeds[step])});
            QCOMPARE(session.searchStep(), step + 1);
        }
        const SessionOutput last = session.tick(7000ms);
        QCOMPARE(last.send, QByteArray());
        QCOMPARE(last.speed, std::nullopt);
        QVERIFY(last.status);
        QCOMPARE(last.status->text, RouterSession::kNotFound);
        QCOMPARE(last.status->tone, Tone::Failure);
        QCOMPARE(session.linkState(), lsIdle);
        QVERIFY(last.searchReport);
        QCOMPARE(last.searchReport->attempts.size(), kt9::kRateCount);
    }

    // What the search heard at each speed, in the log and in one line.
    void searchReportShouldSayWhatWasHeard_data() {
        QTest::addColumn<QList<QByteArray>>("heardPerSpeed");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("summary");

        const QByteArray none;
        QTest::newRow("silence") << QList<QByteArray>{none, none, none, none, none, none}
                                 << QStringList{"4800 baud: nothing",  "9600 baud: nothing",
                                                "19200 baud: nothing", "38400 baud: nothing",
                                                "57600 baud: nothing", "115200 baud: nothing"}
                                 << QStringLiteral(
                                        "no answer at any speed: check the port and the cable");
        QTest::newRow("bytes at one speed")
            << QList<QByteArray>{none, none, none, none, QByteArray(23, '\xf0'), none}
            << QStringList{"4800 baud: nothing",
                           "9600 baud: nothing",
                           "19200 baud: nothing",
                           "38400 baud: nothing",
                           "57600 baud: 23 bytes without a reply",
                           "115200 baud: nothing"}
            << QStringLiteral("bytes but no reply at 57600: another device, or a router at an "
                              "unexpected speed");
        QTest::newRow("garbled replies")
            << QList<QByteArray>{none,
                                 none,
                                 QByteArray("zzKT9CONFIG\x01\x02\x03;zKT9CONFIG;"),
                                 none,
                                 QByteArray(4, '\0'),
                                 none}
            << QStringList{"4800 baud: nothing",
                           "9600 baud: nothing",
                           "19200 baud: 1 framing error",
                           "38400 baud: nothing",
                           "57600 baud: 4 bytes without a reply",
                           "115200 baud: nothing"}
            << QStringLiteral("garbled replies at 19200: a router on a noisy line, or a reply "
                              "cut short by a speed change");
    }
    void searchReportShouldSayWhatWasHeard() {
        QFETCH(QList<QByteArray>, heardPerSpeed);
        QFETCH(QStringList, lines);
        QFETCH(QString, summary);
        RouterSession session;
        (void)session.portOpened(57600, true, 0ms);
        Time now = 0ms;
        for (const QByteArray& heard : heardPerSpeed) {
            now += 1000ms;
            (void)session.tick(now);
            (void)session.receive(heard, now);
        }
        const SessionOutput out = session.tick(now + 1000ms);
        QVERIFY(out.searchReport);
        QCOMPARE(out.searchReport->lines(), lines);
        QCOMPARE(out.searchReport->summary(), summary);
        QCOMPARE(out.status->toolTip, summary);
        QCOMPARE(out.debug, QStringList{"No KT-9 found: " + summary} + lines);
    }

    void autoSearchShouldEndAtTheSpeedThatAnswered() {
        RouterSession session;
        (void)session.portOpened(57600, true, 0ms);
        for (Time now = 1000ms; now <= 4000ms; now += 1000ms)
            (void)session.tick(now);
        QCOMPARE(session.speed(), 38400);
        const SessionOutput out = session.receive(reply("KT9CONFIG", kRouterHas), 4100ms);
        QCOMPARE(session.linkState(), lsConfigured);
        QCOMPARE(session.speed(), 38400);
        QCOMPARE(session.searchReport().attempts.last(),
                 (SearchReport::Attempt{38400, 16, 0, true}));
        // Configured: the ticks leave the speed alone and ask nothing.
        const SessionOutput later = session.tick(5000ms);
        QCOMPARE(later.speed, std::nullopt);
        QCOMPARE(later.send, QByteArray());
    }

    // Without Auto the message names the speed the request goes out at, not
    // one chosen since.
    void searchAtOneSpeedShouldNameThePortsSpeed_data() {
        QTest::addColumn<qint32>("openedAt");
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint32>("searchStep");
        QTest::newRow("9600") << 9600 << QStringLiteral("Searching for KT-9 at 9600 baud") << 2;
        QTest::newRow("a speed outside the table")
            << 1200 << QStringLiteral("Searching for KT-9 at 1200 baud") << 0;
    }
    void searchAtOneSpeedShouldNameThePortsSpeed() {
        QFETCH(qint32, openedAt);
        QFETCH(QString, status);
        QFETCH(qint32, searchStep);
        RouterSession session;
        (void)session.portOpened(openedAt, false, 0ms);
        for (Time now = 1000ms; now <= 10000ms; now += 1000ms) {
            const SessionOutput out = session.tick(now);
            QCOMPARE(out.send, kGet);
            QCOMPARE(out.speed, std::nullopt);
            QCOMPARE(statusText(out), status);
        }
        QCOMPARE(session.searchStep(), searchStep);
        QCOMPARE(session.linkState(), lsSearching);
    }

    // kt9ctl's pacing: each speed for its time on the wire, asked at once.
    void timedSearchShouldMoveOnWhenAStepsTimeIsUp() {
        SessionSettings settings;
        settings.searchSteps = {{9600, 80ms}, {115200, 60ms}};
        RouterSession session(settings);
        SessionOutput out = session.portOpened(4800, true, 0ms);
        QCOMPARE(out.speed, 9600);
        QCOMPARE(out.send, kGet);
        QCOMPARE(session.wakeTime(), Time(80));
        QCOMPARE(session.advance(79ms).send, QByteArray());
        out = session.advance(80ms);
        QCOMPARE(out.speed, 115200);
        QCOMPARE(out.send, kGet);
        QCOMPARE(session.wakeTime(), Time(140));
        // A tick does not move a timed search on.
        QCOMPARE(session.tick(100ms).speed, std::nullopt);
        out = session.advance(140ms);
        QCOMPARE(statusText(out), RouterSession::kNotFound);
        QCOMPARE(session.wakeTime(), std::nullopt);
    }

    void readShouldReportNoAnswerWithinItsTime() {
        SessionSettings settings;
        settings.readAnswerTime = 500ms;
        RouterSession session(settings);
        (void)session.portOpened(9600, false, 0ms);
        QCOMPARE(session.read(100ms).send, kGet);
        QCOMPARE(session.wakeTime(), Time(600));
        QVERIFY(!session.advance(599ms).readUnanswered);
        QVERIFY(session.advance(600ms).readUnanswered);
        QVERIFY(!session.advance(2000ms).readUnanswered);
    }

    // Nothing goes out that the router did not report on this link.
    void saveShouldSendNothingBeforeAConfigurationWasRead_data() {
        QTest::addColumn<bool>("open");
        QTest::addColumn<QByteArray>("heard");
        QTest::newRow("port closed") << false << QByteArray();
        QTest::newRow("port open, nothing heard") << true << QByteArray();
        QTest::newRow("port open, only the firmware heard") << true << QByteArray("KT9VER1.07;");
        QTest::newRow("port open, a configuration cut short")
            << true << QByteArray("KT9CONFIG\x01;");
    }
    void saveShouldSendNothingBeforeAConfigurationWasRead() {
        QFETCH(bool, open);
        QFETCH(QByteArray, heard);
        RouterSession session;
        if (open)
            (void)session.portOpened(9600, false, 0ms);
        (void)session.receive(heard, 0ms);
        const SessionOutput out = session.save(kRouterHas, 0ms);
        QCOMPARE(out.send, QByteArray());
        QCOMPARE(out.status,
                 (StatusMessage{RouterSession::kNothingRead, Tone::Failure, QString()}));
        QCOMPARE(session.wakeTime(), std::nullopt);
    }

    void saveShouldSendNothingAfterThePortWasReopened() {
        RouterSession session = configuredSession();
        session.portClosed();
        (void)session.portOpened(9600, false, 0ms);
        QCOMPARE(session.save(kRouterHas, 0ms).send, QByteArray());
    }

    void saveShouldSendTheWholeRecord() {
        RouterSession session = configuredSession();
        ConfigRecord wanted = kRouterHas;
        wanted.extended = false; // as read from a short record: all six bytes still go
        wanted.rtsMask = 0x05;
        const SessionOutput out = session.save(wanted, 0ms);
        QCOMPARE(out.send, QByteArray("KT9CMD\x01\x05\x0f\x00\x00\x00;", 13));
        QCOMPARE(out.debug, QStringList{QStringLiteral("KT9CMD\\x01\\x05\\x0f\\x00\\x00\\x00;")});
    }

    // A router that does not answer a save is reported within the limit,
    // and its late answer is still judged.
    void unansweredSaveShouldBeReportedAndALateAnswerJudged() {
        SessionSettings settings;
        settings.saveAnswerTime = 3000ms;
        RouterSession session = configuredSession(settings);
        (void)session.save(kRouterHas, 1000ms);
        QCOMPARE(session.wakeTime(), Time(4000));
        QCOMPARE(session.tick(3999ms).saves, QList<SaveOutcome>());
        const SessionOutput overdue = session.tick(4000ms);
        QCOMPARE(overdue.saves.size(), 1);
        QCOMPARE(overdue.saves.first().reported, std::nullopt);
        QCOMPARE(overdue.status,
                 (StatusMessage{RouterSession::kSaveUnanswered, Tone::Failure, QString()}));
        QVERIFY(overdue.status->text.contains(QStringLiteral("did not answer")));
        QCOMPARE(overdue.debug,
                 QStringList{QStringLiteral("KT-9 did not answer the save within 3000 ms")});
        // Told once only.
        QCOMPARE(session.tick(9000ms).saves, QList<SaveOutcome>());

        ConfigRecord kept = kRouterHas;
        kept.dtrMask = 0x00;
        const SessionOutput late = session.receive(reply("KT9UPDATE", kept), 9500ms);
        QCOMPARE(late.saves.size(), 1);
        QVERIFY(late.saves.first().late);
        QCOMPARE(late.saves.first().reported, kept);
        QCOMPARE(late.saves.first().differences.size(), 4);
    }

    // Each answer is judged against the save it answers.
    void eachUpdateShouldBeJudgedAgainstItsOwnSave() {
        RouterSession session = configuredSession();
        ConfigRecord first = kRouterHas;
        first.rtsMask = 0x01;
        ConfigRecord second = kRouterHas;
        second.rtsMask = 0x03;
        (void)session.save(first, 0ms);
        (void)session.save(second, 10ms);
        const SessionOutput one = session.receive(reply("KT9UPDATE", first), 20ms);
        QCOMPARE(one.saves.size(), 1);
        QCOMPARE(one.saves.first().sent, first);
        QCOMPARE(one.saves.first().differences, QStringList());
        QCOMPARE(statusText(one), RouterSession::kUpdated);
        const SessionOutput two = session.receive(reply("KT9UPDATE", second), 30ms);
        QCOMPARE(two.saves.first().sent, second);
        QCOMPARE(two.saves.first().differences, QStringList());
        QCOMPARE(session.wakeTime(), std::nullopt);
    }

    void updateAfterDefaultsShouldJudgeNoSave() {
        RouterSession session = configuredSession();
        (void)session.restoreDefaults(0ms);
        ConfigRecord wanted = kRouterHas;
        wanted.rtsMask = 0x0F;
        (void)session.save(wanted, 5ms);
        const SessionOutput defaults = session.receive(reply("KT9UPDATE", kRouterHas), 10ms);
        QCOMPARE(defaults.saves, QList<SaveOutcome>());
        QCOMPARE(statusText(defaults), RouterSession::kUpdated);
        const SessionOutput saved = session.receive(reply("KT9UPDATE", wanted), 20ms);
        QCOMPARE(saved.saves.size(), 1);
        QCOMPARE(saved.saves.first().differences, QStringList());
    }

    // An update garbled on its way: the configuration asked for instead
    // judges the save.
    void junkBeforeAnUpdateShouldLeaveTheSaveToTheNextConfiguration() {
        RouterSession session = configuredSession();
        ConfigRecord wanted = kRouterHas;
        wanted.rtsMask = 0x02;
        (void)session.save(wanted, 0ms);
        const SessionOutput garbled = session.receive("\x81\x82" + reply("KT9UPDATE", wanted), 5ms);
        QCOMPARE(garbled.send, kGet);
        QCOMPARE(garbled.saves, QList<SaveOutcome>());
        ConfigRecord kept = wanted;
        kept.rtsMask = 0x00;
        const SessionOutput asked = session.receive(reply("KT9CONFIG", kept), 10ms);
        QCOMPARE(asked.saves.size(), 1);
        QCOMPARE(asked.saves.first().sent, wanted);
        QCOMPARE(asked.saves.first().differences,
                 QStringList{QStringLiteral("COM1 RTS: sent on, router has off")});
        QCOMPARE(asked.debug.last(),
                 QStringLiteral("Router did not take: COM1 RTS: sent on, router has off"));
        QCOMPARE(session.wakeTime(), std::nullopt);
    }

    // The rule judges the change asked for, not what the router holds.
    void saveShouldApplyTheIsolationRuleToTheChange_data() {
        QTest::addColumn<ConfigRecord>("routerHas");
        QTest::addColumn<ConfigRecord>("wanted");
        QTest::addColumn<bool>("sent");
        ConfigRecord isolated = kRouterHas;
        isolated.isolated = true;
        ConfigRecord both = isolated;
        both.listenMask = kt9::Com3Bit;
        ConfigRecord bothOtherRts = both;
        bothOtherRts.rtsMask = 0x03;
        ConfigRecord listening = kRouterHas;
        listening.listenMask = kt9::Com3Bit;
        QTest::newRow("isolating a listening COM3") << listening << both << false;
        QTest::newRow("listening on an isolated COM3") << isolated << both << false;
        QTest::newRow("a router that holds both, other options changed")
            << both << bothOtherRts << true;
        QTest::newRow("a router that holds both, kept as it is") << both << both << true;
        QTest::newRow("isolating a COM3 that does not listen") << kRouterHas << isolated << true;
    }
    void saveShouldApplyTheIsolationRuleToTheChange() {
        QFETCH(ConfigRecord, routerHas);
        QFETCH(ConfigRecord, wanted);
        QFETCH(bool, sent);
        RouterSession session;
        (void)session.portOpened(9600, false, 0ms);
        (void)session.receive(reply("KT9CONFIG", routerHas), 0ms);
        const SessionOutput out = session.save(wanted, 0ms);
        QCOMPARE(!out.send.isEmpty(), sent);
        if (!sent)
            QCOMPARE(out.status->tone, Tone::Failure);
    }

    void pollRadioShouldReplaceTheSearchAndDiscardReplies() {
        RouterSession session;
        (void)session.portOpened(9600, true, 0ms);
        session.setPollRadio(true);
        const SessionOutput polled = session.tick(1000ms);
        QCOMPARE(polled.send, QByteArray("FA;"));
        QCOMPARE(session.searchStep(), 0);
        QCOMPARE(session.receive(reply("KT9CONFIG", kRouterHas), 1100ms).records.size(), 0);
        QCOMPARE(session.linkState(), lsSearching);
        session.setPollRadio(false);
        QCOMPARE(session.tick(2000ms).speed, 4800);
    }

    void commandsShouldGoOutOnlyOnAnOpenPort() {
        RouterSession session;
        QCOMPARE(session.read(0ms).send, QByteArray());
        QCOMPARE(session.restoreDefaults(0ms).send, QByteArray());
        QCOMPARE(session.restart(0ms).send, QByteArray());
        (void)session.portOpened(9600, false, 0ms);
        QCOMPARE(session.read(0ms).send, kGet);
        QCOMPARE(session.restoreDefaults(0ms).send, QByteArray("KT9DEFAULTS;"));
        QCOMPARE(session.restart(0ms).send, QByteArray("KT9RESET;"));
    }
};

QTEST_GUILESS_MAIN(RouterSessionTest)
#include "tst_routersession.moc"
