#include "SystemPorts.h"

#include <QFile>
#include <QSerialPortInfo>
#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>
#include <windows.h>

namespace kt9 {

namespace {

// Where Windows lists every serial port that a driver has registered, one
// value per port whose data is the port's name ("COM3").
constexpr wchar_t kSerialCommKey[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
// Registry value names are at most this long.
constexpr DWORD kMaxValueNameChars = 16383;
// A port name is short; the buffer grows when a driver writes a longer one.
constexpr DWORD kInitialDataBytes = 64 * sizeof(wchar_t);

// The port names in the registry, in the order people count them.
QStringList serialCommNames() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialCommKey, 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
        return {};
    }
    QStringList names;
    std::vector<wchar_t> valueName(kMaxValueNameChars + 1);
    std::vector<BYTE> data(kInitialDataBytes + sizeof(wchar_t));
    for (DWORD index = 0;;) {
        DWORD nameChars = kMaxValueNameChars + 1;
        DWORD type = 0;
        DWORD dataBytes = DWORD(data.size() - sizeof(wchar_t));
        const LONG result = ::RegEnumValueW(key, index, valueName.data(), &nameChars, nullptr,
                                            &type, data.data(), &dataBytes);
        if (result == ERROR_MORE_DATA) {
            data.resize(dataBytes + sizeof(wchar_t));
            continue;
        }
        if (result != ERROR_SUCCESS) {
            break; // ERROR_NO_MORE_ITEMS, or the key went away
        }
        ++index;
        if (type != REG_SZ) {
            continue;
        }
        const auto* text = reinterpret_cast<const wchar_t*>(data.data());
        qsizetype length = qsizetype(dataBytes / sizeof(wchar_t));
        while (length > 0 && text[length - 1] == L'\0') {
            --length;
        }
        const QString name = QString::fromWCharArray(text, length).trimmed();
        if (!name.isEmpty() && !names.contains(name)) {
            names.append(name);
        }
    }
    ::RegCloseKey(key);
    std::sort(names.begin(), names.end(), naturalPortOrder);
    return names;
}

} // namespace

// The names as the registry last listed them; SetupAPI is asked about the
// adapters behind them only when the names change.
struct SystemPorts::Scan {
    QStringList names;
    bool scanned = false;
};

SystemPorts::SystemPorts(QByteArray, QByteArray) : m_scan(std::make_unique<Scan>()) {}

QByteArray SystemPorts::deviceOf(const QString& name) const {
    return QFile::encodeName(name);
}

SystemPorts::~SystemPorts() = default;
SystemPorts::SystemPorts(SystemPorts&&) noexcept = default;
SystemPorts& SystemPorts::operator=(SystemPorts&&) noexcept = default;

// The registry names the ports, as the window has always listed them. Qt's
// port information walks SetupAPI for the rest: the adapter's maker, its
// description, USB vendor and product id and serial number. It does not give
// the USB socket: that sits on the port's parent device node, so usbSocket
// stays empty and a serial-less adapter has no identity that can come back.
bool SystemPorts::refresh() {
    QStringList names = serialCommNames();
    if (m_scan->scanned && names == m_scan->names) {
        return false;
    }
    m_scan->names = std::move(names);
    m_scan->scanned = true;

    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    m_ports.clear();
    for (const QString& name : std::as_const(m_scan->names)) {
        PortEntry entry;
        entry.name = name;
        entry.device = name.toLatin1();
        const auto info = std::find_if(infos.begin(), infos.end(), [&](const QSerialPortInfo& i) {
            return i.portName().compare(name, Qt::CaseInsensitive) == 0;
        });
        if (info != infos.end() && info->hasVendorIdentifier()) {
            entry.usb = true;
            entry.maker = info->manufacturer();
            entry.product = info->description();
            entry.serialNumber = info->serialNumber();
            entry.vendorId = info->vendorIdentifier();
            entry.productId = info->hasProductIdentifier() ? info->productIdentifier() : 0;
        }
        m_ports.append(std::move(entry));
    }
    return true;
}

} // namespace kt9
