#include "PortEnumerator.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <utility>

#ifdef Q_OS_LINUX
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

constexpr char kSysClassTty[] = "/sys/class/tty/";
constexpr char kDevDir[] = "/dev/";
// serial_core's "type" attribute for a slot with no UART behind it.
constexpr char kUnknownUartType[] = "0";
// Serial ports that have no driver link in sysfs: Bluetooth RFCOMM links
// and tty0tty null-modem pairs.
constexpr std::array<const char*, 2> kDriverlessPortPrefixes{"ttyRFCOMM", "tnt"};

// One readdir of /sys/class/tty; sorted so that two scans of the same set
// compare equal whatever order the kernel lists them in.
QStringList readTtyNames() {
    QStringList names;
    DIR* dir = ::opendir(kSysClassTty);
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') {
            names.append(QString::fromLatin1(entry->d_name));
        }
    }
    ::closedir(dir);
    names.sort();
    return names;
}

bool pathExists(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0;
}

// A short sysfs attribute, or a null array when there is none.
QByteArray readAttribute(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char buffer[32];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return count < 0 ? QByteArray() : QByteArray(buffer, count).trimmed();
}

// A tty is a serial port the user can open when a driver is bound to its
// device, the UART slot is populated (the 8250 driver registers ttyS0..31
// whether or not a UART is there and reports the empty ones as type 0), and
// its device node exists. Looks only at sysfs attributes: opening the port
// to ask would toggle its modem lines.
bool isSerialPort(const QString& name) {
    const QByteArray latin = name.toLatin1();
    const QByteArray sysDir = kSysClassTty + latin;
    const bool driverless =
        std::any_of(kDriverlessPortPrefixes.begin(), kDriverlessPortPrefixes.end(),
                    [&](const char* prefix) { return latin.startsWith(prefix); });
    if (!driverless && !pathExists(sysDir + "/device/driver")) {
        return false;
    }
    if (readAttribute(sysDir + "/type") == kUnknownUartType) {
        return false;
    }
    return pathExists(kDevDir + latin);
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

bool PortEnumerator::refresh() {
    const QList<PortEntry> before = m_entries;
    refreshSystemPorts();
    refreshExtraPorts();
    m_entries = m_systemPorts + m_extraPorts;
    const bool changed = !m_refreshed || m_entries != before;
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

QString PortEnumerator::displayName(QByteArrayView path) {
    return QString::fromLocal8Bit(path);
}

void PortEnumerator::refreshExtraPorts() {
    const QByteArray value = qgetenv(kExtraPortsVariable);
    if (m_refreshed && value == m_extraVariable)
        return;
    m_extraVariable = value;
    m_extraPorts.clear();
    for (const QByteArray& path : parseExtraPorts(value)) {
        PortEntry entry;
        entry.name = displayName(path);
        entry.device = path;
        entry.extra = true;
        m_extraPorts.append(entry);
    }
}

#ifdef Q_OS_LINUX

// QSerialPortInfo::availablePorts() opens thousands of files per call (tens of
// milliseconds); this runs every second on the GUI thread, so the steady state
// is one readdir, and the entries are classified only when the set changes.
void PortEnumerator::refreshSystemPorts() {
    QStringList names = readTtyNames();
    if (m_scanned && names == m_ttyNames) {
        return;
    }
    QStringList ports;
    for (const QString& name : std::as_const(names)) {
        if (isSerialPort(name)) {
            ports.append(name);
        }
    }
    std::sort(ports.begin(), ports.end(), naturalLess);
    m_systemPorts.clear();
    for (const QString& name : std::as_const(ports)) {
        PortEntry entry;
        entry.name = name;
        entry.device = kDevDir + name.toLatin1();
        m_systemPorts.append(entry);
    }
    m_ttyNames = std::move(names);
    m_scanned = true;
}

#else

void PortEnumerator::refreshSystemPorts() {
    m_systemPorts.clear();
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos) {
        PortEntry entry;
        entry.name = info.portName();
        entry.device = info.systemLocation().toLocal8Bit();
        m_systemPorts.append(entry);
    }
}

#endif

} // namespace kt9
