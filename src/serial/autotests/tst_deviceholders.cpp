// Which lock files count, judged the way QLockFile judges its own, with
// real processes and a lock folder of the test's own.
#include "DeviceHolders.h"
#include "PseudoTerminal.h"

#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using kt9::DeviceHolder;
using kt9::test::PseudoTerminal;

namespace {

constexpr int kEventTimeoutMs = 10000;

// How the lock file's pid relates to the device.
enum class LockProcess {
    Gone,        // the pid of a process that has ended
    Idle,        // a live sleep that has the device closed
    HoldsDevice, // a live sleep with the device open
};

// What each row expects.
enum class Verdict { Stale, Counts, CountsNamingTheFile };

} // namespace

Q_DECLARE_METATYPE(LockProcess)
Q_DECLARE_METATYPE(Verdict)

class TestDeviceHolders : public QObject {
    Q_OBJECT
  private slots:
    void locksAreJudged_data();
    void locksAreJudged();
};

void TestDeviceHolders::locksAreJudged_data() {
    QTest::addColumn<LockProcess>("process");
    // The lines after the pid; {host} stands for this machine's name, {boot}
    // for its boot id.
    QTest::addColumn<QString>("rest");
    QTest::addColumn<Verdict>("verdict");
    QTest::newRow("traditional, process gone") << LockProcess::Gone << QString() << Verdict::Stale;
    QTest::newRow("traditional, live process without the device")
        << LockProcess::Idle << QString() << Verdict::Stale;
    QTest::newRow("traditional, live process holding the device")
        << LockProcess::HoldsDevice << QString() << Verdict::Counts;
    QTest::newRow("Qt, the program it names, device not opened yet")
        << LockProcess::Idle << QStringLiteral("sleep\n{host}\n\n{boot}\n") << Verdict::Counts;
    QTest::newRow("Qt, pid reused by another program")
        << LockProcess::Idle << QStringLiteral("kt9config\n{host}\n\n{boot}\n") << Verdict::Stale;
    QTest::newRow("Qt, another program now holding the device")
        << LockProcess::HoldsDevice << QStringLiteral("kt9config\n{host}\n") << Verdict::Counts;
    QTest::newRow("Qt, taken before the last boot")
        << LockProcess::Idle << QStringLiteral("sleep\n{host}\n\nnot-this-boot\n")
        << Verdict::Stale;
    QTest::newRow("Qt, taken on another machine")
        << LockProcess::Gone << QStringLiteral("kt9config\nanother-host.example\n")
        << Verdict::CountsNamingTheFile;
}

void TestDeviceHolders::locksAreJudged() {
    QFETCH(LockProcess, process);
    QFETCH(QString, rest);
    QFETCH(Verdict, verdict);
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    const QByteArray slave = QFile::encodeName(pty.slavePath());
    struct stat info {};
    QCOMPARE(::stat(slave.constData(), &info), 0);

    QProcess sleeper;
    sleeper.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), process == LockProcess::HoldsDevice
                                   ? QStringLiteral("exec sleep 60 <>%1").arg(pty.slavePath())
                                   : QStringLiteral("exec sleep 60")});
    QVERIFY(sleeper.waitForStarted(kEventTimeoutMs));
    const qint64 pid = sleeper.processId();
    // Until the shell has become sleep, its name is sh's.
    QTRY_COMPARE_WITH_TIMEOUT(kt9::programName(pid), QStringLiteral("sleep"), kEventTimeoutMs);
    if (process == LockProcess::Gone) {
        sleeper.kill();
        QVERIFY(sleeper.waitForFinished(kEventTimeoutMs));
    }

    QTemporaryDir lockFolder;
    QVERIFY(lockFolder.isValid());
    const QString lockPath = lockFolder.filePath(
        QStringLiteral("LCK..") +
        QString(pty.slavePath()).mid(5).replace(QLatin1Char('/'), QLatin1Char('_')));
    QFile lock(lockPath);
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(pid) + '\n' +
               QString(rest)
                   .replace(QLatin1String("{host}"), QSysInfo::machineHostName())
                   .replace(QLatin1String("{boot}"), QString::fromLatin1(QSysInfo::bootUniqueId()))
                   .toUtf8());
    lock.close();

    const std::optional<DeviceHolder> holder =
        kt9::findDeviceHolder(slave, info.st_rdev, -1, {QFile::encodeName(lockFolder.path())});
    sleeper.kill();
    sleeper.waitForFinished(kEventTimeoutMs);

    switch (verdict) {
    case Verdict::Stale:
        QVERIFY2(!holder, qPrintable(QString::number(holder ? holder->pid : 0)));
        break;
    case Verdict::Counts:
        QVERIFY(holder);
        QCOMPARE(holder->pid, pid);
        QCOMPARE(holder->program, QStringLiteral("sleep"));
        QCOMPARE(holder->lockFile, QByteArray());
        break;
    case Verdict::CountsNamingTheFile:
        QVERIFY(holder);
        QCOMPARE(holder->pid, pid);
        QCOMPARE(holder->lockFile, QFile::encodeName(lockPath));
        break;
    }
}

QTEST_GUILESS_MAIN(TestDeviceHolders)
#include "tst_deviceholders.moc"
