#pragma once

#include <QStringList>

namespace kt9::test {

// The serial lock files (LCK..*) under /run/lock that name `pid` as their
// holder. Other tests run beside a test and take locks of their own, and
// killed runs may leave stale ones: compare only these.
[[nodiscard]] QStringList locksHeldBy(qint64 pid);

// The pid of a process that has ended, for a stale lock file; 0 when none
// could be started.
[[nodiscard]] qint64 endedProcessId();

// Writes the lock file QSerialPort takes for `device` (/dev/pts/3 gives
// LCK..pts_3) into `directory`, naming `pid` as a traditional lock does.
// Returns its path, or an empty text when it could not be written.
[[nodiscard]] QString writeLockFile(const QString& directory, const QString& device, qint64 pid);

} // namespace kt9::test
