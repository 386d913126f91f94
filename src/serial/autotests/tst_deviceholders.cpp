// Which lock files count, judged the way QLockFile judges its own, with
// real processes and a lock folder of the test's own.
#include "DeviceHolders.h"
#include "LockFiles.h"
#include "PortDiagnosis.h"
#include "PseudoTerminal.h"

#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using kt9::DeviceHolder;
using kt9::test::PseudoTerminal;

namespace {

constexpr int kEventTimeoutMs = 10000;
// The user "nobody", who owns nothing the test makes.
constexpr uid_t kNobody = 65534;

// Looks for the device's holder as a user who may not remove the lock: the
// test's own user in a read-only folder, or, for root, who may remove
// anything, "nobody" in a child process. The fields come back one a line.
QByteArrayList holderFoundByAnotherUser(const QByteArray& device, dev_t number,
                                        const QByteArray& lockFolder) {
    const auto lookUp = [&] {
        const std::optional<DeviceHolder> holder =
            kt9::findDeviceHolder(device, number, -1, {lockFolder});
        if (!holder)
            return QByteArrayList{};
        return QByteArrayList{QByteArray::number(holder->pid), holder->lockFile,
                              holder->leftBehind ? "left behind" : "counts",
                              holder->lockOwner.toLocal8Bit()};
    };
    if (::geteuid() != 0)
        return lookUp();
    std::array<int, 2> pipe{};
    if (::pipe(pipe.data()) != 0)
        return {"no pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(2);
        const QByteArray found = lookUp().join('\n');
        const bool written =
            ::write(pipe[1], found.constData(), size_t(found.size())) == ssize_t(found.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    QByteArray found;
    std::array<char, 512> buffer{};
    for (ssize_t got = 0; (got = ::read(pipe[0], buffer.data(), buffer.size())) > 0;)
        found.append(buffer.data(), got);
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {"child failed"};
    return found.isEmpty() ? QByteArrayList{} : found.split('\n');
}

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
    void staleLockThatCannotBeRemovedIsNamed();
};

// A lock file left by a process that is gone, which the user may not
// remove (root's, in /run/lock): Qt refuses the port while it is there, and
// the reason names the file, says its process is gone and who may remove it.
void TestDeviceHolders::staleLockThatCannotBeRemovedIsNamed() {
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    const QByteArray slave = QFile::encodeName(pty.slavePath());
    struct stat info {};
    QCOMPARE(::stat(slave.constData(), &info), 0);
    const qint64 gone = kt9::test::endedProcessId();
    QVERIFY(gone > 0);

    QTemporaryDir lockFolder;
    QVERIFY(lockFolder.isValid());
    const QString lockPath = kt9::test::writeLockFile(lockFolder.path(), pty.slavePath(), gone);
    QVERIFY(!lockPath.isEmpty());
    const QString owner = QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name);
    const QByteArray folder = QFile::encodeName(lockFolder.path());
    QCOMPARE(::chmod(folder.constData(), 0555), 0);
    const QByteArrayList found = holderFoundByAnotherUser(slave, info.st_rdev, folder);
    QCOMPARE(::chmod(folder.constData(), 0700), 0);

    QCOMPARE(found, (QByteArrayList{QByteArray::number(gone), QFile::encodeName(lockPath),
                                    "left behind", owner.toLocal8Bit()}));
    const kt9::PortDiagnosis why = kt9::lockLeftBehind(lockPath, gone, owner);
    QCOMPARE(why.problem, kt9::PortProblem::Busy);
    QCOMPARE(why.reason, QStringLiteral("locked: the lock file %1 was left behind by pid %2, which "
                                        "is gone; removing it needs its owner, %3 (sudo rm %1)")
                             .arg(lockPath)
                             .arg(gone)
                             .arg(owner));

    // The same lock where this user may remove it is Qt's to clear.
    QVERIFY(!kt9::findDeviceHolder(slave, info.st_rdev, -1, {folder}));
}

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
