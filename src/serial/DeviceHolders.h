#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace kt9 {

// A process that has a device open or holds its lock file.
struct DeviceHolder {
    qint64 pid = 0;
    QString program; // from /proc/<pid>/comm; empty when it cannot be read
    // The lock file naming the process when its open files could not be read
    // to see whether it holds the device, or when it was left behind; empty
    // when the process was seen holding the device.
    QByteArray lockFile;
    // The lock file is stale (its process is gone), but this process may not
    // remove it, so Qt refuses the device while it is there. `pid` is the
    // process it names, `lockOwner` the user who owns the file.
    bool leftBehind = false;
    QString lockOwner;
};

// The folders the system keeps device lock files in. World-writable scratch
// folders (/tmp, /var/tmp) are left out: a file planted there would let any
// user deny anyone the port.
[[nodiscard]] QList<QByteArray> systemLockDirectories();

// Looks for another owner of the character device `device` (its st_rdev),
// opened under the canonical path `canonicalPath`: any process with a
// descriptor open on the device, whatever name it used, then a lock file in
// `lockDirectories` that still counts. A lock counts when its process holds
// the device; otherwise it is stale when its process is gone or is not the
// program the file names, as QLockFile judges; a lock whose process cannot
// be looked at counts, with the file named. Descriptors of this process
// count too (two links here must not share a device), except
// `ownDescriptor`, the one the caller holds to examine it. A stale lock that
// this process may not remove counts too, as left behind: Qt, which would
// remove it, refuses the device instead.
[[nodiscard]] std::optional<DeviceHolder>
findDeviceHolder(const QByteArray& canonicalPath, dev_t device, int ownDescriptor,
                 const QList<QByteArray>& lockDirectories = systemLockDirectories());

// A running process called `program`, for a holder that hides its open
// files (another user's daemon); the lowest pid when several run.
[[nodiscard]] std::optional<qint64> runningProcess(const QString& program);

// The USB vendor and product ids of the adapter behind a character device,
// from sysfs; nullopt when it is no USB device.
struct UsbIds {
    quint16 vendorId = 0;
    quint16 productId = 0;
};
[[nodiscard]] std::optional<UsbIds> usbIdsOf(dev_t device);

// The processes' own names, as the system keeps them.
[[nodiscard]] QString programName(qint64 pid);

} // namespace kt9
