// The window with a port open, ended by a signal as a desktop or a terminal
// ends it: the event loop is left, the port and its lock released, and a
// Save clicked just before still reaches the device.
#include "LockFiles.h"
#include "PseudoTerminal.h"
#include "QuitOnShutdown.h"
#include "ShutdownSignals.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <csignal>
#include <memory>
#include <unistd.h>

using kt9::test::locksHeldBy;
using kt9::test::PseudoTerminal;
using kt9::test::WindowFixture;
using namespace std::chrono_literals;

namespace {
// Only ends a test whose signal never arrived, so the suite cannot hang.
constexpr std::chrono::seconds kGiveUp{30};
const QByteArray kSaveTag("KT9CMD");
} // namespace

class ShutdownSignalTest : public QObject {
    Q_OBJECT
  private slots:
    void signalEndsTheWindowCleanly_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void signalEndsTheWindowCleanly() {
        QFETCH(int, signal);
        PseudoTerminal line;
        QVERIFY(line.isValid());
        const qint64 self = QCoreApplication::applicationPid();
        QVERIFY(locksHeldBy(self).isEmpty());

        kt9::ShutdownSignals shutdownSignals;
        quitOnShutdownSignals(shutdownSignals);
        auto w = std::make_unique<WindowFixture>();
        QVERIFY(w->connectTo(line.slavePath()));
        QCOMPARE(locksHeldBy(self).size(), 1);
        w->fm.show();
        // A save goes out once the router's configuration has been read.
        QVERIFY(line.send(QByteArray("KT9CONFIG\x01\x00\x0f\x00\x00\x00;", 16)));
        QTRY_COMPARE_WITH_TIMEOUT(w->fm.LinkState(), lsConfigured, 10000);
        w->fm.btnSave->click();

        QCOMPARE(::kill(::getpid(), signal), 0);
        bool gaveUp = false;
        QTimer giveUp;
        giveUp.setSingleShot(true);
        connect(&giveUp, &QTimer::timeout, [&] {
            gaveUp = true;
            QCoreApplication::quit();
        });
        giveUp.start(kGiveUp);
        QCoreApplication::exec();
        giveUp.stop();
        QVERIFY2(!gaveUp, "the signal did not end the event loop");
        w.reset(); // as main() ends

        QCOMPARE(locksHeldBy(self), QStringList());
        QVERIFY(line.slaveDescriptors().isEmpty());
        const QByteArray save = line.receive(13, 10s);
        QVERIFY2(save.startsWith(kSaveTag) && save.endsWith(';'), save.toHex().constData());
    }
};

int main(int argc, char* argv[]) {
    // As kt9config does: before any thread starts, so the signals reach the
    // signalfd and nothing else.
    if (!kt9::ShutdownSignals::block())
        return 1;
    QApplication app(argc, argv);
    ShutdownSignalTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shutdownsignal.moc"
