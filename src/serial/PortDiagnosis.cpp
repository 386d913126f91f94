#include "PortDiagnosis.h"

#include <cerrno>
#include <cstring>

namespace kt9 {

namespace {

// Windows error codes (winerror.h), named here so that the mapping is the
// same pure function on every system and can be tested anywhere.
namespace win {
constexpr quint32 kFileNotFound = 2;
constexpr quint32 kPathNotFound = 3;
constexpr quint32 kAccessDenied = 5;
constexpr quint32 kBadUnit = 20;
constexpr quint32 kNotReady = 21;
constexpr quint32 kGenFailure = 31;
constexpr quint32 kSharingViolation = 32;
constexpr quint32 kNotSupported = 50;
constexpr quint32 kDeviceNotExist = 55;
constexpr quint32 kInvalidName = 123;
constexpr quint32 kBusy = 170;
constexpr quint32 kFileInvalid = 1006;
constexpr quint32 kDeviceRemoved = 1617;
constexpr quint32 kNoSuchDevice = 433;
} // namespace win

} // namespace

PortDiagnosis diagnoseOpenError(int errorNumber, const QString& group) {
    switch (errorNumber) {
    case ENOENT:
    case ENODEV:
    case ENXIO: // a node whose hardware is gone (an unplugged adapter's ttyS)
        return {PortProblem::Missing, QStringLiteral("no such device")};
    case EACCES:
    case EPERM:
        if (group.isEmpty()) {
            return {PortProblem::PermissionDenied, QStringLiteral("permission denied")};
        }
        return {PortProblem::PermissionDenied,
                QStringLiteral("permission denied: add your user to the group %1 and log in again")
                    .arg(group)};
    case EBUSY:
    case EWOULDBLOCK:
        return inUse();
    case ENOTTY:
    case EISDIR:
        return notSerial();
    default:
        return {PortProblem::Other, QString::fromLocal8Bit(std::strerror(errorNumber)).toLower()};
    }
}

PortDiagnosis diagnoseWindowsError(quint32 errorCode, const QString& systemText) {
    switch (errorCode) {
    case win::kFileNotFound:
    case win::kPathNotFound:
    case win::kInvalidName:
    case win::kBadUnit:
    case win::kDeviceNotExist:
    case win::kNotReady:
    case win::kDeviceRemoved:
    case win::kNoSuchDevice:
    case win::kFileInvalid:
        return {PortProblem::Missing, QStringLiteral("no such device")};
    case win::kAccessDenied:
    case win::kSharingViolation:
    case win::kBusy:
        return inUse();
    case win::kNotSupported:
        return notSerial();
    case win::kGenFailure:
    default:
        return {PortProblem::Other, systemText.trimmed().toLower()};
    }
}

PortDiagnosis notSerial() {
    return {PortProblem::NotSerial, QStringLiteral("not a serial port")};
}

PortDiagnosis inUse(const QString& program, qint64 pid) {
    return {PortProblem::Busy, QStringLiteral("in use by %1 (pid %2)").arg(program).arg(pid)};
}

PortDiagnosis inUse() {
    return {PortProblem::Busy, QStringLiteral("in use")};
}

} // namespace kt9
