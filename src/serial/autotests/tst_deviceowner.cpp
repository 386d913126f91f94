// One owner per device, under any of its names, and paths taken byte for
// byte as the system gives them.
#include "PseudoTerminal.h"
#include "SerialLink.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using kt9::PortProblem;
using kt9::SerialLink;
using kt9::test::PseudoTerminal;

namespace {

constexpr int kEventTimeoutMs = 10000;
constexpr char kHolderProgram[] = "link_holder";

QString holderPath() {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') +
           QLatin1String(kHolderProgram);
}

// Lock files anywhere the system keeps them that name this pty.
QStringList lockFilesFor(const QString& slavePath) {
    const QString name = QStringLiteral("LCK..") + QString(slavePath).remove(0, 5).replace(
                                                       QLatin1Char('/'), QLatin1Char('_'));
    QStringList found;
    for (const char* directory : {"/var/lock", "/run/lock", "/tmp"}) {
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
    holder.start(holderPath(), {device});
    if (!holder.waitForStarted(kEventTimeoutMs)) {
        return {};
    }
    while (!holder.canReadLine() && holder.waitForReadyRead(kEventTimeoutMs)) {
    }
    return holder.readLine().trimmed();
}

void stopHolder(QProcess& holder) {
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
    void plainProgramHoldingTheDeviceIsNamed();
    void closingLeavesNothingBehind();
    void pathsOpenByteForByte_data();
    void pathsOpenByteForByte();
};

void TestDeviceOwner::secondInstanceIsRefusedUnderAnyName_data() {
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
    const QString alias = dir.filePath(QStringLiteral("ttyKT9"));
    QVERIFY(QFile::link(pty.slavePath(), alias));

    QProcess holder;
    QCOMPARE(startHolder(holder, holderUsesLink ? alias : pty.slavePath()), QByteArray("open"));
    const qint64 holderPid = holder.processId();
    SerialLink link;
    const bool opened = link.open(holderUsesLink ? pty.slavePath() : alias);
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
    QFile comm(QStringLiteral("/proc/self/comm"));
    QVERIFY(comm.open(QIODevice::ReadOnly));
    const QByteArray ownName = comm.readAll().trimmed();
    QCOMPARE(answer, "in use by " + ownName + " (pid " + QByteArray::number(::getpid()) + ")");
}

void TestDeviceOwner::plainProgramHoldingTheDeviceIsNamed() {
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    QProcess sleeper;
    sleeper.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("exec sleep 60 <>%1").arg(pty.slavePath())});
    QVERIFY(sleeper.waitForStarted(kEventTimeoutMs));
    const QString expected = QStringLiteral("in use by sleep (pid %1)").arg(sleeper.processId());

    SerialLink link;
    // Until the shell has opened the device and become sleep, the link
    // may open it or name the shell; ask until the answer settles.
    QTRY_COMPARE_WITH_TIMEOUT((void(link.open(pty.slavePath())), link.reason()), expected,
                              kEventTimeoutMs);
    QVERIFY(!link.isActive());
    QCOMPARE(link.problem(), PortProblem::Busy);
    sleeper.kill();
    sleeper.waitForFinished(kEventTimeoutMs);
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

    link.close();
    QVERIFY(pty.slaveDescriptors().isEmpty());
    QCOMPARE(lockFilesFor(pty.slavePath()), QStringList());
}

void TestDeviceOwner::pathsOpenByteForByte_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("trailing space") << QByteArray("router ");
    QTest::newRow("comma") << QByteArray("usb,router");
    QTest::newRow("not UTF-8") << QByteArray("router\xff");
}

void TestDeviceOwner::pathsOpenByteForByte() {
    QFETCH(QByteArray, name);
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
    QCOMPARE(::symlink(QFile::encodeName(pty.slavePath()).constData(), path.constData()), 0);

    SerialLink link;
    QVERIFY2(link.open(path), qPrintable(link.errorString()));
    QCOMPARE(pty.slaveDescriptors().size(), 1);
    link.write("KT9GET;");
    QCOMPARE(pty.receive(7, std::chrono::milliseconds(kEventTimeoutMs)), QByteArray("KT9GET;"));
    link.close();
    QVERIFY(pty.slaveDescriptors().isEmpty());
    // QTemporaryDir removes by QString, which cannot name every byte.
    QCOMPARE(::unlink(path.constData()), 0);
}

QTEST_GUILESS_MAIN(TestDeviceOwner)
#include "tst_deviceowner.moc"
