// The link on a pseudo-terminal: the speed it opens at, a reply cut by a
// search step at each speed, and a speed the port refuses in mid-search.
#include "Protocol.h"
#include "PseudoTerminal.h"
#include "RouterLink.h"
#include "SerialLink.h"

#include <QTest>

using kt9::ConfigurationArrived;
using kt9::PortEntry;
using kt9::PortSpeed;
using kt9::RouterLink;
using kt9::SearchStep;
using kt9::SessionEvent;
using kt9::SessionSettings;
using kt9::test::PseudoTerminal;
using namespace std::chrono_literals;

namespace {

constexpr auto kTimeout = 10s;
constexpr int kTimeoutMs = 10000;
// A speed no port takes.
constexpr qint32 kRefusedSpeed = -9600;
const QByteArray kGet = QByteArrayLiteral("KT9GET;");
const QByteArray kReply = QByteArrayLiteral("KT9CONFIG\x01\x00\x0f\x00\x00\x00;");

PortEntry entryOf(const PseudoTerminal& device) {
    PortEntry entry;
    entry.name = device.slavePath();
    entry.device = device.slavePath().toLocal8Bit();
    return entry;
}

// Each speed given `wait`, one after the other.
SessionSettings timedSearch(const QList<qint32>& speeds, std::chrono::milliseconds wait) {
    SessionSettings settings;
    settings.searchSteps.clear();
    for (const qint32 baud : speeds)
        settings.searchSteps.append({baud, wait});
    return settings;
}

// The configurations the link reported, each with the speed the port had
// when it was reported.
struct Heard {
    QList<qint32> configurationsAt;
    QList<qint32> searchedAt;
    QList<kt9::SearchReport> gaveUp;
    void listen(RouterLink& link) {
        QObject::connect(&link, &RouterLink::sessionEvent, [this, &link](const SessionEvent& e) {
            if (std::holds_alternative<ConfigurationArrived>(e))
                configurationsAt.append(link.speed());
            else if (const auto* searching = std::get_if<kt9::SearchingAt>(&e))
                searchedAt.append(searching->baud);
            else if (const auto* search = std::get_if<kt9::SearchGaveUp>(&e))
                gaveUp.append(search->report);
        });
    }
};

qint32 portSpeedOf(const RouterLink& link) {
    return link.findChild<kt9::SerialLink*>()->baudRate();
}

// Opens the link at 9600 and reads the configuration the device answers
// with: a save goes out only once one was read.
void openAndRead(RouterLink& link, PseudoTerminal& device) {
    QVERIFY(link.open(entryOf(device), PortSpeed::at(9600)));
    const kt9::RequestId read = link.ask(kt9::ReadRequest{});
    QCOMPARE(device.receive(kGet.size(), kTimeout), kGet);
    QVERIFY(device.send(kReply));
    QTRY_VERIFY_WITH_TIMEOUT(link.hasOutcome(read), kTimeoutMs);
}

} // namespace

class TestRouterLink : public QObject {
    Q_OBJECT
  private slots:
    void init() { qunsetenv("KT9_EXTRA_PORTS"); }

    void shouldOpenAtTheSpeedItDecides_data() {
        QTest::addColumn<bool>("timedSearch");
        QTest::addColumn<PortSpeed>("speed");
        QTest::addColumn<qint32>("openedAt");
        QTest::newRow("a speed from the rate table") << false << PortSpeed::ofRateIndex(3) << 38400;
        QTest::newRow("no choice in the rate table") << false << PortSpeed::ofRateIndex(-1) << 9600;
        QTest::newRow("past the rate table") << false << PortSpeed::ofRateIndex(6) << 9600;
        QTest::newRow("a speed given") << false << PortSpeed::at(19200) << 19200;
        QTest::newRow("Auto, searching a speed a tick")
            << false << PortSpeed::automatic() << RouterLink::kAutoOpeningSpeed;
        QTest::newRow("Auto, searching by time: the first speed at once")
            << true << PortSpeed::automatic() << 115200;
    }
    void shouldOpenAtTheSpeedItDecides() {
        QFETCH(bool, timedSearch);
        QFETCH(PortSpeed, speed);
        QFETCH(qint32, openedAt);
        PseudoTerminal device;
        RouterLink link(timedSearch ? ::timedSearch({115200, 9600}, 200ms) : SessionSettings{});
        QCOMPARE(link.openingSpeed(speed), openedAt);
        QVERIFY(link.open(entryOf(device), speed));
        QCOMPARE(portSpeedOf(link), openedAt);
        QCOMPARE(link.speed(), openedAt);
        QVERIFY(link.linkState() == lsSearching);
        if (timedSearch)
            QCOMPARE(device.receive(kGet.size(), kTimeout), kGet);
    }

    // The router's reply begins at one speed of the search and ends after
    // the link moved on: it answers neither speed. The answer that comes
    // whole at the next speed is taken there.
    void shouldNameASpeedOnlyForAReplyHeardWholeAtIt_data() {
        QTest::addColumn<qint32>("cutAt");
        for (const qint32 baud : kt9::kSpeeds)
            QTest::addRow("cut at %d baud", baud) << baud;
    }
    void shouldNameASpeedOnlyForAReplyHeardWholeAtIt() {
        QFETCH(qint32, cutAt);
        const qint32 next = cutAt == 4800 ? 9600 : 4800;
        PseudoTerminal device;
        RouterLink link(timedSearch({cutAt, next}, 400ms));
        Heard heard;
        heard.listen(link);
        QVERIFY(link.open(entryOf(device), PortSpeed::automatic()));
        QCOMPARE(device.receive(kGet.size(), kTimeout), kGet);
        QVERIFY(device.send(kReply.left(7)));
        QTRY_COMPARE_WITH_TIMEOUT(heard.searchedAt, (QList<qint32>{cutAt, next}), kTimeoutMs);
        QCOMPARE(device.receive(kGet.size(), kTimeout), kGet);
        QCOMPARE(portSpeedOf(link), next);
        QVERIFY(device.send(kReply.mid(7)));
        QVERIFY(device.send(kReply));
        QTRY_COMPARE_WITH_TIMEOUT(heard.configurationsAt, QList<qint32>{next}, kTimeoutMs);
        QCOMPARE(link.speed(), next);
        QVERIFY(link.linkState() == lsConfigured);
        QVERIFY(heard.gaveUp.isEmpty());
    }

    // The same in the window's search, a speed a tick, which keeps the line
    // across steps: the part heard before the tick completes no answer.
    void shouldNotTakeAReplyBegunBeforeATick_data() {
        QTest::addColumn<int>("step");
        for (int step = 0; step + 1 < kt9::kRateCount; ++step)
            QTest::addRow("cut between %d and %d baud", kt9::kSpeeds[step], kt9::kSpeeds[step + 1])
                << step;
    }
    void shouldNotTakeAReplyBegunBeforeATick() {
        QFETCH(int, step);
        const qint32 next = kt9::kSpeeds[step + 1];
        PseudoTerminal device;
        RouterLink link;
        Heard heard;
        heard.listen(link);
        QVERIFY(link.open(entryOf(device), PortSpeed::automatic()));
        for (int tick = 0; tick <= step; ++tick) {
            link.tick();
            QCOMPARE(device.receive(kGet.size(), kTimeout), kGet);
        }
        QVERIFY(device.send(kReply.left(7)));
        QTRY_COMPARE_WITH_TIMEOUT(link.session().framer().line().size(), qsizetype(7), kTimeoutMs);
        link.tick();
        QCOMPARE(device.receive(kGet.size(), kTimeout), kGet);
        QCOMPARE(portSpeedOf(link), next);
        QVERIFY(device.send(kReply.mid(7)));
        QTRY_VERIFY_WITH_TIMEOUT(link.session().framer().line().isEmpty(), kTimeoutMs);
        QVERIFY(heard.configurationsAt.isEmpty());
        QVERIFY(link.linkState() == lsSearching);
        QVERIFY(device.send(kReply));
        QTRY_COMPARE_WITH_TIMEOUT(heard.configurationsAt, QList<qint32>{next}, kTimeoutMs);
        QVERIFY(link.linkState() == lsConfigured);
    }

    // A speed the port refuses is one line of the search, which goes on;
    // the session keeps the speed the port has.
    void shouldSearchOnPastARefusedSpeed() {
        PseudoTerminal device;
        RouterLink link(timedSearch({9600, kRefusedSpeed, 19200}, 100ms));
        Heard heard;
        heard.listen(link);
        QList<qint32> refused;
        connect(&link, &RouterLink::linkEvent, this, [&](const kt9::LinkEvent& event) {
            if (const auto* failed = std::get_if<kt9::SpeedChangeFailed>(&event)) {
                refused.append(failed->baud);
                // Reported as it happens: the port still has the speed before.
                QCOMPARE(portSpeedOf(link), 9600);
            }
        });
        QVERIFY(link.open(entryOf(device), PortSpeed::automatic()));
        QTRY_COMPARE_WITH_TIMEOUT(heard.gaveUp.size(), 1, kTimeoutMs);
        QCOMPARE(refused, QList<qint32>{kRefusedSpeed});
        QCOMPARE(heard.searchedAt, (QList<qint32>{9600, kRefusedSpeed, 19200}));
        const kt9::SearchReport& report = heard.gaveUp.first();
        QCOMPARE(report.attempts.size(), 3);
        QVERIFY(!report.attempts[0].speedNotSet);
        QVERIFY(report.attempts[1].speedNotSet);
        QVERIFY(!report.attempts[2].speedNotSet);
        QCOMPARE(report.lines().size(), 3);
        // Asked at the two speeds the port took, never at the refused one.
        QCOMPARE(device.receive(2 * kGet.size(), kTimeout), kGet + kGet);
        QCOMPARE(link.speed(), 19200);
        QCOMPARE(portSpeedOf(link), 19200);
    }

    // An answer the caller could not confirm at its speed: the search goes
    // on at the next speed as if it had not come.
    void shouldSearchOnPastAnAnswerNotConfirmed() {
        PseudoTerminal device;
        RouterLink link(timedSearch({9600, 19200}, 300ms));
        Heard heard;
        heard.listen(link);
        QVERIFY(link.open(entryOf(device), PortSpeed::automatic()));
        QCOMPARE(device.receive(kGet.size(), kTimeout), kGet);
        QVERIFY(device.send(kReply));
        QTRY_COMPARE_WITH_TIMEOUT(heard.configurationsAt, QList<qint32>{9600}, kTimeoutMs);
        QVERIFY(link.linkState() == lsConfigured);
        link.searchOn();
        QVERIFY(link.linkState() == lsSearching);
        QVERIFY(!link.configuration());
        QCOMPARE(heard.searchedAt, (QList<qint32>{9600, 19200}));
        QCOMPARE(device.receive(kGet.size(), kTimeout), kGet);
        QCOMPARE(portSpeedOf(link), 19200);
        QTRY_COMPARE_WITH_TIMEOUT(heard.gaveUp.size(), 1, kTimeoutMs);
        QVERIFY(!heard.gaveUp.first().attempts.first().answered);
    }

    // A router that confirmed a new rate talks at it afterwards: the link
    // follows, and the next read is asked and heard there.
    void shouldTalkAtTheRateARouterConfirmed_data() {
        QTest::addColumn<bool>("follow");
        QTest::addColumn<QByteArray>("answer"); // the update's six record bytes
        QTest::addColumn<qint32>("talksAt");
        const QByteArray at19200 = QByteArray::fromHex("02000f000000");
        QTest::newRow("confirmed") << true << at19200 << 19200;
        QTest::newRow("the router kept its rate")
            << true << QByteArray::fromHex("01000f000000") << 9600;
        QTest::newRow("not followed when not asked to") << false << at19200 << 9600;
    }
    void shouldTalkAtTheRateARouterConfirmed() {
        QFETCH(bool, follow);
        QFETCH(QByteArray, answer);
        QFETCH(qint32, talksAt);
        PseudoTerminal device;
        SessionSettings settings;
        settings.readAnswerTime = kTimeout;
        RouterLink link(settings);
        link.setFollowRate(follow);
        openAndRead(link, device);
        if (QTest::currentTestFailed())
            return;
        kt9::ConfigRecord wanted = *link.configuration();
        wanted.rateIndex = 2;
        const kt9::RequestId save = link.ask(kt9::SaveRequest{wanted});
        QCOMPARE(device.receive(13, kTimeout), kt9::encodeSaveCommand(wanted));
        QVERIFY(device.send("KT9UPDATE" + answer + ';'));
        QTRY_VERIFY_WITH_TIMEOUT(link.hasOutcome(save), kTimeoutMs);
        QVERIFY(std::holds_alternative<kt9::SaveVerdict>(*link.takeOutcome(save)));
        QCOMPARE(link.speed(), talksAt);
        QCOMPARE(portSpeedOf(link), talksAt);
        const kt9::RequestId next = link.ask(kt9::ReadRequest{});
        QCOMPARE(device.receive(kGet.size(), kTimeout), kGet);
        QVERIFY(device.send("KT9CONFIG" + answer + ';'));
        QTRY_VERIFY_WITH_TIMEOUT(link.hasOutcome(next), kTimeoutMs);
        const std::optional<kt9::Outcome> last = link.takeOutcome(next);
        const auto* heard = std::get_if<kt9::RecordRead>(&*last);
        QVERIFY(heard);
        QCOMPARE(heard->baud, talksAt);
    }

    // An interrupt: nothing more is sent before a save; a save already sent
    // is given its answer.
    void shouldSendNothingAfterAnInterruptButHearASaveOut() {
        PseudoTerminal device;
        RouterLink link;
        openAndRead(link, device);
        if (QTest::currentTestFailed())
            return;
        kt9::ConfigRecord wanted = *link.configuration();
        wanted.rtsMask = 0x09;
        const kt9::RequestId save = link.ask(kt9::SaveRequest{wanted});
        QCOMPARE(device.receive(13, kTimeout), kt9::encodeSaveCommand(wanted));
        link.interrupt();
        QVERIFY(!link.hasOutcome(save));
        QVERIFY(device.send("KT9UPDATE" + kt9::encodeRecord(wanted) + ';'));
        QTRY_VERIFY_WITH_TIMEOUT(link.hasOutcome(save), kTimeoutMs);
        const std::optional<kt9::Outcome> saved = link.takeOutcome(save);
        const auto* verdict = std::get_if<kt9::SaveVerdict>(&*saved);
        QVERIFY(verdict);
        QCOMPARE(verdict->outcome.reported, std::optional<kt9::ConfigRecord>(wanted));
        // From here on every request ends at once, sending nothing.
        const kt9::RequestId again = link.ask(kt9::SaveRequest{wanted});
        QVERIFY(link.hasOutcome(again));
        QVERIFY(std::holds_alternative<kt9::Interrupted>(*link.takeOutcome(again)));
        QCOMPARE(device.receive(1, std::chrono::milliseconds(200)), QByteArray());
    }

    // Restart sends the reset and lets go of the port.
    void restartShouldReleaseThePort() {
        PseudoTerminal device;
        RouterLink link;
        QVERIFY(link.open(entryOf(device), PortSpeed::at(9600)));
        link.restart();
        QVERIFY(!link.isOpen());
        QCOMPARE(device.receive(10, kTimeout), QByteArray("KT9RESET;"));
        QTRY_VERIFY_WITH_TIMEOUT(device.slaveDescriptors().isEmpty(), kTimeoutMs);
    }

    // The time limit a caller sets comes from the link's one timer.
    void shouldReportTheTimeLimitOnce() {
        RouterLink link;
        int passed = 0;
        connect(&link, &RouterLink::linkEvent, this, [&](const kt9::LinkEvent& event) {
            passed += std::holds_alternative<kt9::TimeLimitPassed>(event) ? 1 : 0;
        });
        link.setTimeLimit(20ms);
        link.clearTimeLimit();
        link.setTimeLimit(40ms);
        QTRY_COMPARE_WITH_TIMEOUT(passed, 1, kTimeoutMs);
        // Another link's limit, well after: by then a second report would
        // have come.
        RouterLink clock;
        bool later = false;
        connect(&clock, &RouterLink::linkEvent, this, [&] { later = true; });
        clock.setTimeLimit(100ms);
        QTRY_VERIFY_WITH_TIMEOUT(later, kTimeoutMs);
        QCOMPARE(passed, 1);
    }
};

QTEST_GUILESS_MAIN(TestRouterLink)
#include "tst_routerlink.moc"
