#include "LockFiles.h"

#include <QDir>
#include <QFile>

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

} // namespace kt9::test
