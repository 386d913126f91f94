#include "PortDiagnosis.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt9 {

namespace {

// getgrgid_r() needs room for the group's member list too.
constexpr std::size_t kGroupBufferSize = 16 * 1024;

QString systemText(int errorNumber) {
    return QString::fromLocal8Bit(std::strerror(errorNumber)).toLower();
}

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
        return {PortProblem::Other, systemText(errorNumber)};
    }
}

QString deviceGroup(const QByteArray& path) {
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) {
        return {};
    }
    group entry{};
    group* found = nullptr;
    std::array<char, kGroupBufferSize> buffer{};
    if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return {};
    }
    return QString::fromLocal8Bit(found->gr_name);
}

PortDiagnosis diagnoseFileType(mode_t mode) {
    if (S_ISCHR(mode)) {
        return {};
    }
    return notSerial();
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
