#include "PortEntry.h"
#include "SystemPorts.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kt9 {

namespace {

// serial_core's "type" attribute for a slot with no UART behind it.
constexpr char kUnknownUartType[] = "0";
// Serial ports that have no driver link in sysfs: Bluetooth RFCOMM links
// and tty0tty null-modem pairs.
constexpr std::array<const char*, 2> kDriverlessPortPrefixes{"ttyRFCOMM", "tnt"};
// USB serial adapters: the usb-serial drivers and the CDC ACM class.
constexpr std::array<const char*, 2> kUsbPortPrefixes{"ttyUSB", "ttyACM"};
// How far above a tty's device the USB device that owns it may sit (port,
// interface, device).
constexpr int kUsbDeviceSearchDepth = 6;
// Room for one directory read; /sys/class/tty of a normal PC fits in it.
constexpr std::size_t kDirectoryBufferSize = 32 * 1024;
constexpr qsizetype kTypeAttributeSize = 32;
// USB string descriptors hold at most 126 characters, up to 3 bytes each.
constexpr qsizetype kUsbStringAttributeSize = 384;
// idVendor and idProduct: four hex digits and a newline.
constexpr qsizetype kUsbIdAttributeSize = 16;
constexpr int kHexBase = 16;
// Where udev keeps links named after a device's identity, below /dev.
constexpr char kByIdDir[] = "/serial/by-id";
// How long after a change the by-id directory is read on every look: well
// above the file system's timestamp granularity (a clock tick, or a second).
constexpr time_t kRecentDirectoryChangeSeconds = 2;

bool pathExists(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0;
}

// A short sysfs attribute, or a null array when there is none.
QByteArray readAttribute(const QByteArray& path, qsizetype maxSize) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    QByteArray buffer(maxSize, Qt::Uninitialized);
    const ssize_t count = ::read(fd, buffer.data(), buffer.size());
    ::close(fd);
    if (count < 0) {
        return {};
    }
    buffer.truncate(count);
    return buffer.trimmed();
}

bool startsWithAny(const QByteArray& name, const std::array<const char*, 2>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const char* prefix) { return name.startsWith(prefix); });
}

// A tty is a serial port the user can open when a driver is bound to its
// device, the UART slot is populated (the 8250 driver registers ttyS0..31
// whether or not a UART is there and reports the empty ones as type 0), and
// its device node exists. Looks only at sysfs attributes: opening the port
// to ask would toggle its modem lines.
bool isSerialPort(const QByteArray& sysDir, const QByteArray& devNode, const QByteArray& name) {
    if (!startsWithAny(name, kDriverlessPortPrefixes) && !pathExists(sysDir + "/device/driver")) {
        return false;
    }
    if (readAttribute(sysDir + "/type", kTypeAttributeSize) == kUnknownUartType) {
        return false;
    }
    return pathExists(devNode);
}

// The physical directory that `path` leads to, as realpath() gives it, in
// three system calls instead of one per path component: the kernel resolves
// the path once when it opens it, and /proc tells where the descriptor is.
QByteArray resolvedDirectory(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char resolved[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t size = ::readlink(link.constData(), resolved, sizeof resolved);
    ::close(fd);
    if (size > 0 && size < ssize_t(sizeof resolved)) {
        return QByteArray(resolved, size);
    }
    return ::realpath(path.constData(), resolved) != nullptr ? QByteArray(resolved) : QByteArray();
}

// `dir` with its last `levels` components taken off.
QByteArray ancestor(QByteArray dir, int levels) {
    for (int i = 0; i < levels && dir.size() > 1; ++i) {
        dir.truncate(std::max<qsizetype>(1, dir.lastIndexOf('/')));
    }
    return dir;
}

QByteArray lastComponent(const QByteArray& dir) {
    return dir.mid(dir.lastIndexOf('/') + 1);
}

// How many levels above a tty's device directory the USB device sits that
// holds idVendor, or -1 when none does (not USB). `hint` is where it sat on
// the last look, tried first.
int usbDeviceLevel(const QByteArray& deviceDir, int hint) {
    if (hint >= 0 && pathExists(ancestor(deviceDir, hint) + "/idVendor")) {
        return hint;
    }
    for (int level = 0; level < kUsbDeviceSearchDepth; ++level) {
        const QByteArray dir = ancestor(deviceDir, level);
        if (dir.size() <= 1) {
            break;
        }
        if (level != hint && pathExists(dir + "/idVendor")) {
            return level;
        }
    }
    return -1;
}

// What sysfs tells of the USB adapter that a tty belongs to: its device
// directory sits below the USB device's, which holds the ids and strings and
// is named after the socket ("1-2"); the interface directory between them is
// "1-2:1.0". Maker and product are read only when the rest differs from
// `previous`: the steady state reads three short attributes. `level` is the
// USB device's place above the tty's device, kept between looks.
void readUsbIdentity(const QByteArray& sysDir, const PortEntry& previous, int& level,
                     PortEntry& entry) {
    entry.maker.clear();
    entry.product.clear();
    entry.serialNumber.clear();
    entry.vendorId = 0;
    entry.productId = 0;
    entry.usbSocket.clear();
    entry.usbInterface.clear();
    const QByteArray deviceDir = resolvedDirectory(sysDir + "/device");
    level = deviceDir.isEmpty() ? -1 : usbDeviceLevel(deviceDir, level);
    if (level < 0) {
        return;
    }
    const QByteArray usbDir = ancestor(deviceDir, level);
    const auto text = [&](const char* attribute) {
        return QString::fromUtf8(readAttribute(usbDir + '/' + attribute, kUsbStringAttributeSize));
    };
    const auto id = [&](const char* attribute) {
        bool ok = false;
        const uint value =
            readAttribute(usbDir + '/' + attribute, kUsbIdAttributeSize).toUInt(&ok, kHexBase);
        return ok && value <= 0xFFFF ? quint16(value) : quint16(0);
    };
    entry.vendorId = id("idVendor");
    entry.productId = id("idProduct");
    entry.serialNumber = text("serial");
    entry.usbSocket = QString::fromLatin1(lastComponent(usbDir));
    if (level > 0) {
        const QByteArray interfaceDir = lastComponent(ancestor(deviceDir, level - 1));
        const qsizetype colon = interfaceDir.lastIndexOf(':');
        if (colon >= 0) {
            entry.usbInterface = QString::fromLatin1(interfaceDir.mid(colon + 1));
        }
    }
    if (entry.vendorId == previous.vendorId && entry.productId == previous.productId &&
        entry.serialNumber == previous.serialNumber && entry.usbSocket == previous.usbSocket &&
        entry.usbInterface == previous.usbInterface) {
        entry.maker = previous.maker;
        entry.product = previous.product;
    } else {
        entry.maker = text("manufacturer");
        entry.product = text("product");
    }
}

// What a path leads to, as the file it ends at.
struct FileKey {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const FileKey&, const FileKey&) = default;
};

bool keyOf(const QByteArray& path, FileKey& key) {
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) {
        return false;
    }
    key = {info.st_dev, info.st_ino};
    return true;
}

// Gives each entry the by-id link in devDir that leads to its device node, or
// none. Each link is resolved once, whatever the number of entries.
void findByIdPaths(const QByteArray& devDir, QList<PortEntry>& entries) {
    const QByteArray linkDir = devDir + kByIdDir;
    std::vector<std::pair<QByteArray, FileKey>> links;
    if (DIR* dir = ::opendir(linkDir.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            FileKey key;
            const QByteArray link = linkDir + '/' + entry->d_name;
            if (entry->d_name[0] != '.' && keyOf(link, key)) {
                links.emplace_back(link, key);
            }
        }
        ::closedir(dir);
    }
    // One device with two links gets the same one on every look.
    std::sort(links.begin(), links.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (PortEntry& entry : entries) {
        entry.byIdPath.clear();
        FileKey key;
        if (links.empty() || !keyOf(entry.device, key)) {
            continue;
        }
        const auto found = std::find_if(links.begin(), links.end(),
                                        [&](const auto& link) { return link.second == key; });
        if (found != links.end()) {
            entry.byIdPath = QFile::decodeName(found->first);
        }
    }
}

// The by-id directory as one stat sees it. udev adds, replaces and removes
// its links at any time after the kernel lists the tty, so the links are
// read again when the directory's times change, and as long as they are so
// recent that a change within the same clock tick could hide behind them.
struct DirectoryStamp {
    bool exists = false;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};

    static DirectoryStamp of(const QByteArray& path) {
        DirectoryStamp stamp;
        struct stat info {};
        if (::stat(path.constData(), &info) == 0) {
            stamp.exists = true;
            stamp.inode = info.st_ino;
            stamp.modified = info.st_mtim;
            stamp.changed = info.st_ctim;
        }
        return stamp;
    }
    [[nodiscard]] bool sameAs(const DirectoryStamp& other) const {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return exists == other.exists && inode == other.inode && same(modified, other.modified) &&
               same(changed, other.changed);
    }
    // Changed so lately that another change may still carry the same times.
    [[nodiscard]] bool isRecent() const {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // A time ahead of the clock counts as recent too.
        return exists && now.tv_sec - std::max(modified.tv_sec, changed.tv_sec) <=
                             kRecentDirectoryChangeSeconds;
    }
};

} // namespace

// The names under the tty class as the last read listed them, each ended by
// '\0'; the ports are classified again only when the names change.
struct SystemPorts::Scan {
    QByteArray sysClassTty;
    QByteArray devDir;
    std::vector<char> directoryBuffer;
    std::string ttyNames;
    std::string scannedNames;
    bool scanned = false;
    // For each port, where its USB device sat above its tty's device (-1: not USB).
    std::vector<int> usbLevels;
    DirectoryStamp byIdStamp;

    // Reads the tty class directory into scannedNames.
    void readTtyNames();
    // The serial ports among the names, in the order people count them, with
    // what sysfs tells of each. `previous` lends maker and product.
    QList<PortEntry> classify(const QList<PortEntry>& previous);
    // Reads the USB identities of `ports` again. True when one differs.
    bool rereadUsbIdentities(QList<PortEntry>& ports);
    // True when the by-id links must be read again.
    bool byIdLinksMayHaveChanged();
};

void SystemPorts::Scan::readTtyNames() {
    scannedNames.clear();
    const int fd = ::open(sysClassTty.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    directoryBuffer.resize(kDirectoryBufferSize);
    ssize_t count = 0;
    while ((count = ::getdents64(fd, directoryBuffer.data(), directoryBuffer.size())) > 0) {
        for (ssize_t offset = 0; offset < count;) {
            const auto* entry = reinterpret_cast<const dirent64*>(directoryBuffer.data() + offset);
            if (entry->d_name[0] != '.') {
                scannedNames.append(entry->d_name);
                scannedNames.push_back('\0');
            }
            offset += entry->d_reclen;
        }
    }
    ::close(fd);
}

QList<PortEntry> SystemPorts::Scan::classify(const QList<PortEntry>& previous) {
    QList<QByteArray> names;
    for (std::size_t start = 0; start < ttyNames.size();) {
        const QByteArray name(ttyNames.data() + start);
        start += std::size_t(name.size()) + 1;
        if (isSerialPort(sysClassTty + '/' + name, devDir + '/' + name, name)) {
            names.append(name);
        }
    }
    std::sort(names.begin(), names.end(), [](const QByteArray& a, const QByteArray& b) {
        return naturalPortOrder(QString::fromLatin1(a), QString::fromLatin1(b));
    });
    QList<PortEntry> ports;
    usbLevels.assign(std::size_t(names.size()), -1);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray& name = names.at(i);
        PortEntry entry;
        entry.name = QString::fromLatin1(name);
        entry.device = devDir + '/' + name;
        if (startsWithAny(name, kUsbPortPrefixes)) {
            entry.usb = true;
            const auto same =
                std::find_if(previous.begin(), previous.end(),
                             [&](const PortEntry& p) { return p.name == entry.name; });
            readUsbIdentity(sysClassTty + '/' + name, same != previous.end() ? *same : PortEntry{},
                            usbLevels[std::size_t(i)], entry);
        }
        ports.append(std::move(entry));
    }
    return ports;
}

bool SystemPorts::Scan::rereadUsbIdentities(QList<PortEntry>& ports) {
    bool changed = false;
    for (qsizetype i = 0; i < ports.size(); ++i) {
        const PortEntry& port = std::as_const(ports)[i];
        if (!port.usb) {
            continue;
        }
        PortEntry fresh = port;
        readUsbIdentity(sysClassTty + '/' + port.name.toLatin1(), port, usbLevels[std::size_t(i)],
                        fresh);
        if (!(fresh == port)) {
            ports[i] = std::move(fresh);
            changed = true;
        }
    }
    return changed;
}

bool SystemPorts::Scan::byIdLinksMayHaveChanged() {
    const DirectoryStamp stamp = DirectoryStamp::of(devDir + kByIdDir);
    const bool mayHave = !stamp.sameAs(byIdStamp) || byIdStamp.isRecent();
    byIdStamp = stamp;
    return mayHave;
}

SystemPorts::SystemPorts(QByteArray sysClassTty, QByteArray devDir)
    : m_scan(std::make_unique<Scan>()) {
    m_scan->sysClassTty = std::move(sysClassTty);
    m_scan->devDir = std::move(devDir);
}

QByteArray SystemPorts::deviceOf(const QString& name) const {
    const QByteArray path = QFile::encodeName(name);
    return name.contains(u'/') ? path : m_scan->devDir + '/' + path;
}

SystemPorts::~SystemPorts() = default;
SystemPorts::SystemPorts(SystemPorts&&) noexcept = default;
SystemPorts& SystemPorts::operator=(SystemPorts&&) noexcept = default;

// QSerialPortInfo::availablePorts() opens thousands of files per call (tens of
// milliseconds); this runs every second on the GUI thread. The steady state is
// one read of the tty class directory into a kept buffer, compared as bytes
// with the last one, a few short attributes of each USB adapter (one may have
// been swapped for another under the same name) and one stat of the by-id
// directory. Ports are classified again only when the names change.
bool SystemPorts::refresh() {
    Scan& scan = *m_scan;
    scan.readTtyNames();
    const bool firstLook = !scan.scanned;
    scan.scanned = true;
    QList<PortEntry> ports = m_ports; // shared until something differs
    bool identitiesChanged = true;
    if (firstLook || scan.scannedNames != scan.ttyNames) {
        scan.ttyNames.swap(scan.scannedNames);
        ports = scan.classify(m_ports);
    } else {
        identitiesChanged = scan.rereadUsbIdentities(ports);
    }
    // The stamp is taken on every look, so that it follows the directory.
    if (scan.byIdLinksMayHaveChanged() || identitiesChanged) {
        findByIdPaths(scan.devDir, ports);
    }
    if (!firstLook && ports == m_ports) {
        return false;
    }
    m_ports = std::move(ports);
    return true;
}

} // namespace kt9
