#include "DeviceHolders.h"

#include <QDir>
#include <QFile>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt9 {

namespace {

// Where UUCP-style lock files live; QSerialPort writes its own into the
// first writable one of these.
constexpr std::array kLockDirectories{"/var/lock",       "/run/lock", "/var/spool/locks",
                                      "/var/spool/uucp", "/tmp",      "/var/tmp"};
constexpr char kLockPrefix[] = "LCK..";
constexpr char kDevPrefix[] = "/dev/";
constexpr char kProc[] = "/proc";
// A lock file holds a pid in text and perhaps a program and host name.
constexpr qint64 kLockFileReadLimit = 256;

bool isAlive(qint64 pid) {
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

// The names lock files use for a device: QSerialPort's (the path below
// /dev with '/' as '_') and the traditional one (the last component).
QList<QByteArray> lockFileNames(const QByteArray& canonicalPath) {
    QByteArray qtName = canonicalPath;
    if (qtName.startsWith(kDevPrefix)) {
        qtName.remove(0, qsizetype(sizeof kDevPrefix) - 1);
    }
    qtName.replace('/', '_');
    const QByteArray baseName = canonicalPath.mid(canonicalPath.lastIndexOf('/') + 1);
    QList<QByteArray> names{kLockPrefix + qtName};
    if (baseName != qtName) {
        names.append(kLockPrefix + baseName);
    }
    return names;
}

std::optional<qint64> lockFileOwner(const QByteArray& path) {
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray firstLine = file.read(kLockFileReadLimit).split('\n').value(0).trimmed();
    bool ok = false;
    const qint64 pid = firstLine.toLongLong(&ok);
    if (!ok || !isAlive(pid)) {
        return std::nullopt;
    }
    return pid;
}

std::optional<qint64> lockHolder(const QByteArray& canonicalPath) {
    const QList<QByteArray> names = lockFileNames(canonicalPath);
    for (const char* directory : kLockDirectories) {
        for (const QByteArray& name : names) {
            if (const auto pid = lockFileOwner(QByteArray(directory) + '/' + name)) {
                return pid;
            }
        }
    }
    return std::nullopt;
}

bool holdsDevice(const QByteArray& descriptorDirectory, dev_t device, int ignored) {
    DIR* entries = ::opendir(descriptorDirectory.constData());
    if (entries == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(entries)) {
        if (entry->d_name[0] == '.' || QByteArray(entry->d_name) == QByteArray::number(ignored)) {
            continue;
        }
        struct stat info {};
        if (::fstatat(::dirfd(entries), entry->d_name, &info, 0) == 0 && S_ISCHR(info.st_mode) &&
            info.st_rdev == device) {
            found = true;
            break;
        }
    }
    ::closedir(entries);
    return found;
}

std::optional<qint64> descriptorHolder(dev_t device, int ownDescriptor) {
    const qint64 ownPid = ::getpid();
    DIR* processes = ::opendir(kProc);
    if (processes == nullptr) {
        return std::nullopt;
    }
    std::optional<qint64> holder;
    while (const dirent* entry = ::readdir(processes)) {
        bool numeric = false;
        const qint64 pid = QByteArray(entry->d_name).toLongLong(&numeric);
        if (!numeric) {
            continue;
        }
        const int ignored = pid == ownPid ? ownDescriptor : -1;
        if (holdsDevice(QByteArray(kProc) + '/' + entry->d_name + "/fd", device, ignored)) {
            holder = pid;
            break;
        }
    }
    ::closedir(processes);
    return holder;
}

} // namespace

QString programName(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLocal8Bit(comm.readAll().trimmed());
}

std::optional<DeviceHolder> findDeviceHolder(const QByteArray& canonicalPath, dev_t device,
                                             int ownDescriptor) {
    std::optional<qint64> pid = lockHolder(canonicalPath);
    if (!pid) {
        pid = descriptorHolder(device, ownDescriptor);
    }
    if (!pid) {
        return std::nullopt;
    }
    return DeviceHolder{*pid, programName(*pid)};
}

} // namespace kt9
