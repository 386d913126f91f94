/*
 * Runs SerialLink on the slave end of a pseudo-terminal while the test plays the device on the
 * master end, and checks opening, speed, writing, announced input, a vanished device and the read
 * pause. Bytes sent on the master wait in the terminal driver until the event loop lets the link
 * read them; the link then emits dataAvailable, and a handler fetches them with readAll(). A test
 * that expects input or a loss must therefore run the event loop, while writes are checked on the
 * master without it. The order of steps matters in the timing tests: the read pause is set before
 * open(), and waiting input is confirmed in the driver before anything is concluded from silence.
 */
#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "TermiosSpeed.h"

#include <QFile>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>

using namespace std::chrono_literals;
using kt9::SerialLink;
using kt9::test::PseudoTerminal;

namespace {

// The same limit in two types: Qt's waiting macros and QSignalSpy take an int, the pseudo-terminal
// helper takes a duration. It is only an upper bound, as the waits end as soon as their condition
// holds.
constexpr int kEventTimeoutMs = 5000;
constexpr std::chrono::milliseconds kEventTimeout{kEventTimeoutMs};
// A read pause no test outlasts.
constexpr int kHourMs = 3600 * 1000;
// Rounds of the event loop in which a readable port is certainly read.
constexpr int kIdleRounds = 10;
constexpr char kMissingDevice[] = "/dev/kt9-no-such-port";

// Collects everything the link announces, the way the application reads.
class Receiver : public QObject {
  public:
    // The lambda keeps a reference to the link, so the link must outlive the receiver; the tests
    // declare it first for that reason. A closed link gives an empty optional, which adds nothing.
    // Create the receiver before a spy on the same signal: slots run in the order they were
    // connected, so the bytes are stored by the time the spy counts.
    explicit Receiver(SerialLink& link) {
        connect(&link, &SerialLink::dataAvailable, this, [this, &link] {
            if (const auto bytes = link.readAll()) {
                m_bytes += *bytes;
            }
        });
    }
    QByteArray bytes() const { return m_bytes; }

  private:
    QByteArray m_bytes;
};

} // namespace

class TestSerialLink : public QObject {
    Q_OBJECT
  private slots:
    void opensDevice_data();
    void opensDevice();
    void speedReachesDevice_data();
    void speedReachesDevice();
    void missingDeviceStaysClosed();
    void closedLinkIsInert();
    void writeBeforeCloseArrives_data();
    void writeBeforeCloseArrives();
    void writeReturnsOnceDriverHasBytes();
    void incomingBytesAreAnnounced();
    void announcementWaitsForEventLoop();
    void noAnnouncementAfterClose();
    void vanishedDeviceIsReleased_data();
    void vanishedDeviceIsReleased();
    void readPauseHoldsOnlySmallReads_data();
    void readPauseHoldsOnlySmallReads();
    void hangUpDuringReadPauseIsSeen();
};

void TestSerialLink::opensDevice_data() {
    QTest::addColumn<bool>("throughSymlink");
    QTest::newRow("device node") << false;
    // KT9_EXTRA_PORTS entries such as socat links live outside /dev.
    QTest::newRow("symlink outside /dev") << true;
}

void TestSerialLink::opensDevice() {
    QFETCH(bool, throughSymlink);
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString device = pty.slavePath();
    if (throughSymlink) {
        device = dir.filePath(QStringLiteral("ttyKT9"));
        QVERIFY(QFile::link(pty.slavePath(), device));
    }

    SerialLink link;
    QVERIFY2(link.open(device), qPrintable(link.errorString()));
    QVERIFY(link.isActive());
    // The name stays as it was given to open(), even through a symlink; it is not resolved to the
    // device node.
    QCOMPARE(link.deviceName(), device);
    QVERIFY(link.errorString().isEmpty());
    // One descriptor while open and none after close() shows that the link neither opens the
    // device twice nor leaves it open.
    QCOMPARE(pty.slaveDescriptors().size(), 1);

    link.close();
    QVERIFY(!link.isActive());
    QVERIFY(pty.slaveDescriptors().isEmpty());
}

// Pairs the list with its own reverse: the first row is 4800 then 115200, the third 19200 then
// 38400. With six speeds no row has the same value twice, so a change that is ignored while the
// port is open cannot pass unnoticed; an odd number would pair the middle speed with itself.
void TestSerialLink::speedReachesDevice_data() {
    QTest::addColumn<qint32>("atOpen");
    QTest::addColumn<qint32>("whileOpen");
    const QList<qint32> speeds{4800, 9600, 19200, 38400, 57600, 115200};
    for (qsizetype i = 0; i < speeds.size(); ++i) {
        const qint32 atOpen = speeds.at(i);
        const qint32 whileOpen = speeds.at(speeds.size() - 1 - i);
        QTest::addRow("%d then %d", atOpen, whileOpen) << atOpen << whileOpen;
    }
}

void TestSerialLink::speedReachesDevice() {
    QFETCH(qint32, atOpen);
    QFETCH(qint32, whileOpen);
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link;

    QVERIFY(link.setBaudRate(atOpen)); // a closed port takes any speed
    QVERIFY2(link.open(pty.slavePath()), qPrintable(link.errorString()));
    // Reads the speed from the terminal itself rather than from the link, which proves that open()
    // applied the value set while the port was closed. Terminal settings hold speed codes, hence
    // the conversion of the plain number.
    QCOMPARE(pty.slaveOutputSpeed(), kt9::test::termiosSpeed(atOpen));

    QVERIFY(link.setBaudRate(whileOpen));
    QCOMPARE(link.baudRate(), whileOpen);
    QCOMPARE(pty.slaveOutputSpeed(), kt9::test::termiosSpeed(whileOpen));
}

void TestSerialLink::missingDeviceStaysClosed() {
    SerialLink link;
    QVERIFY(!link.open(QString::fromLatin1(kMissingDevice)));
    QVERIFY(!link.isActive());
    QVERIFY2(link.errorString().contains(QLatin1String(kMissingDevice)),
             qPrintable(link.errorString()));
    QVERIFY(!link.readAll().has_value());
}

// Covers both ways of being closed, never opened and closed again, since the second has had a
// working port whose state could linger.
void TestSerialLink::closedLinkIsInert() {
    SerialLink neverOpened;
    neverOpened.write("KT9GET;");
    QVERIFY(!neverOpened.readAll().has_value());
    QVERIFY(!neverOpened.isActive());

    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link;
    QVERIFY2(link.open(pty.slavePath()), qPrintable(link.errorString()));
    link.close();
    // Neither an error nor any output may come of this. The read on the master at the end proves
    // the second part: it would return these bytes had they gone out.
    link.write("KT9GET;");
    QVERIFY(!link.isActive());
    QVERIFY(link.errorString().isEmpty());
    QVERIFY(!link.readAll().has_value());
    // With the slave closed the master reads EIO at once once drained.
    QCOMPARE(pty.receive(1, kEventTimeout), QByteArray());
}

void TestSerialLink::writeBeforeCloseArrives_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("one command") << QByteArray("KT9GET;");
    // Counts up to 250 and starts again, so byte 256 holds 5, not 0. As 251 shares no factor with
    // the usual buffer sizes, a lost or repeated block of 256 bytes shifts the pattern and shows.
    // The values include line feeds and control characters, which a terminal not in raw mode would
    // change or act on.
    QByteArray large(4096, '\0');
    for (qsizetype i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>(i % 251);
    }
    QTest::newRow("4 KiB binary") << large;
}

void TestSerialLink::writeBeforeCloseArrives() {
    QFETCH(QByteArray, payload);
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link;
    QVERIFY2(link.open(pty.slavePath()), qPrintable(link.errorString()));

    link.write(payload);
    // Follows the write with no event loop in between, so close() must not throw away what write()
    // was given.
    link.close();

    QCOMPARE(pty.receive(payload.size(), kEventTimeout), payload);
}

// No event loop runs between write() and the read on the master.
void TestSerialLink::writeReturnsOnceDriverHasBytes() {
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link;
    QVERIFY2(link.open(pty.slavePath()), qPrintable(link.errorString()));
    const QByteArray command("KT9DEFAULTS;");
    // Had write() only queued the bytes for the event loop, the read below would time out empty.
    link.write(command);
    QCOMPARE(pty.receive(command.size(), kEventTimeout), command);
}

void TestSerialLink::incomingBytesAreAnnounced() {
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link;
    QVERIFY2(link.open(pty.slavePath()), qPrintable(link.errorString()));
    Receiver receiver(link);
    QSignalSpy announced(&link, &SerialLink::dataAvailable);

    // The length is spelled out because of the zero byte: 12 characters up to the first semicolon,
    // then 0, 1 and another semicolon make 15. Without it the array would end after 12.
    const QByteArray reply("KT9VER2.2.2;\0\x01;", 15);
    QVERIFY(pty.send(reply));
    // wait() sees only signals emitted while it runs. None can be missed here, because the
    // announcement needs the event loop and that first runs inside wait().
    QVERIFY(announced.wait(kEventTimeoutMs));
    // One announcement may bring only part of the reply, so the comparison is repeated until the
    // rest has come.
    QTRY_COMPARE_WITH_TIMEOUT(receiver.bytes(), reply, kEventTimeoutMs);
}

// Input waiting while the program writes and closes is announced from the
// event loop only, and never for a port that was closed meanwhile.
void TestSerialLink::announcementWaitsForEventLoop() {
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link;
    QVERIFY2(link.open(pty.slavePath()), qPrintable(link.errorString()));
    Receiver receiver(link);
    QSignalSpy announced(&link, &SerialLink::dataAvailable);

    const QByteArray reply("FA00014250000;");
    QVERIFY(pty.send(reply));
    // Without this the bytes might still be on their way during the write, and the count of zero
    // below would prove nothing.
    QVERIFY(pty.waitForSlaveInput(kEventTimeout));
    link.write("FA;");

    QCOMPARE(announced.size(), 0);
    QVERIFY(announced.wait(kEventTimeoutMs));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.bytes(), reply, kEventTimeoutMs);
    QCOMPARE(pty.receive(3, kEventTimeout), QByteArray("FA;"));
}

void TestSerialLink::noAnnouncementAfterClose() {
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link;
    QVERIFY2(link.open(pty.slavePath()), qPrintable(link.errorString()));
    // The link keeps its QSerialPort as a child object. The test fetches it to close the link from
    // within the port's own readyRead signal.
    auto* port = link.findChild<QSerialPort*>();
    QVERIFY(port != nullptr);
    int announcedWhileClosed = 0;
    // Looks at the state at the moment of the signal: an announcement before the close is allowed,
    // one after it is not.
    connect(&link, &SerialLink::dataAvailable, &link, [&] {
        if (!link.isActive())
            ++announcedWhileClosed;
    });
    // Closed right after the port read the bytes.
    bool closedOnRead = false;
    connect(port, &QSerialPort::readyRead, &link, [&] {
        link.close();
        closedOnRead = true;
    });

    QVERIFY(pty.send("KT9VER1.07;"));
    QTRY_VERIFY_WITH_TIMEOUT(closedOnRead, kEventTimeoutMs);
    QVERIFY(!link.isActive());
    // Let every queued event run.
    QCoreApplication::processEvents();
    // An event handled in the first pass may post another one, so the queue is emptied again
    // before the count is checked.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(announcedWhileClosed, 0);
}

void TestSerialLink::vanishedDeviceIsReleased_data() {
    QTest::addColumn<bool>("duringWrite");
    QTest::newRow("while idle") << false;
    QTest::newRow("found by a write") << true;
}

void TestSerialLink::vanishedDeviceIsReleased() {
    QFETCH(bool, duringWrite);
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    const QString device = pty.slavePath();
    SerialLink link;
    QVERIFY2(link.open(device), qPrintable(link.errorString()));
    QCOMPARE(pty.slaveDescriptors().size(), 1);
    QSignalSpy lost(&link, &SerialLink::deviceLost);

    // Closing the master hangs up the slave, much as unplugging an adapter does: the link's next
    // read or write on it fails.
    pty.closeMaster();
    if (duringWrite) {
        link.write("KT9GET;");
        QVERIFY(!link.isActive());
        QCOMPARE(lost.size(), 0); // delivered from the event loop, not inside write()
    }

    QVERIFY(lost.wait(kEventTimeoutMs));
    QCOMPARE(lost.size(), 1);
    QVERIFY(!link.isActive());
    QVERIFY(pty.slaveDescriptors().isEmpty());
    QVERIFY2(link.errorString().contains(device), qPrintable(link.errorString()));
    QVERIFY(!link.readAll().has_value());

    // The failed write and the hang-up could each report the loss; another pass of the event loop
    // shows that only one report is made.
    QCoreApplication::processEvents();
    QCOMPARE(lost.size(), 1);
}

void TestSerialLink::readPauseHoldsOnlySmallReads_data() {
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<bool>("heldBack");

    // Nine letters, six value bytes and the semicolon make 16; the length is given because one
    // value is zero. Repeated 128 times this is 2048 bytes, the large read of the last row.
    const QByteArray reply = QByteArray("KT9CONFIG\x02\x01\x0a\x09\x01\x00;", 16);
    const QByteArray large = reply.repeated(128);
    QTest::newRow("no pause") << 0 << reply << false;
    // The pause is far shorter than the event timeout, so this row takes the ordinary path below:
    // the later pieces come late, but complete.
    QTest::newRow("small read held back, the rest read when the pause ends")
        << 300 << reply << true;
    QTest::newRow("small read held back, the rest waits while the pause lasts")
        << kHourMs << reply << true;
    // Were these reads held back, the next bytes would not come for an hour.
    QTest::newRow("large read, and the short one after it, not held back")
        << kHourMs << large << false;
}

// Bytes that come during a pause wait in the driver and are read when it
// ends, in order and complete; a stream that brings large reads is never
// held back.
void TestSerialLink::readPauseHoldsOnlySmallReads() {
    QFETCH(int, pauseMs);
    QFETCH(QByteArray, first);
    QFETCH(bool, heldBack);

    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link;
    link.setReadPause(std::chrono::milliseconds(pauseMs));
    QVERIFY2(link.open(pty.slavePath()), qPrintable(link.errorString()));
    Receiver receiver(link);
    QSignalSpy announced(&link, &SerialLink::dataAvailable);

    QByteArray expected;
    for (const QByteArray& piece : {first, QByteArray("KT9VER1.07;"), QByteArray("KT9VER1.08;")}) {
        QVERIFY(pty.send(piece));
        // All of it, so that the port reads it in one go.
        QVERIFY(pty.waitForSlaveInput(kEventTimeout, piece.size()));
        // For the first piece expected is still empty: that one is read at once and starts the
        // pause. The second piece is the one held back, and the row ends with it, as the third
        // would wait just the same.
        if (heldBack && pauseMs == kHourMs && !expected.isEmpty()) {
            // The bytes are waiting, and a port that reads would be told at
            // once: held back, they stay in the driver, unannounced.
            for (int round = 0; round < kIdleRounds; ++round)
                QCoreApplication::processEvents();
            QCOMPARE(announced.size(), 1);
            QCOMPARE(receiver.bytes(), expected);
            // The driver still holds the whole piece, so it was not read and quietly kept by the
            // link.
            QVERIFY(pty.waitForSlaveInput(kEventTimeout, piece.size()));
            return;
        }
        expected += piece;
        QTRY_COMPARE_WITH_TIMEOUT(receiver.bytes(), expected, kEventTimeoutMs);
    }
    // A piece is sent only after the one before it has arrived, so three pieces make exactly three
    // announcements; more would mean that a piece was read in parts.
    QCOMPARE(announced.size(), 3);
}

// The small read starts a pause of 200 ms and the master closes right after it. While the link is
// not reading it could miss the hang-up, so the loss must still be reported, at the latest within
// the event timeout, and the descriptor released.
void TestSerialLink::hangUpDuringReadPauseIsSeen() {
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link;
    link.setReadPause(200ms);
    QVERIFY2(link.open(pty.slavePath()), qPrintable(link.errorString()));
    Receiver receiver(link);
    QSignalSpy lost(&link, &SerialLink::deviceLost);

    QVERIFY(pty.send("KT9VER1.07;"));
    QTRY_COMPARE_WITH_TIMEOUT(receiver.bytes(), QByteArray("KT9VER1.07;"), kEventTimeoutMs);
    pty.closeMaster();
    QVERIFY(lost.wait(kEventTimeoutMs));
    QVERIFY(!link.isActive());
    QVERIFY(pty.slaveDescriptors().isEmpty());
}

QTEST_GUILESS_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
