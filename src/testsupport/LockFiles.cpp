/*
 * Finds lock files in /run/lock by the pid written in them, and makes lock files for tests in a
 * directory of their choice. A pid from endedProcessId() passed to writeLockFile() gives a stale
 * lock.
 */
#include "LockFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace kt9::test {

QStringList locksHeldBy(qint64 pid) {
    QStringList held;
    const QDir folder(QStringLiteral("/run/lock"));
    for (const QString& name : folder.entryList({QStringLiteral("LCK..*")}, QDir::Files)) {
        QFile lock(folder.filePath(name));
        // The first line is the holder's pid, padded with spaces.
        if (lock.open(QIODevice::ReadOnly) && lock.readLine().trimmed().toLongLong() == pid)
            held << name;
    }
    return held;
}

qint64 endedProcessId() {
    QProcess process;
    process.start(QStringLiteral("/bin/true"), {});
    if (!process.waitForStarted())
        return 0;
    // Read before the wait, since QProcess reports 0 once the process has finished.
    const qint64 pid = process.processId();
    return process.waitForFinished() ? pid : 0;
}

QString writeLockFile(const QString& directory, const QString& device, qint64 pid) {
    QString name = device;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    // Slashes left after the prefix become underscores: /dev/serial/by-id/x gives
    // LCK..serial_by-id_x.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString path = QDir(directory).filePath(QStringLiteral("LCK..") + name);
    QFile lock(path);
    // Pid 1234 is written as six spaces, its digits and a newline.
    if (!lock.open(QIODevice::WriteOnly) ||
        lock.write(QByteArray::number(pid).rightJustified(10) + '\n') < 0)
        return {};
    return path;
}

} // namespace kt9::test
