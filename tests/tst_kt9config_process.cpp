// kt9config as a user starts it: its command line, and how it ends on the
// signals a desktop or a terminal sends.
#include "LockFiles.h"
#include "PseudoTerminal.h"
#include "WindowFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <csignal>

using kt9::test::locksHeldBy;
using kt9::test::PseudoTerminal;
using kt9::test::WindowFixture;
using namespace std::chrono_literals;

namespace {

constexpr int kTimeoutMs = 10000;

QString toolPath() {
    return qEnvironmentVariable("KT9CONFIG_PATH");
}

// True once the process has the signal blocked: from then on it is queued
// for the program to read instead of killing it.
bool signalIsBlocked(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigBlk:")) {
            const quint64 mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
            return (mask >> (signal - 1) & 1) != 0;
        }
    }
    return false;
}

} // namespace

class Kt9ConfigProcessTest : public QObject {
    Q_OBJECT
  private slots:
    void commandLine_data();
    void commandLine();
    void signalLeavesThroughTheEventLoop_data();
    void signalLeavesThroughTheEventLoop();
    void closingTheWindowReleasesThePort();
};

void Kt9ConfigProcessTest::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");

    QTest::newRow("version") << QStringList{"--version"} << 0 << "kt9config 2.2.2\n"
                             << "";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "KT9_EXTRA_PORTS"
                          << "";
    QTest::newRow("Qt's own option before ours")
        << QStringList{"-style", "fusion", "--version"} << 0 << "kt9config 2.2.2\n"
        << "";
    QTest::newRow("unknown option") << QStringList{"--speed=9600"} << 2 << ""
                                    << "Unknown option 'speed'";
    QTest::newRow("a second profile")
        << QStringList{"router.kt9.json", "/dev/ttyUSB0"} << 2 << ""
        << "unexpected argument '/dev/ttyUSB0': one profile at a time";
}

void Kt9ConfigProcessTest::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, stdoutHas);
    QFETCH(QString, stderrHas);

    QProcess tool;
    tool.start(toolPath(), arguments);
    // A window would never finish on its own.
    QVERIFY(tool.waitForFinished(kTimeoutMs));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), status);
    const QString out = QString::fromLocal8Bit(tool.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(tool.readAllStandardError());
    QVERIFY2(out.contains(stdoutHas), qPrintable(out));
    QVERIFY2(err.contains(stderrHas), qPrintable(err));
}

void Kt9ConfigProcessTest::signalLeavesThroughTheEventLoop_data() {
    QTest::addColumn<int>("signal");

    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
    QTest::newRow("SIGQUIT") << SIGQUIT;
}

void Kt9ConfigProcessTest::signalLeavesThroughTheEventLoop() {
    QFETCH(int, signal);

    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(toolPath());
    QVERIFY(tool.waitForStarted(kTimeoutMs));
    const QDeadlineTimer deadline(std::chrono::milliseconds{kTimeoutMs});
    while (!signalIsBlocked(tool.processId(), signal) && !deadline.hasExpired())
        QVERIFY(!tool.waitForFinished(1));
    QVERIFY(signalIsBlocked(tool.processId(), signal));

    const qint64 pid = tool.processId();
    QCOMPARE(::kill(static_cast<pid_t>(pid), signal), 0);
    QVERIFY(tool.waitForFinished(kTimeoutMs));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);
    QCOMPARE(locksHeldBy(pid), QStringList());
}

// What main() does once the event loop is left: the window goes, and with
// it the serial link, which lets go of the port and its lock.
void Kt9ConfigProcessTest::closingTheWindowReleasesThePort() {
    PseudoTerminal line;
    QVERIFY(line.isValid());
    const qint64 self = QCoreApplication::applicationPid();
    {
        WindowFixture w;
        QVERIFY(w.connectTo(line.slavePath()));
        QCOMPARE(locksHeldBy(self).size(), 1);
        w.fm.btnRead->click();
    }
    QCOMPARE(locksHeldBy(self), QStringList());
    QVERIFY(line.slaveDescriptors().isEmpty());
    // The request written just before the end still reached the device.
    QCOMPARE(line.receive(7, 10s), QByteArray("KT9GET;"));
}

QTEST_MAIN(Kt9ConfigProcessTest)
#include "tst_kt9config_process.moc"
