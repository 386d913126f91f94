// One owner per device, under any of its names, and paths taken byte for
// byte as the system gives them.
#include "PseudoTerminal.h"
#include "SerialLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using kt9::PortProblem;
using kt9::SerialLink;
using kt9::test::PseudoTerminal;

namespace {

// The limit for a single wait, not a delay: each wait returns as soon as its event comes, so the
// length only shows when something fails.
constexpr int kEventTimeoutMs = 10000;
constexpr char kHolderProgram[] = "link_holder";
constexpr int kTraditionalPidWidth = 10;

// Expects the holder program beside the test binary. applicationDirPath() needs a running
// QCoreApplication, so this works from inside a test but not from a static initialiser.
QString holderPath() {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') +
           QLatin1String(kHolderProgram);
}

// Lock files anywhere the system keeps them that name this pty.
QStringList lockFilesFor(const QString& slavePath) {
    // Dropping the five characters of "/dev/" and turning the other slashes into underscores makes
    // "/dev/pts/3" into "LCK..pts_3".
    const QString name = QStringLiteral("LCK..") + QString(slavePath).remove(0, 5).replace(
                                                       QLatin1Char('/'), QLatin1Char('_'));
    QStringList found;
    for (const char* directory : {"/var/lock", "/run/lock", "/tmp"}) {
        // canonicalFilePath() is empty for a file that does not exist and resolves symbolic links.
        // Where /var/lock is a link to /run/lock, one lock file therefore gives the same path
        // twice and is counted once.
        const QString path =
            QFileInfo(QLatin1String(directory) + QLatin1Char('/') + name).canonicalFilePath();
        if (!path.isEmpty() && !found.contains(path)) {
            found.append(path);
        }
    }
    return found;
}

// Starts the holder on `device` and waits for its first line.
QByteArray startHolder(QProcess& holder, const QString& device) {
    // The holder keeps running after it prints "open", so the caller has to end it with
    // stopHolder(). A refused holder prints its reason and exits by itself.
    holder.start(holderPath(), {device});
    if (!holder.waitForStarted(kEventTimeoutMs)) {
        return {};
    }
    // Output may arrive in pieces, so this goes on until a whole line is there. It also ends when
    // the holder exits or stays silent for the timeout; the result is then whatever was printed,
    // possibly nothing, and the caller's comparison fails.
    while (!holder.canReadLine() && holder.waitForReadyRead(kEventTimeoutMs)) {
    }
    return holder.readLine().trimmed();
}

// The name QSerialPort gives the lock file of a device below /dev.
QString lockFileName(const QString& slavePath) {
    return QStringLiteral("LCK..") +
           QString(slavePath).remove(0, 5).replace(QLatin1Char('/'), QLatin1Char('_'));
}

// A lock file planted for a test, removed when it ends.
class PlantedLock {
  public:
    // A constructor cannot fail a test, so the outcome is kept for the test to check through
    // isWritten(). Without that check, a lock that could not be written would let a test pass with
    // no lock in place.
    PlantedLock(const QString& path, const QByteArray& content) : m_file(path) {
        m_written = m_file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    m_file.write(content) == content.size();
        // Closing pushes QFile's buffer out, so an open() right after construction reads the full
        // content.
        m_file.close();
    }
    // Removal goes by name and does no harm if the file has already been cleared away as stale.
    ~PlantedLock() { m_file.remove(); }
    PlantedLock(const PlantedLock&) = delete;
    PlantedLock& operator=(const PlantedLock&) = delete;
    [[nodiscard]] bool isWritten() const { return m_written; }
    [[nodiscard]] QString path() const { return m_file.fileName(); }

  private:
    QFile m_file;
    bool m_written = false;
};

// A live process that has nothing open but its standard streams.
void startSleeper(QProcess& sleeper) {
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("60")});
}

// Waiting after the kill reaps the process. Its pid has to be read before this call, as QProcess
// forgets it once the process has finished.
void stopSleeper(QProcess& sleeper) {
    sleeper.kill();
    sleeper.waitForFinished(kEventTimeoutMs);
}

void stopHolder(QProcess& holder) {
    // End of input makes the holder's read return 0, so it leaves its event loop and destroys its
    // link in the normal way. Killing is the fallback, as it would skip that release. For a holder
    // that has already exited these calls do nothing.
    holder.closeWriteChannel();
    if (!holder.waitForFinished(kEventTimeoutMs)) {
        holder.kill();
        holder.waitForFinished(kEventTimeoutMs);
    }
}

} // namespace

class TestDeviceOwner : public QObject {
    Q_OBJECT
  private slots:
    void secondInstanceIsRefusedUnderAnyName_data();
    void secondInstanceIsRefusedUnderAnyName();
    void plainProgramHoldingTheDeviceIsNamed_data();
    void plainProgramHoldingTheDeviceIsNamed();
    void locksThatProveNothingDoNotRefuse_data();
    void locksThatProveNothingDoNotRefuse();
    void lockOfAProcessThatCannotBeLookedAtIsNamed();
    void closingLeavesNothingBehind();
    void pathsOpenByteForByte_data();
    void pathsOpenByteForByte();
};

void TestDeviceOwner::secondInstanceIsRefusedUnderAnyName_data() {
    // True means the holder opens the symbolic link and this process asks by the pty's own path;
    // false swaps the names. "Link" in the row names is the symbolic link, not SerialLink.
    QTest::addColumn<bool>("holderUsesLink");
    QTest::newRow("held through a link, asked by /dev path") << true;
    QTest::newRow("held by /dev path, asked through a link") << false;
}

void TestDeviceOwner::secondInstanceIsRefusedUnderAnyName() {
    QFETCH(bool, holderUsesLink);
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The alias lies outside /dev and shares no part of its name with the pty, so comparing the
    // names as given could not reveal that both are one device.
    const QString alias = dir.filePath(QStringLiteral("ttyKT9"));
    QVERIFY(QFile::link(pty.slavePath(), alias));

    QProcess holder;
    QCOMPARE(startHolder(holder, holderUsesLink ? alias : pty.slavePath()), QByteArray("open"));
    const qint64 holderPid = holder.processId();
    SerialLink link;
    const bool opened = link.open(holderUsesLink ? pty.slavePath() : alias);
    // Stopped before the checks, since a failed check returns from the function at once. It also
    // frees the device for the second half; the link keeps the reason it was given.
    stopHolder(holder);

    QVERIFY(!opened);
    QVERIFY(!link.isActive());
    QCOMPARE(link.problem(), PortProblem::Busy);
    QCOMPARE(link.reason(),
             QStringLiteral("in use by %1 (pid %2)").arg(kHolderProgram).arg(holderPid));
    QVERIFY(pty.slaveDescriptors().isEmpty());

    // And the other way round: this process holds, the other is refused.
    QVERIFY2(link.open(holderUsesLink ? pty.slavePath() : alias), qPrintable(link.errorString()));
    QProcess refused;
    const QByteArray answer = startHolder(refused, holderUsesLink ? alias : pty.slavePath());
    stopHolder(refused);
    // The kernel cuts a process name to 15 characters, so the expected name is read from the
    // kernel rather than taken from the executable's path. "link_holder" has 11 and can be
    // compared as it stands above.
    QFile comm(QStringLiteral("/proc/self/comm"));
    QVERIFY(comm.open(QIODevice::ReadOnly));
    const QByteArray ownName = comm.readAll().trimmed();
    QCOMPARE(answer, "in use by " + ownName + " (pid " + QByteArray::number(::getpid()) + ")");
}

void TestDeviceOwner::plainProgramHoldingTheDeviceIsNamed_data() {
    QTest::addColumn<QString>("program");
    // Text expected right after the closing bracket of the pid; empty for a program without
    // special advice.
    QTest::addColumn<QString>("fix");
    QTest::newRow("a program") << QStringLiteral("sleep") << QString();
    // A pty has no USB ids to put in the rule.
    QTest::newRow("ModemManager, with the way to keep it off")
        << QStringLiteral("ModemManager")
        << QStringLiteral(": keep it off the port with a udev rule in /etc/udev/rules.d that sets "
                          "ENV{ID_MM_DEVICE_IGNORE}=\"1\" for the adapter, or stop ModemManager");
}

void TestDeviceOwner::plainProgramHoldingTheDeviceIsNamed() {
    QFETCH(QString, program);
    QFETCH(QString, fix);
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    // sleep under the holder's name: the kernel names a process after the
    // file it runs.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString executable = dir.filePath(program);
    QVERIFY(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), executable));
    QProcess sleeper;
    // exec replaces the shell without changing the pid, so processId() is also the pid of the
    // renamed sleep. The <> opens the device for reading and writing as its standard input. No
    // lock file is written, so only the open device itself can give this holder away.
    sleeper.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"),
                   QStringLiteral("exec '%1' 60 <>%2").arg(executable, pty.slavePath())});
    QVERIFY(sleeper.waitForStarted(kEventTimeoutMs));
    const QString expected =
        QStringLiteral("in use by %1 (pid %2)").arg(program).arg(sleeper.processId()) + fix;

    SerialLink link;
    // Until the shell has opened the device and become sleep, the link
    // may open it or name the shell; ask until the answer settles.
    QTRY_COMPARE_WITH_TIMEOUT((void(link.open(pty.slavePath())), link.reason()), expected,
                              kEventTimeoutMs);
    // An early round may have opened the device, so this checks that the refused open that came
    // last left the link closed.
    QVERIFY(!link.isActive());
    QCOMPARE(link.problem(), PortProblem::Busy);
    stopSleeper(sleeper);
}

void TestDeviceOwner::locksThatProveNothingDoNotRefuse_data() {
    QTest::addColumn<QString>("directory");
    // %1 is the pid of a live process that does not hold the device.
    QTest::addColumn<QString>("content");
    QTest::newRow("traditional lock naming a process that does not hold it")
        << QStringLiteral("/run/lock") << QStringLiteral("%1\n");
    QTest::newRow("Qt lock whose pid now runs another program")
        << QStringLiteral("/run/lock") << QStringLiteral("%1\nkt9config\n\n");
    // Pid 1 is always alive, so this row and the next cannot pass merely because the named process
    // has ended.
    QTest::newRow("planted in /tmp, naming pid 1")
        << QStringLiteral("/tmp") << QStringLiteral("1\n");
    QTest::newRow("planted in /var/tmp, naming pid 1")
        << QStringLiteral("/var/tmp") << QStringLiteral("1\nkt9config\n");
}

void TestDeviceOwner::locksThatProveNothingDoNotRefuse() {
    QFETCH(QString, directory);
    QFETCH(QString, content);
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    QProcess sleeper;
    startSleeper(sleeper);
    QVERIFY(sleeper.waitForStarted(kEventTimeoutMs));
    // Traditional locks pad the pid to ten characters.
    const QString text = content.contains(QLatin1String("%1"))
                             ? content.arg(sleeper.processId(), kTraditionalPidWidth)
                             : content;
    PlantedLock lock(directory + QLatin1Char('/') + lockFileName(pty.slavePath()), text.toUtf8());
    QVERIFY2(lock.isWritten(), qPrintable(lock.path()));

    SerialLink link;
    const bool opened = link.open(pty.slavePath());
    // The sleeper has to live until open() has returned, or the lock would name a dead process and
    // the row would test something else.
    stopSleeper(sleeper);
    QVERIFY2(opened, qPrintable(link.reason()));
    QCOMPARE(pty.slaveDescriptors().size(), 1);
    link.close();
}

void TestDeviceOwner::lockOfAProcessThatCannotBeLookedAtIsNamed() {
    if (::geteuid() != 0) {
        QSKIP("needs root, to open the device as another user who cannot look at root's "
              "processes");
    }
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    // Opened to everybody, so that a refusal comes from the lock and not from the device's
    // permissions.
    QVERIFY(QFile::setPermissions(pty.slavePath(), QFile::ReadOwner | QFile::WriteOwner |
                                                       QFile::ReadGroup | QFile::WriteGroup |
                                                       QFile::ReadOther | QFile::WriteOther));
    QProcess sleeper;
    startSleeper(sleeper);
    QVERIFY(sleeper.waitForStarted(kEventTimeoutMs));
    PlantedLock lock(QStringLiteral("/run/lock/") + lockFileName(pty.slavePath()),
                     QByteArray::number(sleeper.processId()) + '\n');
    QVERIFY2(lock.isWritten(), qPrintable(lock.path()));

    // The holder, run as nobody, can see that root's sleep lives but not
    // what it has open.
    QProcess holder;
    // startHolder() runs the holder directly, so the start is spelled out here. setpriv changes
    // the user and then becomes the holder, which leaves its input and output connected to this
    // QProcess.
    holder.setProgram(QStringLiteral("setpriv"));
    holder.setArguments({QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                         QStringLiteral("--clear-groups"), holderPath(), pty.slavePath()});
    holder.start();
    QVERIFY(holder.waitForStarted(kEventTimeoutMs));
    while (!holder.canReadLine() && holder.waitForReadyRead(kEventTimeoutMs)) {
    }
    const QByteArray answer = holder.readLine().trimmed();
    // The wording differs from "in use by": the lock's claim can be neither confirmed nor ruled
    // out, so the message names the file and the pid it gives. Where the process can be seen not
    // to hold the device, as in the test before, the same kind of lock does not refuse.
    const QByteArray expected = QStringLiteral("in use: the lock file %1 names pid %2 (sleep)")
                                    .arg(lock.path())
                                    .arg(sleeper.processId())
                                    .toUtf8();
    stopHolder(holder);
    stopSleeper(sleeper);
    QCOMPARE(answer, expected);
}

void TestDeviceOwner::closingLeavesNothingBehind() {
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString alias = dir.filePath(QStringLiteral("ttyKT9"));
    QVERIFY(QFile::link(pty.slavePath(), alias));
    SerialLink link;
    QVERIFY2(link.open(alias), qPrintable(link.errorString()));
    QCOMPARE(pty.slaveDescriptors().size(), 1);
    // The lock is named after the device, not after the link used.
    QCOMPARE(lockFilesFor(pty.slavePath()).size(), 1);

    // Nothing was written, so there is no output to finish in the background. The checks follow
    // without running the event loop: device and lock must be gone when close() returns.
    link.close();
    QVERIFY(pty.slaveDescriptors().isEmpty());
    QCOMPARE(lockFilesFor(pty.slavePath()), QStringList());
}

void TestDeviceOwner::pathsOpenByteForByte_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("trailing space") << QByteArray("router ");
    QTest::newRow("comma") << QByteArray("usb,router");
    // The byte 0xff never occurs in valid UTF-8, so this name would not survive a conversion to
    // QString and back.
    QTest::newRow("not UTF-8") << QByteArray("router\xff");
}

void TestDeviceOwner::pathsOpenByteForByte() {
    QFETCH(QByteArray, name);
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Joined as bytes and linked with ::symlink(), since QFile::link() takes a QString and could
    // not create the last row's name.
    const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
    QCOMPARE(::symlink(QFile::encodeName(pty.slavePath()).constData(), path.constData()), 0);

    SerialLink link;
    QVERIFY2(link.open(path), qPrintable(link.errorString()));
    QCOMPARE(pty.slaveDescriptors().size(), 1);
    link.write("KT9GET;");
    // Seven bytes arriving at the pty's other end prove that the odd path led to this very device,
    // not just that some open succeeded.
    QCOMPARE(pty.receive(7, std::chrono::milliseconds(kEventTimeoutMs)), QByteArray("KT9GET;"));
    link.close();
    QVERIFY(pty.slaveDescriptors().isEmpty());
    // QTemporaryDir removes by QString, which cannot name every byte.
    QCOMPARE(::unlink(path.constData()), 0);
}

// Creates the QCoreApplication that holderPath() and the link's event handling rely on, without
// needing a display.
QTEST_GUILESS_MAIN(TestDeviceOwner)
#include "tst_deviceowner.moc"
