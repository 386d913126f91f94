// Output to a device that stops reading: nothing waits on it, and what it
// takes later arrives whole and in order.
#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "StalledOutput.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>
#include <thread>

using namespace std::chrono_literals;
using kt9::PortProblem;
using kt9::SerialLink;
using kt9::test::fillUntilStalled;
using kt9::test::kBacklog;
using kt9::test::kMaxChunks;
using kt9::test::numberedChunk;
using kt9::test::PseudoTerminal;
using kt9::test::receiveWhileRunning;

namespace {

// Has to outlast the link's own delays: it reports a stall, and a close that failed, only after
// some time has passed.
constexpr int kEventTimeoutMs = 10000;
constexpr std::chrono::milliseconds kEventTimeout{kEventTimeoutMs};

} // namespace

// The tests first fill the link with fillUntilStalled() until the device side takes no more. It
// returns the exact bytes written, which the test extends with its own commands and compares with
// what the master receives.
class TestSerialOutput : public QObject {
    Q_OBJECT
  private slots:
    void writesNeverWaitForTheDevice();
    void closeReturnsAtOnceAndOutputFollows();
    void closeFailsWhenTheDeviceNeverReads();
    void reopeningEndsTheEarlierClose();
    void queueIsBounded();
    void blockingFlushAndDestructionSendPendingOutput_data();
    void blockingFlushAndDestructionSendPendingOutput();
};

void TestSerialOutput::writesNeverWaitForTheDevice() {
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link;
    QVERIFY2(link.open(pty.slavePath()), qPrintable(link.errorString()));
    QSignalSpy stalled(&link, &SerialLink::outputStalled);

    QByteArray written = fillUntilStalled(link);
    // Checks the starting point: if the output had all been taken, the rest of the test would pass
    // without any stall.
    QVERIFY2(link.pendingOutput() >= kBacklog, "the device never stopped taking output");
    const QByteArray command("KT9GET;");
    link.write(command);
    written += command;
    QVERIFY(link.isActive());

    // The event loop runs while output waits: a posted call is served
    // before the stall (which takes seconds) is reported.
    bool posted = false;
    QTimer::singleShot(0, &link, [&] { posted = true; });
    QVERIFY(stalled.wait(kEventTimeoutMs));
    QVERIFY(posted);
    QCOMPARE(stalled.size(), 1);
    // The signal carries the number of waiting bytes, which still matches because nobody has read
    // from the master since.
    QCOMPARE(stalled.first().first().toLongLong(), link.pendingOutput());

    // The device reads again: everything arrives, in order.
    QCOMPARE(receiveWhileRunning(pty, written.size(), kEventTimeout), written);
    QCOMPARE(link.pendingOutput(), 0);
    // The stall was reported once, and draining the queue does not report it again.
    QCOMPARE(stalled.size(), 1);
}

void TestSerialOutput::closeReturnsAtOnceAndOutputFollows() {
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link;
    QVERIFY2(link.open(pty.slavePath()), qPrintable(link.errorString()));
    QSignalSpy closeFailed(&link, &SerialLink::closeFailed);
    QSignalSpy announced(&link, &SerialLink::dataAvailable);

    QByteArray written = fillUntilStalled(link);
    const QByteArray reset("KT9RESET;");
    link.write(reset);
    written += reset;
    // Input that comes just before the close: the spy on dataAvailable must still be empty at the
    // end, although the event loop runs while the output drains.
    QVERIFY(pty.send("KT9VER1.07;"));
    link.close();
    QVERIFY(!link.isActive());
    QVERIFY(!link.readAll().has_value());
    link.write("KT9GET;"); // after the close: must never reach the device

    // Asks for seven bytes more than are due, the length of "KT9GET;", so that the late command
    // would show up in the result if it had been sent. The event loop runs during the read, since
    // close() returned with output still waiting.
    QCOMPARE(receiveWhileRunning(pty, written.size() + 7, kEventTimeout), written);
    // The link already counts as closed, but the descriptor stays open until the last output is
    // gone; only then is the device free.
    QTRY_VERIFY_WITH_TIMEOUT(pty.slaveDescriptors().isEmpty(), kEventTimeoutMs);
    QCOMPARE(pty.receive(1, kEventTimeout), QByteArray());
    QCOMPARE(closeFailed.size(), 0);
    QCOMPARE(announced.size(), 0);
}

void TestSerialOutput::closeFailsWhenTheDeviceNeverReads() {
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link;
    QVERIFY2(link.open(pty.slavePath()), qPrintable(link.errorString()));
    QSignalSpy closeFailed(&link, &SerialLink::closeFailed);

    (void)fillUntilStalled(link);
    // Taken before the close, as the upper limit for the number of lost bytes reported later.
    const qint64 pending = link.pendingOutput();
    QVERIFY(pending >= kBacklog);
    link.close();
    QVERIFY(!link.isActive());
    QCOMPARE(closeFailed.size(), 0); // reported once the bound has passed

    QVERIFY(closeFailed.wait(kEventTimeoutMs));
    QCOMPARE(closeFailed.size(), 1);
    QCOMPARE(closeFailed.first().at(0).toString(), pty.slavePath());
    // A busy kernel may still move some bytes on from the pty's buffers.
    const QString reason = closeFailed.first().at(1).toString();
    // Catches the byte count from the message, so that it can be checked as a range, above 0 and
    // at most the amount pending before the close, rather than as a fixed number.
    const QRegularExpressionMatch words =
        QRegularExpression(QStringLiteral("^the device did not take (\\d+) bytes of output$"))
            .match(reason);
    QVERIFY2(words.hasMatch(), qPrintable(reason));
    QVERIFY(words.captured(1).toLongLong() > 0);
    QVERIFY(words.captured(1).toLongLong() <= pending);
    // The failure can be read from the link afterwards as well, in the same words as the signal
    // gave.
    QCOMPARE(link.problem(), PortProblem::OutputNotTaken);
    QCOMPARE(link.reason(), reason);
    QVERIFY(pty.slaveDescriptors().isEmpty());
}

// The same device under another name, opened while its earlier close still
// waits for the device: the earlier output is dropped and said so, and the
// new open owns the device.
void TestSerialOutput::reopeningEndsTheEarlierClose() {
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString alias = dir.filePath(QStringLiteral("router"));
    QVERIFY(QFile::link(pty.slavePath(), alias));
    SerialLink link;
    QVERIFY2(link.open(pty.slavePath()), qPrintable(link.errorString()));
    QSignalSpy closeFailed(&link, &SerialLink::closeFailed);

    (void)fillUntilStalled(link);
    const qint64 pending = link.pendingOutput();
    link.close();
    QVERIFY2(link.open(alias), qPrintable(link.errorString()));
    // Only the new descriptor is left: the one from the earlier close is given up by the time
    // open() returns.
    QCOMPARE(pty.slaveDescriptors().size(), 1);

    QVERIFY(closeFailed.wait(kEventTimeoutMs));
    // The failure names the path of the earlier open, not the alias, which tells a listener that
    // the new connection is not meant.
    QCOMPARE(closeFailed.first().at(0).toString(), pty.slavePath());
    const QString dropped = closeFailed.first().at(1).toString();
    QVERIFY2(dropped.startsWith(QLatin1String("the device did not take ")), qPrintable(dropped));
    // Split at spaces, "the device did not take N bytes" has the number as word 5, counting from
    // 0.
    QVERIFY(dropped.section(QLatin1Char(' '), 5, 5).toLongLong() <= pending);
    QVERIFY(link.isActive());
}

void TestSerialOutput::queueIsBounded() {
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link;
    QVERIFY2(link.open(pty.slavePath()), qPrintable(link.errorString()));

    (void)fillUntilStalled(link);
    // Created after the filling, so it counts only what the loop below causes to be dropped.
    QSignalSpy dropped(&link, &SerialLink::outputDropped);
    // No queue has a length of -1, so the loop runs at least once. It ends when a write leaves the
    // length unchanged, which is the write that was dropped; kMaxChunks ends it if the queue had
    // no limit.
    qint64 before = -1;
    for (int i = 0; i < kMaxChunks && link.pendingOutput() != before; ++i) {
        before = link.pendingOutput();
        link.write(numberedChunk(i));
    }
    QCOMPARE(link.pendingOutput(), before);
    QVERIFY(link.pendingOutput() <= 64 * 1024);
    QVERIFY(link.isActive());
    // The write that did not fit is dropped whole, and said so, once.
    QCOMPARE(dropped.size(), 1);
    // The signal gives the size of the whole chunk, not just of the part that was too much.
    QCOMPARE(dropped.at(0).at(0).toLongLong(), kt9::test::kChunkSize);
}

void TestSerialOutput::blockingFlushAndDestructionSendPendingOutput_data() {
    QTest::addColumn<bool>("destroy");
    QTest::newRow("flushPendingOutput") << false;
    QTest::newRow("destructor") << true;
}

// The device reads from another thread while this one blocks.
void TestSerialOutput::blockingFlushAndDestructionSendPendingOutput() {
    QFETCH(bool, destroy);
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    // Held by pointer so that one row can destroy the link at a chosen moment and still look at
    // the terminal afterwards.
    auto link = std::make_unique<SerialLink>();
    QVERIFY2(link->open(pty.slavePath()), qPrintable(link->errorString()));

    const QByteArray written = fillUntilStalled(*link) + QByteArray("KT9RESET;");
    link->write("KT9RESET;");
    // With nothing pending, the flush and the destructor would have no output to send and the test
    // would show nothing.
    QVERIFY(link->pendingOutput() > 0);
    QByteArray received;
    // Both calls below block this thread, so the reading has to happen on another one or the
    // output could not drain. The buffer belongs to that thread until join(); only then may it be
    // compared.
    std::thread device([&] { received = pty.receive(written.size(), kEventTimeout); });
    if (destroy) {
        link.reset();
    } else {
        QVERIFY(link->flushPendingOutput(kEventTimeout));
        QCOMPARE(link->pendingOutput(), 0);
    }
    device.join();
    QCOMPARE(received, written);
    // In the other row the link is still open and rightly holds its descriptor.
    if (destroy) {
        QVERIFY(pty.slaveDescriptors().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestSerialOutput)
#include "tst_serialoutput.moc"
