#include "DeviceHolders.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kt9 {

namespace {

constexpr std::array kSystemLockDirectories{"/run/lock", "/var/lock"};
constexpr char kLockPrefix[] = "LCK..";
constexpr char kDevPrefix[] = "/dev/";
constexpr char kProc[] = "/proc";
constexpr char kSysDevChar[] = "/sys/dev/char/";
constexpr char kSysDevices[] = "/sys/devices";
// A lock file holds a pid and, from QLockFile, the program, host name, host
// id and boot id, one a line.
constexpr qint64 kLockFileReadLimit = 1024;
// The kernel keeps a process's name to 15 bytes.
constexpr qsizetype kCommLength = 15;
// USB ids are four hex digits.
constexpr int kHexBase = 16;
// getpwuid_r() needs room for the whole entry.
constexpr std::size_t kPasswdBufferSize = 16 * 1024;

bool isAlive(qint64 pid) {
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

QByteArray procPath(qint64 pid, const char* entry) {
    return QByteArray(kProc) + '/' + QByteArray::number(pid) + '/' + entry;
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

enum class Holding { Yes, No, Unknown };

// Whether the process whose descriptors are listed in `descriptorDirectory`
// has `device` open; Unknown when they cannot be read (another user's).
Holding holdsDevice(const QByteArray& descriptorDirectory, dev_t device, int ignored) {
    DIR* entries = ::opendir(descriptorDirectory.constData());
    if (entries == nullptr) {
        return errno == ENOENT ? Holding::No : Holding::Unknown;
    }
    Holding found = Holding::No;
    while (const dirent* entry = ::readdir(entries)) {
        if (entry->d_name[0] == '.' || QByteArray(entry->d_name) == QByteArray::number(ignored)) {
            continue;
        }
        struct stat info {};
        if (::fstatat(::dirfd(entries), entry->d_name, &info, 0) == 0 && S_ISCHR(info.st_mode) &&
            info.st_rdev == device) {
            found = Holding::Yes;
            break;
        }
    }
    ::closedir(entries);
    return found;
}

int descriptorToIgnore(qint64 pid, int ownDescriptor) {
    return pid == ::getpid() ? ownDescriptor : -1;
}

// The processes running now, in the order /proc lists them.
QList<qint64> processIds() {
    QList<qint64> pids;
    DIR* processes = ::opendir(kProc);
    if (processes == nullptr) {
        return pids;
    }
    while (const dirent* entry = ::readdir(processes)) {
        bool numeric = false;
        const qint64 pid = QByteArray(entry->d_name).toLongLong(&numeric);
        if (numeric) {
            pids.append(pid);
        }
    }
    ::closedir(processes);
    return pids;
}

std::optional<qint64> descriptorHolder(dev_t device, int ownDescriptor) {
    for (const qint64 pid : processIds()) {
        if (holdsDevice(procPath(pid, "fd"), device, descriptorToIgnore(pid, ownDescriptor)) ==
            Holding::Yes) {
            return pid;
        }
    }
    return std::nullopt;
}

// What a lock file says: the traditional ones hold a pid alone.
struct LockFileInfo {
    qint64 pid = 0;
    QByteArray program;
    QByteArray hostName;
    QByteArray hostId;
    QByteArray bootId;
};

std::optional<LockFileInfo> readLockFile(const QByteArray& path) {
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QList<QByteArray> lines = file.read(kLockFileReadLimit).split('\n');
    LockFileInfo info;
    bool ok = false;
    info.pid = lines.value(0).trimmed().toLongLong(&ok);
    if (!ok || info.pid <= 0) {
        return std::nullopt;
    }
    info.program = lines.value(1);
    info.hostName = lines.value(2);
    info.hostId = lines.value(3);
    info.bootId = lines.value(4);
    return info;
}

// Whether the lock was taken on this machine, whose processes can be looked at.
bool takenHere(const LockFileInfo& info) {
    bool here =
        info.hostName.isEmpty() || QString::fromUtf8(info.hostName) == QSysInfo::machineHostName();
    const QByteArray ownHostId = QSysInfo::machineUniqueId();
    if (!info.hostId.isEmpty() && !ownHostId.isEmpty()) {
        here = info.hostId == ownHostId;
    }
    return here;
}

// Whether `pid` runs the program the lock file names: its executable's name
// where it can be read, as QLockFile compares, else its kernel name.
// nullopt when neither can be read.
std::optional<bool> runsProgram(qint64 pid, const QByteArray& program) {
    QFileInfo named(QString::fromUtf8(program));
    if (named.isSymLink()) {
        named.setFile(named.symLinkTarget());
    }
    const QString wanted = named.fileName();
    std::array<char, PATH_MAX> executable{};
    const QByteArray exeLink = procPath(pid, "exe");
    const ssize_t length = ::readlink(exeLink.constData(), executable.data(), executable.size());
    if (length > 0) {
        const QByteArray target(executable.data(), length);
        return QFileInfo(QFile::decodeName(target)).fileName() == wanted;
    }
    const QString comm = programName(pid);
    if (comm.isEmpty()) {
        return std::nullopt;
    }
    return comm == wanted.left(kCommLength);
}

enum class LockVerdict { Stale, Counts, Unverified };

LockVerdict judgeLock(const LockFileInfo& info, dev_t device, int ownDescriptor) {
    if (!takenHere(info)) {
        return LockVerdict::Unverified;
    }
    if (!info.bootId.isEmpty() && info.bootId != QSysInfo::bootUniqueId()) {
        return LockVerdict::Stale; // taken before the last boot
    }
    if (!isAlive(info.pid)) {
        return LockVerdict::Stale;
    }
    const std::optional<bool> sameProgram = runsProgram(info.pid, info.program);
    switch (holdsDevice(procPath(info.pid, "fd"), device,
                        descriptorToIgnore(info.pid, ownDescriptor))) {
    case Holding::Yes:
        return LockVerdict::Counts;
    case Holding::No:
        // Still counts while the program that took it runs: a Qt program
        // locks before it opens the device.
        return sameProgram == true ? LockVerdict::Counts : LockVerdict::Stale;
    case Holding::Unknown:
        break;
    }
    // The pid now runs another program than the one that took the lock.
    if (!info.program.isEmpty() && sameProgram == false) {
        return LockVerdict::Stale;
    }
    return LockVerdict::Unverified;
}

// Whether this process may remove the file at `path`: it needs to write to
// its folder, and in a sticky folder (/run/lock is one) to own the file or
// the folder, as only root is spared.
bool mayRemove(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray directory = slash > 0 ? path.left(slash) : QByteArray(slash == 0 ? "/" : ".");
    if (::faccessat(AT_FDCWD, directory.constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        return false;
    }
    struct stat folder {};
    struct stat file {};
    if (::stat(directory.constData(), &folder) != 0 || ::lstat(path.constData(), &file) != 0) {
        return false;
    }
    const uid_t user = ::geteuid();
    return (folder.st_mode & S_ISVTX) == 0 || user == 0 || file.st_uid == user ||
           folder.st_uid == user;
}

// The name of the user owning the file at `path`, or its uid.
QString ownerOf(const QByteArray& path) {
    struct stat file {};
    if (::lstat(path.constData(), &file) != 0) {
        return {};
    }
    passwd entry{};
    passwd* found = nullptr;
    std::array<char, kPasswdBufferSize> buffer{};
    if (::getpwuid_r(file.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr) {
        return QString::fromLocal8Bit(found->pw_name);
    }
    return QString::number(file.st_uid);
}

std::optional<DeviceHolder> lockHolder(const QByteArray& canonicalPath, dev_t device,
                                       int ownDescriptor,
                                       const QList<QByteArray>& lockDirectories) {
    const QList<QByteArray> names = lockFileNames(canonicalPath);
    for (const QByteArray& directory : lockDirectories) {
        for (const QByteArray& name : names) {
            const QByteArray path = directory + '/' + name;
            const std::optional<LockFileInfo> info = readLockFile(path);
            if (!info) {
                continue;
            }
            switch (judgeLock(*info, device, ownDescriptor)) {
            case LockVerdict::Stale:
                if (!mayRemove(path)) {
                    return DeviceHolder{info->pid, {}, path, true, ownerOf(path)};
                }
                break;
            case LockVerdict::Counts:
                return DeviceHolder{info->pid, programName(info->pid), {}, false, {}};
            case LockVerdict::Unverified:
                return DeviceHolder{info->pid, programName(info->pid), path, false, {}};
            }
        }
    }
    return std::nullopt;
}

QByteArray readSmallFile(const QByteArray& path) {
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.read(kLockFileReadLimit).trimmed();
}

} // namespace

QList<QByteArray> systemLockDirectories() {
    return {kSystemLockDirectories.begin(), kSystemLockDirectories.end()};
}

QString programName(qint64 pid) {
    return QString::fromLocal8Bit(readSmallFile(procPath(pid, "comm")));
}

std::optional<DeviceHolder> findDeviceHolder(const QByteArray& canonicalPath, dev_t device,
                                             int ownDescriptor,
                                             const QList<QByteArray>& lockDirectories) {
    // A process seen holding the device is named before any lock file,
    // which may name a pid that cannot be looked at.
    if (const std::optional<qint64> pid = descriptorHolder(device, ownDescriptor)) {
        return DeviceHolder{*pid, programName(*pid), {}, false, {}};
    }
    return lockHolder(canonicalPath, device, ownDescriptor, lockDirectories);
}

std::optional<qint64> runningProcess(const QString& program) {
    std::optional<qint64> found;
    for (const qint64 pid : processIds()) {
        if ((!found || pid < *found) && programName(pid) == program) {
            found = pid;
        }
    }
    return found;
}

std::optional<UsbIds> usbIdsOf(dev_t device) {
    const QByteArray link = kSysDevChar + QByteArray::number(::major(device)) + ':' +
                            QByteArray::number(::minor(device));
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(link.constData(), nullptr),
                                                         &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    // The tty sits below its USB interface, which sits below the USB device
    // that holds the ids.
    for (QByteArray directory(resolved.get());
         directory.startsWith(kSysDevices) && directory.size() > qsizetype(sizeof kSysDevices);
         directory.truncate(directory.lastIndexOf('/'))) {
        const QByteArray vendor = readSmallFile(directory + "/idVendor");
        if (vendor.isEmpty()) {
            continue;
        }
        bool vendorOk = false;
        bool productOk = false;
        const UsbIds ids{vendor.toUShort(&vendorOk, kHexBase),
                         readSmallFile(directory + "/idProduct").toUShort(&productOk, kHexBase)};
        if (!vendorOk || !productOk) {
            return std::nullopt;
        }
        return ids;
    }
    return std::nullopt;
}

} // namespace kt9
