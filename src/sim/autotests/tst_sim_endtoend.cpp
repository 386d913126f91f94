// Runs the real kt9sim and talks to it through its pseudo-terminal, the way
// the configuration tool does.
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kTimeout = 10s;
// The length is given because the record holds zero bytes: without it the array would end after
// 01. The first byte is the rate index, 1 for 9600 baud.
const QByteArray kDefaultRecord("\x01\x00\x0f\x00\x00\x00", 6);

speed_t speedCode(int baud) {
    switch (baud) {
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    // A rate missing from the list silently becomes 115200, so a test that uses another rate needs
    // its own case here.
    default:
        return B115200;
    }
}

// The PC's end, opened with plain termios so that these tests depend on no
// other part of the project.
class Tty {
  public:
    // Harmless after an explicit close(), which leaves m_fd at -1.
    ~Tty() { close(); }

    bool open(const QString& path, int baud) {
        // O_NOCTTY keeps the device from becoming the test's controlling terminal. O_NONBLOCK
        // keeps open() and later reads from stalling the test; the read loops wait in poll()
        // instead, where the deadline applies.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        return m_fd >= 0 && setSpeed(baud);
    }
    bool setSpeed(int baud) {
        termios settings{};
        if (tcgetattr(m_fd, &settings) != 0)
            return false;
        // Raw mode turns off echo, line buffering and character translation. Messages end in ';'
        // and not in a newline, so a line-buffered terminal would hold them back, and record bytes
        // could be altered on the way.
        cfmakeraw(&settings);
        cfsetispeed(&settings, speedCode(baud));
        cfsetospeed(&settings, speedCode(baud));
        // TCSANOW changes the speed at once and keeps input that has already arrived.
        return tcsetattr(m_fd, TCSANOW, &settings) == 0;
    }
    void close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    bool write(const QByteArray& bytes) {
        // A partial write counts as a failure; nothing sends the rest.
        return ::write(m_fd, bytes.constData(), bytes.size()) == bytes.size();
    }
    // Reads until `done` holds for what has arrived, or the time is up.
    QByteArray readUntil(const std::function<bool(const QByteArray&)>& done) {
        QByteArray received;
        const QDeadlineTimer deadline(kTimeout);
        // The condition is tested before the first poll and sees everything received so far. Up to
        // 256 bytes are taken at a time, so the result can be longer than the condition asked for.
        // On a timeout the bytes received until then are returned, and the caller's comparison
        // fails on them.
        while (!done(received) && !deadline.hasExpired()) {
            pollfd entry{m_fd, POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(deadline.remainingTime())) <= 0)
                continue;
            char chunk[256];
            const ssize_t count = ::read(m_fd, chunk, sizeof chunk);
            if (count > 0)
                received.append(chunk, count);
        }
        return received;
    }
    // One message, terminator included; reads no further than its ';'.
    QByteArray readMessage() {
        QByteArray received;
        const QDeadlineTimer deadline(kTimeout);
        while (!received.endsWith(';') && !deadline.hasExpired()) {
            pollfd entry{m_fd, POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(deadline.remainingTime())) <= 0)
                continue;
            // Reading single bytes leaves whatever follows the ';' in the terminal for the next
            // call. A larger read could swallow the start of the next message. Record bytes cannot
            // end the loop early, as no record may contain the terminator.
            char byte = 0;
            if (::read(m_fd, &byte, 1) == 1)
                received.append(byte);
        }
        return received;
    }

  private:
    int m_fd = -1;
};

// A running kt9sim with its log on standard output.
class Sim {
  public:
    ~Sim() {
        // A failed check returns from the test at once, so the simulator may still be running
        // here. Waiting afterwards lets the process end before its QProcess is destroyed.
        m_process.kill();
        m_process.waitForFinished();
    }

    // Starts it and reads the device from the first line.
    bool start(const QStringList& arguments) {
        m_process.setProgram(qEnvironmentVariable("KT9SIM_PATH"));
        m_process.setArguments(arguments +
                               QStringList{QStringLiteral("--log"), QStringLiteral("-")});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(static_cast<int>(kTimeout.count())))
            return false;
        // Accepts whatever line comes first, which is the device path. It is then taken out of
        // m_lines, so lines() holds only what was logged after it.
        if (!waitForLine([](const QString&) { return true; }))
            return false;
        m_device = m_lines.takeFirst();
        return m_device.startsWith(QLatin1String("/dev/"));
    }

    // Waits until a log line matching `match` has appeared (now or before).
    bool waitForLine(const std::function<bool(const QString&)>& match) {
        const QDeadlineTimer deadline(kTimeout);
        for (;;) {
            // Only complete lines are taken, so chopped(1) removes the newline and never a
            // character of the text. An unfinished line stays in the process buffer until the rest
            // arrives.
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).chopped(1);
            // The search covers all lines kept so far, and a match is not removed. Waiting twice
            // for the same text therefore succeeds at once the second time, without a new line
            // having been logged.
            if (std::any_of(m_lines.cbegin(), m_lines.cend(), match))
                return true;
            // The wait also fails when the simulator exits, so a crash ends the test early instead
            // of using up the whole timeout.
            if (deadline.hasExpired() ||
                !m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                return false;
        }
    }
    bool waitForLine(const QString& line) {
        return waitForLine([&line](const QString& candidate) { return candidate == line; });
    }
    bool waitForEvent(const QString& start) {
        // Events are the log lines that start with "# "; commands are logged without that prefix.
        // Only the start is compared, so callers can leave out the end of a long line.
        return waitForLine([&start](const QString& candidate) {
            return candidate.startsWith(QLatin1String("# ") + start);
        });
    }

    [[nodiscard]] const QString& device() const { return m_device; }
    [[nodiscard]] const QStringList& lines() const { return m_lines; }
    QProcess& process() { return m_process; }

  private:
    QProcess m_process;
    QString m_device;
    QStringList m_lines;
};

} // namespace

// Each test that talks to a router starts its own simulator, so a rate or record changed by one
// test is not carried into another through a shared process.
class TestSimEndToEnd : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void replies_data();
    void replies();
    void wrongSpeedGetsNoiseUntilTheSpeedMatches();
    void serialPortSpeedIsSeen_data();
    void serialPortSpeedIsSeen();
    void commandIsLogged();
    void lateReplyAfterTheSpeedChangedIsNoise();
    void savedRateMovesTheRouterAfterItsAnswer();
    void resetIsQuietThenAnnouncesVersion();
    void announcementWaitsForTheNextOpen();
    void repliesDueWhilePortClosedAreLost();
    void linkPointsToDeviceUntilTerminated();
};

void TestSimEndToEnd::initTestCase() {
    // A failure here skips all the tests, which would otherwise each fail to start the simulator
    // with a less useful message.
    QVERIFY2(QFileInfo(qEnvironmentVariable("KT9SIM_PATH")).isExecutable(),
             "KT9SIM_PATH must name the built kt9sim");
}

void TestSimEndToEnd::replies_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("junk");
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("get, extended record") << QStringList{} << 9600 << QByteArray("KT9GET;") << 0
                                          << "KT9CONFIG" + kDefaultRecord + ';';
    QTest::newRow("get, short record") << QStringList{"--short"} << 9600 << QByteArray("KT9GET;")
                                       << 0 << "KT9CONFIG" + kDefaultRecord.left(3) + ';';
    QTest::newRow("get, three-byte record option implies short")
        << QStringList{"--record", "03 01 02"} << 9600 << QByteArray("KT9GET;") << 0
        << QByteArray("KT9CONFIG\x03\x01\x02;");
    // The explicit length covers the zero bytes: 9 for KT9CONFIG, 6 for the record and 1 for the
    // terminator make 16. Rate index 5 stands for 115200.
    QTest::newRow("get at 115200 baud reports that rate")
        << QStringList{"--baud", "115200"} << 115200 << QByteArray("KT9GET;") << 0
        << QByteArray("KT9CONFIG\x05\x00\x0f\x00\x00\x00;", 16);
    // Only the first byte changes, from 05 to 02, the index of 19200; the other five come back as
    // given.
    QTest::newRow("baud replaces the record option's rate")
        << QStringList{"--record", "050a0b0c0100", "--baud", "19200"} << 19200
        << QByteArray("KT9GET;") << 0 << QByteArray("KT9CONFIG\x02\x0a\x0b\x0c\x01\x00;", 16);
    QTest::newRow("get with junk in front")
        << QStringList{"--junk", "7"} << 9600 << QByteArray("KT9GET;") << 7
        << "KT9CONFIG" + kDefaultRecord + ';';
    // The record's rate byte is 05, yet the port is opened at 9600: without --baud the record does
    // not decide the speed the router starts at.
    QTest::newRow("defaults of the record option")
        << QStringList{"--record", "050a0b0c0100"} << 9600 << QByteArray("KT9DEFAULTS;") << 0
        << QByteArray("KT9UPDATE\x05\x0a\x0b\x0c\x01\x00;", 16);
    QTest::newRow("radio poll") << QStringList{} << 9600 << QByteArray("FA;") << 0
                                << QByteArray("FA00;");
}

void TestSimEndToEnd::replies() {
    QFETCH(QStringList, arguments);
    QFETCH(int, baud);
    QFETCH(QByteArray, command);
    QFETCH(int, junk);
    QFETCH(QByteArray, reply);

    Sim sim;
    QVERIFY(sim.start(arguments));
    Tty tty;
    QVERIFY(tty.open(sim.device(), baud));
    QVERIFY(tty.write(command));
    const QByteArray received = tty.readMessage();
    // The size is checked first because sliced() requires at least `junk` bytes. It also catches a
    // ';' among the junk, which would end readMessage() too soon.
    QCOMPARE(received.size(), junk + reply.size());
    QCOMPARE(received.sliced(junk), reply);
}

void TestSimEndToEnd::wrongSpeedGetsNoiseUntilTheSpeedMatches() {
    Sim sim;
    QVERIFY(sim.start({"--baud", "19200"}));
    Tty tty;
    QVERIFY(tty.open(sim.device(), 9600));

    const QByteArray get("KT9GET;");
    QVERIFY(tty.write(get));
    // Noise has no terminator to stop at, so the read goes by length. One byte comes back for each
    // byte sent: 7 for "KT9GET;".
    const QByteArray noise =
        tty.readUntil([&get](const QByteArray& bytes) { return bytes.size() >= get.size(); });
    QCOMPARE(noise.size(), get.size());
    QVERIFY(!noise.contains(';'));
    QVERIFY(sim.waitForEvent(QStringLiteral("7 bytes at 9600 baud")));

    QVERIFY(tty.setSpeed(19200));
    QVERIFY(tty.write(get));
    QCOMPARE(tty.readMessage(), QByteArray("KT9CONFIG\x02\x00\x0f\x00\x00\x00;", 16));
    // The log arrives separately from the reply, so the line must be waited for before the lines
    // are counted. Two requests were sent, and only the one at 19200 may appear.
    QVERIFY(sim.waitForLine(QStringLiteral("KT9GET;")));
    // The garbled request was never taken for a command.
    QCOMPARE(sim.lines().count(QStringLiteral("KT9GET;")), 1);
}

// The configuration tool opens the port with QSerialPort; the speed it sets
// must reach the simulator as well as plain termios does.
void TestSimEndToEnd::serialPortSpeedIsSeen_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<bool>("understood");

    QTest::newRow("listening speed") << 57600 << true;
    QTest::newRow("other speed") << 4800 << false;
}

void TestSimEndToEnd::serialPortSpeedIsSeen() {
    QFETCH(int, baud);
    QFETCH(bool, understood);

    Sim sim;
    QVERIFY(sim.start({"--baud", "57600"}));
    QSerialPort port(sim.device());
    port.setBaudRate(baud);
    QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));

    const QByteArray get("KT9GET;");
    const QByteArray config("KT9CONFIG\x04\x00\x0f\x00\x00\x00;", 16);
    // At 57600 the full reply of 9 + 6 + 1 = 16 bytes is due; at 4800 only 7 bytes of noise, one
    // for each byte of the request. Waiting for 16 in both cases would run into the timeout.
    const qsizetype expected = understood ? config.size() : get.size();
    port.write(get);
    QVERIFY(port.waitForBytesWritten(static_cast<int>(kTimeout.count())));
    QByteArray received;
    const QDeadlineTimer deadline(kTimeout);
    // The reply may arrive in pieces, so one successful wait is not enough.
    while (received.size() < expected && !deadline.hasExpired()) {
        if (port.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            received += port.readAll();
    }
    if (understood) {
        QCOMPARE(received, config);
    } else {
        QCOMPARE(received.size(), get.size());
        QVERIFY(!received.contains(';'));
    }
}

// The pty carries the speed the PC's side is set to when the reply is
// written, not when the request was heard.
void TestSimEndToEnd::lateReplyAfterTheSpeedChangedIsNoise() {
    Sim sim;
    // Long enough that the test has moved on well before the reply is due.
    QVERIFY(sim.start({"--delay", "3000"}));
    Tty tty;
    QVERIFY(tty.open(sim.device(), 9600));
    QVERIFY(tty.write("KT9GET;"));
    // The request must have been read at 9600 before the speed changes. Otherwise the request
    // itself could be heard as noise, and no reply would ever be due.
    QVERIFY(sim.waitForLine(QStringLiteral("KT9GET;")));
    QVERIFY(tty.setSpeed(19200));

    // 9 + 6 + 1 = 16, the count that the log line below also names.
    const qsizetype replySize = QByteArray("KT9CONFIG").size() + kDefaultRecord.size() + 1;
    const QByteArray noise =
        tty.readUntil([replySize](const QByteArray& bytes) { return bytes.size() >= replySize; });
    QCOMPARE(noise.size(), replySize);
    QVERIFY(!noise.contains(';'));
    QVERIFY(sim.waitForEvent(QStringLiteral("16 bytes sent at 9600 baud reach a port at 19200 "
                                            "baud: noise")));
}

void TestSimEndToEnd::savedRateMovesTheRouterAfterItsAnswer() {
    Sim sim;
    QVERIFY(sim.start({}));
    Tty tty;
    QVERIFY(tty.open(sim.device(), 9600));

    // The answer still comes at the old speed.
    const QByteArray to19200("\x02\x00\x0f\x00\x00\x00", 6);
    QVERIFY(tty.write("KT9CMD" + to19200 + ';'));
    QCOMPARE(tty.readMessage(), "KT9UPDATE" + to19200 + ';');
    // Without this wait the next request could still reach the router at 9600 and get a proper
    // answer instead of noise.
    QVERIFY(sim.waitForEvent(QStringLiteral("now talking at 19200 baud")));

    const QByteArray get("KT9GET;");
    QVERIFY(tty.write(get));
    // The router now listens at 19200 while this side is still at 9600, so the same request that
    // would have worked before the change comes back garbled.
    const QByteArray noise =
        tty.readUntil([&get](const QByteArray& bytes) { return bytes.size() >= get.size(); });
    QVERIFY(!noise.contains(';'));

    QVERIFY(tty.setSpeed(19200));
    QVERIFY(tty.write(get));
    QCOMPARE(tty.readMessage(), "KT9CONFIG" + to19200 + ';');

    // Defaults bring back the start rate, again after the answer.
    QVERIFY(tty.write("KT9DEFAULTS;"));
    QCOMPARE(tty.readMessage(), "KT9UPDATE" + kDefaultRecord + ';');
    // The answer comes before the router changes its rate, so having read it does not prove that
    // the change is done.
    QVERIFY(sim.waitForEvent(QStringLiteral("now talking at 9600 baud")));
    QVERIFY(tty.setSpeed(9600));
    QVERIFY(tty.write(get));
    QCOMPARE(tty.readMessage(), "KT9CONFIG" + kDefaultRecord + ';');
}

void TestSimEndToEnd::commandIsLogged() {
    Sim sim;
    QVERIFY(sim.start({}));
    Tty tty;
    QVERIFY(tty.open(sim.device(), 9600));
    // The zero bytes need an explicit length here too: 6 for KT9CMD, 6 for the record and 1 for
    // the terminator make 13.
    QVERIFY(tty.write(QByteArray("KT9CMD\x01\x00\x00\x00\x00\x00;", 13)));
    QCOMPARE(tty.readMessage(), QByteArray("KT9UPDATE\x01\x00\x00\x00\x00\x00;", 16));
    // The log shows unprintable bytes as escapes. The doubled backslashes stand for the literal
    // text \x01, not for a byte of value 1.
    QVERIFY(sim.waitForLine(QStringLiteral("KT9CMD\\x01\\x00\\x00\\x00\\x00\\x00;")));
}

void TestSimEndToEnd::resetIsQuietThenAnnouncesVersion() {
    Sim sim;
    QVERIFY(sim.start({"--restart-ms", "300", "--firmware", "3.14"}));
    Tty tty;
    QVERIFY(tty.open(sim.device(), 9600));
    // The request right behind the reset reaches a restarting router.
    QVERIFY(tty.write("KT9RESET;KT9GET;"));
    // Had the request sent during the restart been answered, KT9CONFIG would be read here instead
    // of the version.
    QCOMPARE(tty.readMessage(), QByteArray("KT9VER3.14;"));
    QVERIFY(tty.write("KT9GET;"));
    QCOMPARE(tty.readMessage(), "KT9CONFIG" + kDefaultRecord + ';');
}

void TestSimEndToEnd::announcementWaitsForTheNextOpen() {
    Sim sim;
    // Long enough that the port is closed well before the restart ends.
    QVERIFY(sim.start({"--restart-ms", "300", "--firmware", "2.71"}));
    Tty tty;
    QVERIFY(tty.open(sim.device(), 9600));
    QVERIFY(tty.write("KT9RESET;"));
    tty.close();
    // Opening the port before the restart has ended would test an announcement to an open port,
    // not one held back for the next open.
    QVERIFY(sim.waitForEvent(QStringLiteral("restarted; the version is announced")));

    // Whoever opens the port first after the restart hears the router come up.
    QVERIFY(tty.open(sim.device(), 9600));
    QCOMPARE(tty.readMessage(), QByteArray("KT9VER2.71;"));
    QVERIFY(tty.write("KT9GET;"));
    QCOMPARE(tty.readMessage(), "KT9CONFIG" + kDefaultRecord + ';');
}

void TestSimEndToEnd::repliesDueWhilePortClosedAreLost() {
    Sim sim;
    QVERIFY(sim.start({"--delay", "300"}));
    Tty tty;
    QVERIFY(tty.open(sim.device(), 9600));
    QVERIFY(tty.write("KT9GET;"));
    tty.close();
    // 9 + 6 + 1 = 16 bytes, the whole reply, must be reported as lost.
    const int lost = static_cast<int>(("KT9CONFIG" + kDefaultRecord + ';').size());
    QVERIFY(
        sim.waitForEvent(QStringLiteral("port closed on the PC side: %1 bytes lost").arg(lost)));

    // Reopened, the port holds no stale reply and the router answers.
    QVERIFY(tty.open(sim.device(), 9600));
    QVERIFY(tty.write("FA;"));
    // A reply kept from before the close would be read first and show up here as KT9CONFIG.
    QCOMPARE(tty.readMessage(), QByteArray("FA00;"));
}

void TestSimEndToEnd::linkPointsToDeviceUntilTerminated() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("kt9"));
    // A stale link from an earlier run is replaced.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), link));

    Sim sim;
    QVERIFY(sim.start({"--link", link}));
    // The link was left dangling on purpose, so a match shows that it was replaced and not merely
    // kept.
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.device());

    Tty tty;
    QVERIFY(tty.open(link, 9600));
    QVERIFY(tty.write("KT9GET;"));
    QCOMPARE(tty.readMessage(), "KT9CONFIG" + kDefaultRecord + ';');
    tty.close();

    // terminate() sends SIGTERM, which the simulator can catch. kill() would give it no chance to
    // remove the link.
    sim.process().terminate();
    QVERIFY(sim.process().waitForFinished(static_cast<int>(kTimeout.count())));
    // A normal exit with code 0 shows that the signal was handled; an unhandled one would count as
    // a crash.
    QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.process().exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
}

QTEST_GUILESS_MAIN(TestSimEndToEnd)
#include "tst_sim_endtoend.moc"
