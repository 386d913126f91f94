#pragma once

#include <QStringList>

namespace kt9::test {

// The serial lock files (LCK..*) under /run/lock that name `pid` as their
// holder. Other tests run beside a test and take locks of their own, and
// killed runs may leave stale ones: compare only these.
[[nodiscard]] QStringList locksHeldBy(qint64 pid);

} // namespace kt9::test
