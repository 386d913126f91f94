/*
 * Turns the ways a serial port can fail to open into a PortProblem, which code can branch on, and
 * a short reason for the user. Two functions translate raw system error codes; the others build
 * the answer for a cause the caller has already established, and the translators reuse the plain
 * ones for busy and non-serial devices. Nothing here touches a device or keeps state. No function
 * returns PortProblem::None, so call them only once something has failed. Reasons start in lower
 * case because SerialLink::fail appends them after "Cannot open serial port ...: ".
 */
#include "PortDiagnosis.h"

#include <cerrno>
#include <cstring>

namespace kt9 {

namespace {

// USB ids as lsusb and udev write them: four lower-case hex digits.
constexpr int kHexBase = 16;
constexpr int kUsbIdDigits = 4;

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
        // Without a group name the advice would have a hole in it, so only the bare refusal is
        // given.
        if (group.isEmpty()) {
            return {PortProblem::PermissionDenied, QStringLiteral("permission denied")};
        }
        // Logging in again matters: a running session keeps the groups it started with.
        return {PortProblem::PermissionDenied,
                QStringLiteral("permission denied: add your user to the group %1 and log in again")
                    .arg(group)};
    case EBUSY:
    // A non-blocking flock() reports a lock held elsewhere with this code.
    case EWOULDBLOCK:
        return inUse();
    case ENOTTY:
    case EISDIR:
        return notSerial();
    default:
        // The C library's text starts with a capital; ENOMEM, for example, becomes "cannot
        // allocate memory". An errorNumber of 0 would also land here, as a problem.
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
        // System messages usually end in a line break, which trimmed() removes before the text
        // joins a longer sentence.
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

PortDiagnosis inUseByModemManager(qint64 pid, quint16 vendorId, quint16 productId,
                                  Certainty certainty) {
    // Certainty changes only the wording; the problem is Busy either way. The pid is filled in
    // here, so the %1 and %2 of the rule below are numbered separately.
    const QString holder =
        (certainty == Certainty::Seen ? QStringLiteral("in use by ModemManager (pid %1): ")
                                      : QStringLiteral("in use, likely by ModemManager (pid %1): "))
            .arg(pid);
    // One unknown id is enough to choose the general advice, since a rule containing 0000 would
    // not match the adapter.
    if (vendorId == 0 || productId == 0) {
        return {PortProblem::Busy,
                holder +
                    QStringLiteral("keep it off the port with a udev rule in "
                                   "/etc/udev/rules.d that sets ENV{ID_MM_DEVICE_IGNORE}=\"1\" "
                                   "for the adapter, or stop ModemManager")};
    }
    // udev compares these attributes as text, so leading zeros count: 1027 is 403 in hex and must
    // be written "0403".
    return {PortProblem::Busy,
            holder + QStringLiteral("keep it off the port with the udev rule "
                                    "ATTRS{idVendor}==\"%1\", ATTRS{idProduct}==\"%2\", "
                                    "ENV{ID_MM_DEVICE_IGNORE}=\"1\" in /etc/udev/rules.d, or stop "
                                    "ModemManager")
                         .arg(vendorId, kUsbIdDigits, kHexBase, QLatin1Char('0'))
                         .arg(productId, kUsbIdDigits, kHexBase, QLatin1Char('0'))};
}

PortDiagnosis lockedBy(const QString& lockFile, qint64 pid, const QString& program) {
    const QString process = program.isEmpty() ? QStringLiteral("pid %1").arg(pid)
                                              : QStringLiteral("pid %1 (%2)").arg(pid).arg(program);
    // The two-argument arg() substitutes in one pass, so a percent sign in the file name is not
    // taken for a marker.
    return {PortProblem::Busy,
            QStringLiteral("in use: the lock file %1 names %2").arg(lockFile, process)};
}

PortDiagnosis lockLeftBehind(const QString& lockFile, qint64 pid, const QString& owner) {
    // Busy although the process is gone, because the file still blocks opening. The first arg()
    // fills both places where %1 stands, so the suggested command names the same file.
    return {PortProblem::Busy,
            QStringLiteral("locked: the lock file %1 was left behind by pid %2, which is gone; "
                           "removing it needs its owner, %3 (sudo rm %1)")
                .arg(lockFile)
                .arg(pid)
                .arg(owner)};
}

} // namespace kt9
