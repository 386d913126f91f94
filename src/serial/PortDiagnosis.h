#pragma once

#include "PortProblem.h"

#include <QString>

namespace kt9 {

// Why a device could not be opened, in the words shown to the user.
struct PortDiagnosis {
    PortProblem problem = PortProblem::None;
    QString reason;

    friend bool operator==(const PortDiagnosis&, const PortDiagnosis&) = default;
};

// Maps a C library error (errno) from resolving, examining or opening a
// device to a problem and its words. `deviceGroup` names the group that owns
// the device, for the advice on a denied permission; empty when unknown.
[[nodiscard]] PortDiagnosis diagnoseOpenError(int errorNumber, const QString& deviceGroup);

// Maps a Windows error (GetLastError) from opening a COM port. A COM port
// has one owner at a time, so a denied access means another program holds
// it. `systemText` is the system's own words, used for other errors.
[[nodiscard]] PortDiagnosis diagnoseWindowsError(quint32 errorCode, const QString& systemText);

[[nodiscard]] PortDiagnosis notSerial();
[[nodiscard]] PortDiagnosis inUse(const QString& program, qint64 pid);
[[nodiscard]] PortDiagnosis inUse();
// Whether the holder was seen holding the device, or is only the likely one.
enum class Certainty { Seen, Likely };
// ModemManager probes every new serial adapter for a modem and may keep it:
// names it and the one-line fix. The ids are the USB adapter's, 0 when
// unknown.
[[nodiscard]] PortDiagnosis inUseByModemManager(qint64 pid, quint16 vendorId, quint16 productId,
                                                Certainty certainty);
// A lock file names a process whose open files cannot be read: the user
// judges whether it holds the device. `program` may be empty.
[[nodiscard]] PortDiagnosis lockedBy(const QString& lockFile, qint64 pid, const QString& program);
// A lock file left behind by a process that is gone, which only `owner` (the
// file's owner) may remove: until then the port cannot be opened.
[[nodiscard]] PortDiagnosis lockLeftBehind(const QString& lockFile, qint64 pid,
                                           const QString& owner);

} // namespace kt9
