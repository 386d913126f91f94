#pragma once

#include "PortProblem.h"

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace kt9 {

// Why a device could not be opened, in the words shown to the user.
struct PortDiagnosis {
    PortProblem problem = PortProblem::None;
    QString reason;

    friend bool operator==(const PortDiagnosis&, const PortDiagnosis&) = default;
};

// Maps a system error from resolving, examining or opening a device to a
// problem and its words. `deviceGroup` names the group that owns the device,
// for the advice on a denied permission; empty when it cannot be read.
[[nodiscard]] PortDiagnosis diagnoseOpenError(int errorNumber, const QString& deviceGroup);

// The group owning the file at `path`, or empty when it cannot be named.
[[nodiscard]] QString deviceGroup(const QByteArray& path);

// What an existing file is when it is not a character device that could be
// a serial port. Examined before opening: opening a FIFO would block.
[[nodiscard]] PortDiagnosis diagnoseFileType(mode_t mode);

[[nodiscard]] PortDiagnosis notSerial();
[[nodiscard]] PortDiagnosis inUse(const QString& program, qint64 pid);
[[nodiscard]] PortDiagnosis inUse();

} // namespace kt9
