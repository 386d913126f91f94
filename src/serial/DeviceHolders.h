#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace kt9 {

// A process that has a device open or holds its lock file.
struct DeviceHolder {
    qint64 pid = 0;
    QString program; // from /proc/<pid>/comm; empty when it cannot be read
};

// Looks for another owner of the character device `device` (its st_rdev),
// opened under the canonical path `canonicalPath`: a lock file in the
// system's lock directories that names a live process, then any process
// with a descriptor open on the same device, whatever name it used.
// Descriptors of this process count too (two links here must not share
// it), except `ownDescriptor`, the one the caller holds to examine it.
[[nodiscard]] std::optional<DeviceHolder> findDeviceHolder(const QByteArray& canonicalPath,
                                                           dev_t device, int ownDescriptor);

// The processes' own names, as the system keeps them.
[[nodiscard]] QString programName(qint64 pid);

} // namespace kt9
