#include "PortEntry.h"
#include "SystemPorts.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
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

// Maker, product and serial number of the USB device that a tty belongs to:
// its device directory sits below the USB device's, which holds idVendor.
void readUsbIdentity(const QByteArray& sysDir, PortEntry& entry) {
    char resolved[PATH_MAX];
    if (::realpath((sysDir + "/device").constData(), resolved) == nullptr) {
        return;
    }
    QByteArray dir(resolved);
    for (int depth = 0; depth < kUsbDeviceSearchDepth && dir.size() > 1; ++depth) {
        if (pathExists(dir + "/idVendor")) {
            const auto text = [&](const char* attribute) {
                return QString::fromUtf8(
                    readAttribute(dir + '/' + attribute, kUsbStringAttributeSize));
            };
            entry.maker = text("manufacturer");
            entry.product = text("product");
            entry.serialNumber = text("serial");
            const auto id = [&](const char* attribute) {
                bool ok = false;
                const uint value =
                    readAttribute(dir + '/' + attribute, kUsbIdAttributeSize).toUInt(&ok, kHexBase);
                return ok && value <= 0xFFFF ? quint16(value) : quint16(0);
            };
            entry.vendorId = id("idVendor");
            entry.productId = id("idProduct");
            return;
        }
        dir.truncate(std::max<qsizetype>(1, dir.lastIndexOf('/')));
    }
}

// The link in devDir/serial/by-id that resolves to device, or empty.
QString findByIdPath(const QByteArray& devDir, const QByteArray& device) {
    char target[PATH_MAX];
    if (::realpath(device.constData(), target) == nullptr) {
        return {};
    }
    const QByteArray linkDir = devDir + kByIdDir;
    DIR* dir = ::opendir(linkDir.constData());
    if (dir == nullptr) {
        return {};
    }
    QString found;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const QByteArray link = linkDir + '/' + entry->d_name;
        char resolved[PATH_MAX];
        if (::realpath(link.constData(), resolved) != nullptr &&
            std::strcmp(resolved, target) == 0) {
            found = QFile::decodeName(link);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

// The names under the tty class as the last read listed them, each ended by
// '\0'; the ports are looked at again only when the names change.
struct SystemPorts::Scan {
    QByteArray sysClassTty;
    QByteArray devDir;
    std::vector<char> directoryBuffer;
    std::string ttyNames;
    std::string scannedNames;
    bool scanned = false;
};

SystemPorts::SystemPorts(QByteArray sysClassTty, QByteArray devDir)
    : m_scan(std::make_unique<Scan>()) {
    m_scan->sysClassTty = std::move(sysClassTty);
    m_scan->devDir = std::move(devDir);
}

SystemPorts::~SystemPorts() = default;
SystemPorts::SystemPorts(SystemPorts&&) noexcept = default;
SystemPorts& SystemPorts::operator=(SystemPorts&&) noexcept = default;

// QSerialPortInfo::availablePorts() opens thousands of files per call (tens of
// milliseconds); this runs every second on the GUI thread, so the steady state
// is one read of the tty class directory into a kept buffer, compared as bytes
// with the last one, and the entries are classified only when the names change.
bool SystemPorts::refresh() {
    Scan& scan = *m_scan;
    scan.scannedNames.clear();
    const int fd = ::open(scan.sysClassTty.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        scan.directoryBuffer.resize(kDirectoryBufferSize);
        ssize_t count = 0;
        while ((count = ::getdents64(fd, scan.directoryBuffer.data(),
                                     scan.directoryBuffer.size())) > 0) {
            for (ssize_t offset = 0; offset < count;) {
                const auto* entry =
                    reinterpret_cast<const dirent64*>(scan.directoryBuffer.data() + offset);
                if (entry->d_name[0] != '.') {
                    scan.scannedNames.append(entry->d_name);
                    scan.scannedNames.push_back('\0');
                }
                offset += entry->d_reclen;
            }
        }
        ::close(fd);
    }
    if (scan.scanned && scan.scannedNames == scan.ttyNames) {
        return false;
    }
    scan.ttyNames.swap(scan.scannedNames);
    scan.scanned = true;

    QList<QByteArray> ports;
    for (std::size_t start = 0; start < scan.ttyNames.size();) {
        const QByteArray name(scan.ttyNames.data() + start);
        start += std::size_t(name.size()) + 1;
        if (isSerialPort(scan.sysClassTty + '/' + name, scan.devDir + '/' + name, name)) {
            ports.append(name);
        }
    }
    std::sort(ports.begin(), ports.end(), [](const QByteArray& a, const QByteArray& b) {
        return naturalPortOrder(QString::fromLatin1(a), QString::fromLatin1(b));
    });
    m_ports.clear();
    for (const QByteArray& name : std::as_const(ports)) {
        PortEntry entry;
        entry.name = QString::fromLatin1(name);
        entry.device = scan.devDir + '/' + name;
        if (startsWithAny(name, kUsbPortPrefixes)) {
            entry.usb = true;
            readUsbIdentity(scan.sysClassTty + '/' + name, entry);
        }
        entry.byIdPath = findByIdPath(scan.devDir, entry.device);
        m_ports.append(std::move(entry));
    }
    return true;
}

} // namespace kt9
