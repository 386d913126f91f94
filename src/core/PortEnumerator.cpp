#include "PortEnumerator.h"

#include <QFile>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <utility>

#ifdef Q_OS_LINUX
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSerialPortInfo>
#endif

namespace kt9 {

namespace {

constexpr char kExtraPortsVariable[] = "KT9_EXTRA_PORTS";

#ifdef Q_OS_LINUX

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

// Orders ttyS2 before ttyS10: by the name's stem, then by its number.
bool naturalLess(const QString& a, const QString& b) {
    const auto split = [](const QString& name) {
        qsizetype digits = name.size();
        while (digits > 0 && name.at(digits - 1).isDigit()) {
            --digits;
        }
        return std::pair{QStringView(name).left(digits), name.mid(digits).toLongLong()};
    };
    const auto [stemA, numberA] = split(a);
    const auto [stemB, numberB] = split(b);
    if (const int order = stemA.compare(stemB); order != 0) {
        return order < 0;
    }
    return numberA < numberB;
}

#endif

} // namespace

QString PortEntry::identity() const {
    QStringList parts;
    for (const QString& part : {maker, product})
        if (!part.isEmpty())
            parts << part;
    QString text = parts.join(QLatin1Char(' '));
    if (!serialNumber.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(", ")) +
                QStringLiteral("serial %1").arg(serialNumber);
    return text;
}

PortEnumerator::PortEnumerator(QByteArray sysClassTty, QByteArray devDir)
    : m_sysClassTty(std::move(sysClassTty)), m_devDir(std::move(devDir)) {}

bool PortEnumerator::refresh() {
    const bool systemRebuilt = refreshSystemPorts();
    const bool extraRebuilt = refreshExtraPorts();
    if (m_refreshed && !systemRebuilt && !extraRebuilt) {
        return false;
    }
    QList<PortEntry> entries = m_systemPorts + m_extraPorts;
    const bool changed = !m_refreshed || entries != m_entries;
    m_entries = std::move(entries);
    m_refreshed = true;
    return changed;
}

QStringList PortEnumerator::names() const {
    QStringList names;
    names.reserve(m_entries.size());
    for (const PortEntry& entry : m_entries)
        names << entry.name;
    return names;
}

QList<QByteArray> PortEnumerator::parseExtraPorts(QByteArrayView value) {
    QList<QByteArray> paths;
    QByteArray path;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            path.append(value[++i]);
        } else if (c == ',') {
            if (!path.isEmpty())
                paths.append(path);
            path.clear();
        } else {
            path.append(c);
        }
    }
    if (!path.isEmpty())
        paths.append(path);
    return paths;
}

namespace {

// Length of the well-formed UTF-8 sequence at the start of bytes, or 0.
qsizetype utf8SequenceLength(QByteArrayView bytes) {
    const auto at = [&](qsizetype i) { return static_cast<quint8>(bytes[i]); };
    const quint8 lead = at(0);
    qsizetype length = 0;
    quint8 low = 0x80; // the second byte's range excludes overlong and surrogate forms
    quint8 high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (bytes.size() < length || at(1) < low || at(1) > high) {
        return 0;
    }
    for (qsizetype i = 2; i < length; ++i) {
        if (at(i) < 0x80 || at(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

void appendEscaped(QString& text, quint8 byte) {
    static constexpr char hexDigits[] = "0123456789abcdef";
    text += QLatin1String("\\x");
    text += QLatin1Char(hexDigits[byte >> 4]);
    text += QLatin1Char(hexDigits[byte & 0x0F]);
}

} // namespace

QString PortEnumerator::displayName(QByteArrayView path) {
#ifdef Q_OS_UNIX
    // Qt's local 8-bit encoding on Unix is UTF-8.
    QString text;
    text.reserve(path.size());
    qsizetype runStart = 0;
    qsizetype i = 0;
    const auto flushRun = [&] { text += QString::fromUtf8(path.sliced(runStart, i - runStart)); };
    while (i < path.size()) {
        const auto byte = static_cast<quint8>(path[i]);
        const qsizetype length =
            (byte < 0x20 || byte == 0x7F) ? 0 : utf8SequenceLength(path.sliced(i));
        if (length > 0) {
            i += length;
            continue;
        }
        flushRun();
        appendEscaped(text, byte);
        runStart = ++i;
    }
    flushRun();
    return text;
#else
    return QString::fromLocal8Bit(path);
#endif
}

bool PortEnumerator::refreshExtraPorts() {
    // Read without a copy and compared byte for byte: the variable is parsed
    // only when it changes.
    const char* value = std::getenv(kExtraPortsVariable);
    const bool set = value != nullptr;
    const QByteArrayView bytes =
        set ? QByteArrayView(value, qsizetype(std::strlen(value))) : QByteArrayView();
    if (m_refreshed && set == m_extraSet && bytes == QByteArrayView(m_extraVariable)) {
        return false;
    }
    m_extraSet = set;
    m_extraVariable = bytes.toByteArray();
    m_extraPorts.clear();
    const QList<QByteArray> paths = parseExtraPorts(bytes);
    m_extraPorts.reserve(paths.size());
    for (const QByteArray& path : paths) {
        PortEntry entry;
        entry.name = displayName(path);
        entry.device = path;
        entry.extra = true;
        m_extraPorts.append(std::move(entry));
    }
    return true;
}

#ifdef Q_OS_LINUX

// QSerialPortInfo::availablePorts() opens thousands of files per call (tens of
// milliseconds); this runs every second on the GUI thread, so the steady state
// is one read of the tty class directory into a kept buffer, compared as bytes
// with the last one, and the entries are classified only when the names change.
bool PortEnumerator::refreshSystemPorts() {
    m_scannedNames.clear();
    const int fd = ::open(m_sysClassTty.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        m_directoryBuffer.resize(kDirectoryBufferSize);
        ssize_t count = 0;
        while ((count = ::getdents64(fd, m_directoryBuffer.data(), m_directoryBuffer.size())) > 0) {
            for (ssize_t offset = 0; offset < count;) {
                const auto* entry =
                    reinterpret_cast<const dirent64*>(m_directoryBuffer.data() + offset);
                if (entry->d_name[0] != '.') {
                    m_scannedNames.append(entry->d_name);
                    m_scannedNames.push_back('\0');
                }
                offset += entry->d_reclen;
            }
        }
        ::close(fd);
    }
    if (m_scanned && m_scannedNames == m_ttyNames) {
        return false;
    }
    m_ttyNames.swap(m_scannedNames);
    m_scanned = true;

    QList<QByteArray> ports;
    for (std::size_t start = 0; start < m_ttyNames.size();) {
        const QByteArray name(m_ttyNames.data() + start);
        start += std::size_t(name.size()) + 1;
        if (isSerialPort(m_sysClassTty + '/' + name, m_devDir + '/' + name, name)) {
            ports.append(name);
        }
    }
    std::sort(ports.begin(), ports.end(), [](const QByteArray& a, const QByteArray& b) {
        return naturalLess(QString::fromLatin1(a), QString::fromLatin1(b));
    });
    m_systemPorts.clear();
    for (const QByteArray& name : std::as_const(ports)) {
        PortEntry entry;
        entry.name = QString::fromLatin1(name);
        entry.device = m_devDir + '/' + name;
        if (startsWithAny(name, kUsbPortPrefixes)) {
            entry.usb = true;
            readUsbIdentity(m_sysClassTty + '/' + name, entry);
        }
        entry.byIdPath = findByIdPath(m_devDir, entry.device);
        m_systemPorts.append(std::move(entry));
    }
    return true;
}

#else

bool PortEnumerator::refreshSystemPorts() {
    m_systemPorts.clear();
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos) {
        PortEntry entry;
        entry.name = info.portName();
        entry.device = info.systemLocation().toLocal8Bit();
        m_systemPorts.append(entry);
    }
    return true;
}

#endif

} // namespace kt9
