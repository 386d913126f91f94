// A device that stops taking output while the window sends to it: the
// window keeps answering, says the port is stuck, lets the user disable the
// port at once, and what the device takes later arrives whole and in order.
#include "DialogCloser.h"
#include "LockFiles.h"
#include "PseudoTerminal.h"
#include "RouterLink.h"
#include "SerialLink.h"
#include "StalledOutput.h"
#include "WindowFixture.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <chrono>

using kt9::SerialLink;
using kt9::test::DialogCloser;
using kt9::test::fillUntilStalled;
using kt9::test::kBacklog;
using kt9::test::locksHeldBy;
using kt9::test::PseudoTerminal;
using kt9::test::receiveWhileRunning;
using kt9::test::WindowFixture;
using namespace std::chrono_literals;

namespace {

constexpr int kTimeoutMs = 20000;
constexpr std::chrono::milliseconds kTimeout{kTimeoutMs};
constexpr int kRepeats = 3;

const QByteArray kGet("KT9GET;");
const QByteArray kConfiguration("KT9CONFIG\x01\x00\x0f\x00\x00\x00;", 16);

enum class Sender { Save, Read, Search, AutoSweep };

// Fills a stalled port's queue to the last byte, chunks first, then single
// bytes, each until one is dropped: no command fits behind it any more.
void fillToTheLastByte(SerialLink& serial, const QSignalSpy& dropped) {
    for (const qsizetype size : {kt9::test::kChunkSize, qsizetype(1)}) {
        const qsizetype before = dropped.size();
        for (int i = 0; i < 64 * 1024 && dropped.size() == before; ++i)
            serial.write(QByteArray(size, 'x'));
    }
}
} // namespace

Q_DECLARE_METATYPE(Sender)

class StalledDeviceTest : public QObject {
    Q_OBJECT
  private slots:
    void windowAnswersWhileTheDeviceTakesNothing_data() {
        QTest::addColumn<Sender>("sender");
        QTest::newRow("Save") << Sender::Save;
        QTest::newRow("Read") << Sender::Read;
        QTest::newRow("search at a chosen speed") << Sender::Search;
        QTest::newRow("Auto sweep") << Sender::AutoSweep;
    }
    void windowAnswersWhileTheDeviceTakesNothing() {
        QFETCH(Sender, sender);
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        WindowFixture w;
        DialogCloser closer(w.dialog);
        w.fm.cbAuto->setChecked(sender == Sender::AutoSweep);
        QVERIFY(w.connectTo(pty.slavePath()));
        if (sender == Sender::Save || sender == Sender::Read) {
            // The router's configuration ends the search, and lets Save send.
            QVERIFY(pty.send(kConfiguration));
            QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, kTimeoutMs);
        }
        QSignalSpy stalled(&w.serial(), &SerialLink::outputStalled);

        const QByteArray filled = fillUntilStalled(w.serial());
        QVERIFY2(w.serial().pendingOutput() >= kBacklog, "the device never stopped reading");
        const qsizetype commandSize = sender == Sender::Save ? 13 : kGet.size();
        for (int repeat = 0; repeat < kRepeats; ++repeat) {
            switch (sender) {
            case Sender::Save:
                w.fm.btnSave->click();
                break;
            case Sender::Read:
                w.fm.btnRead->click();
                break;
            case Sender::Search:
            case Sender::AutoSweep:
                w.fm.Timer1Timer();
                break;
            }
        }
        QVERIFY(w.fm.Link->isOpen());
        // The commands returned with output still waiting: none waited for
        // the device to take it.
        QVERIFY(w.serial().pendingOutput() > 0);

        // A posted call is served long before the stall (seconds) is noticed.
        bool served = false;
        QTimer::singleShot(0, &w.fm, [&] { served = true; });
        QVERIFY(stalled.wait(kTimeoutMs));
        QVERIFY(served);
        QCOMPARE(stalled.size(), 1);
        QCOMPARE(
            w.debugLines().last(),
            QStringLiteral("Output stalled: %1 bytes pending").arg(w.serial().pendingOutput()));
        QCOMPARE(w.statusStrip(), QStringLiteral("Port is not taking output"));
        QVERIFY(w.fm.Link->isOpen());

        // The device reads again: the filling, then every command in order.
        const QByteArray received =
            receiveWhileRunning(pty, filled.size() + kRepeats * commandSize, kTimeout);
        QCOMPARE(received.size(), filled.size() + kRepeats * commandSize);
        QVERIFY(received.startsWith(filled));
        for (int repeat = 0; repeat < kRepeats; ++repeat) {
            const QByteArray command =
                received.mid(filled.size() + repeat * commandSize, commandSize);
            if (sender == Sender::Save)
                QVERIFY2(command.startsWith("KT9CMD") && command.endsWith(';'),
                         command.toHex().constData());
            else
                QCOMPARE(command, kGet);
        }
        QTRY_COMPARE_WITH_TIMEOUT(w.serial().pendingOutput(), 0, kTimeoutMs);
        QCOMPARE(closer.shown(), QStringList());
    }

    // Disable on a stuck device acts before the device takes anything: the
    // window shows the port disabled at once while the output still waits.
    void disableActsAtOnce() {
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        const qint64 self = QCoreApplication::applicationPid();
        WindowFixture w;
        DialogCloser closer(w.dialog);
        QVERIFY(w.connectTo(pty.slavePath()));
        const QByteArray filled = fillUntilStalled(w.serial());
        QVERIFY2(w.serial().pendingOutput() >= kBacklog, "the device never stopped reading");
        w.fm.btnRead->click();

        QVERIFY(w.clickPort(QStringLiteral("Disable")));
        QVERIFY(!w.fm.Link->isOpen());
        QCOMPARE(w.fm.lblPort->text(), QStringLiteral("Disabled"));
        // Still being handed its output in the background: the click did not
        // wait for the device.
        QVERIFY(!pty.slaveDescriptors().isEmpty());
        // Nothing the user sends after deselecting reaches the device.
        w.fm.btnRead->click();
        w.fm.btnSave->click();
        w.fm.Timer1Timer();

        const QByteArray expected = filled + kGet;
        const QByteArray received = receiveWhileRunning(pty, expected.size() + 1, kTimeout);
        // In order and nothing else; what the bounded close gave up on is
        // reported.
        QVERIFY(expected.startsWith(received));
        QTRY_VERIFY_WITH_TIMEOUT(pty.slaveDescriptors().isEmpty(), kTimeoutMs);
        QVERIFY(locksHeldBy(self).isEmpty());
        if (received.size() < expected.size())
            QTRY_COMPARE_WITH_TIMEOUT(closer.shown().size(), 1, kTimeoutMs);
        QCOMPARE(w.fm.lblPort->text(), QStringLiteral("Disabled"));
    }

    // A command that does not fit behind the output the device is not
    // taking is not sent, and the window says so.
    void droppedCommandIsReported() {
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        WindowFixture w;
        DialogCloser closer(w.dialog);
        QVERIFY(w.connectTo(pty.slavePath()));
        (void)fillUntilStalled(w.serial());
        QSignalSpy dropped(&w.serial(), &SerialLink::outputDropped);
        fillToTheLastByte(w.serial(), dropped);
        const qint64 full = w.serial().pendingOutput();

        w.fm.btnRead->click();
        QCOMPARE(w.serial().pendingOutput(), full);
        QCOMPARE(dropped.size(), 3);
        QCOMPARE(dropped.last().at(0).toLongLong(), kGet.size());
        QCOMPARE(w.debugLines().last(),
                 QStringLiteral("Output dropped: %1 bytes not sent").arg(kGet.size()));
        QCOMPARE(w.statusStrip(),
                 QStringLiteral("Port is not taking output: %1 bytes not sent").arg(kGet.size()));
        QVERIFY(w.fm.Link->isOpen());
    }

    // A save that did not fit is told as dropped, and never waited for: no
    // "did not answer" can follow for a save that never left.
    void droppedSaveIsNotWaitedFor() {
        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        WindowFixture w;
        DialogCloser closer(w.dialog);
        QVERIFY(w.connectTo(pty.slavePath()));
        QVERIFY(pty.send(kConfiguration));
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, kTimeoutMs);
        (void)fillUntilStalled(w.serial());
        QSignalSpy dropped(&w.serial(), &SerialLink::outputDropped);
        fillToTheLastByte(w.serial(), dropped);

        w.fm.btnSave->click();
        QCOMPARE(dropped.size(), 3);
        QCOMPARE(dropped.last().at(0).toLongLong(), kt9::kSaveCommandLength);
        QCOMPARE(w.statusStrip(), QStringLiteral("Port is not taking output: %1 bytes not sent")
                                      .arg(kt9::kSaveCommandLength));
        QCOMPARE(w.fm.Link->session().wakeTime(), std::nullopt);
    }
};

QTEST_MAIN(StalledDeviceTest)
#include "tst_stalleddevice.moc"
