#include "SystemPorts.h"

#include <QFile>
#include <QSerialPortInfo>
#include <QStringList>
#include <algorithm>
#include <atomic>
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

// The parent of kSerialCommKey, watched while no serial driver has made it.
constexpr wchar_t kDeviceMapKey[] = L"HARDWARE\\DEVICEMAP";

// The port names under an open SERIALCOMM key, in the order people count
// them.
QStringList serialCommNames(HKEY key) {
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
    std::sort(names.begin(), names.end(), naturalPortOrder);
    return names;
}

void closeKey(HKEY& key) {
    if (key != nullptr) {
        ::RegCloseKey(key);
        key = nullptr;
    }
}

// Run on a pool thread when a watched event is signalled: only notes it, so
// that a look at rest asks Windows nothing.
VOID CALLBACK noteSignal(PVOID signalled, BOOLEAN) {
    static_cast<std::atomic<bool>*>(signalled)->store(true);
}

// One event's signal, noted in a flag by a wait on Windows' thread pool.
class EventWatch {
  public:
    EventWatch() : m_event(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~EventWatch() {
        stopWaiting();
        if (m_event != nullptr) {
            ::CloseHandle(m_event);
        }
    }
    EventWatch(const EventWatch&) = delete;
    EventWatch& operator=(const EventWatch&) = delete;

    [[nodiscard]] HANDLE event() const { return m_event; }
    [[nodiscard]] bool signalled() const { return m_signalled.load(); }

    // Forgets any signal so far; the caller then asks to be told of the
    // next change and calls waitAgain(). No callback of the earlier wait
    // can set the flag afterwards.
    void clear() {
        stopWaiting();
        m_signalled.store(false);
        ::ResetEvent(m_event);
    }

    // Once: the event stays signalled until clear(), and a wait that fired
    // again and again would spin.
    bool waitAgain() {
        stopWaiting();
        if (::RegisterWaitForSingleObject(&m_wait, m_event, noteSignal, &m_signalled, INFINITE,
                                          WT_EXECUTEINWAITTHREAD | WT_EXECUTEONLYONCE) == 0) {
            m_wait = nullptr;
            return false;
        }
        return true;
    }

  private:
    void stopWaiting() {
        if (m_wait != nullptr) {
            // Returns once a callback under way has ended.
            ::UnregisterWaitEx(m_wait, INVALID_HANDLE_VALUE);
            m_wait = nullptr;
        }
    }

    HANDLE m_event;
    HANDLE m_wait = nullptr;
    std::atomic<bool> m_signalled{false};
};

} // namespace

// The names as the registry last listed them; SetupAPI is asked about the
// adapters behind them only when the names change.
//
// The SERIALCOMM key stays open, and Windows signals an event when a value
// under it is added, changed or deleted, or when a key under DEVICEMAP comes
// or goes (SERIALCOMM made by the first serial driver, or deleted: a deleted
// key tells nobody watching it, only its parent). A wait on the thread pool
// notes each signal in a flag, so a look while nothing changed asks the
// system nothing at all: not even a wait with no time, which under Wine is
// a request to its server on every tick.
struct SystemPorts::Scan {
    Scan() = default;
    ~Scan() {
        keys.clear();
        values.clear();
        closeKey(serialComm);
        closeKey(deviceMap);
    }
    Scan(const Scan&) = delete;
    Scan& operator=(const Scan&) = delete;

    // Whether a look may skip the registry: watched, and nothing signalled
    // since the last watch().
    [[nodiscard]] bool unchanged() const {
        return watching && !keys.signalled() && !values.signalled();
    }

    // Asks again to be told of the changes that were signalled, before the
    // read they guard, so that a change during the read is not missed. Falls
    // back to reading on every look when Windows cannot watch. A
    // notification ends with the thread that asked for it: the ports are
    // looked at from the main thread only.
    void watch() {
        if (keys.event() == nullptr || values.event() == nullptr) {
            return;
        }
        const bool keysAgain = !keysWatched || keys.signalled();
        const bool valuesAgain = keysAgain || !valuesWatched || values.signalled();
        if (keysAgain) {
            keys.clear();
            keysWatched = watchKeys() && keys.waitAgain();
            // SERIALCOMM may be a new key by the same name now.
            closeKey(serialComm); // signals the values' event: cleared below
        }
        if (valuesAgain) {
            values.clear();
            valuesWatched = watchValues() && values.waitAgain();
        }
        watching = keysWatched && (valuesWatched || serialComm == nullptr);
    }

    [[nodiscard]] QStringList read() const {
        return serialComm != nullptr ? serialCommNames(serialComm) : QStringList();
    }

    QStringList names;
    bool scanned = false;

  private:
    bool watchKeys() {
        if (deviceMap == nullptr && ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDeviceMapKey, 0,
                                                    KEY_NOTIFY, &deviceMap) != ERROR_SUCCESS) {
            deviceMap = nullptr;
            return false;
        }
        return ::RegNotifyChangeKeyValue(deviceMap, FALSE, REG_NOTIFY_CHANGE_NAME, keys.event(),
                                         TRUE) == ERROR_SUCCESS;
    }

    // Opens SERIALCOMM when it is closed; false when it is missing or
    // cannot be watched.
    bool watchValues() {
        if (serialComm == nullptr &&
            ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSerialCommKey, 0, KEY_QUERY_VALUE | KEY_NOTIFY,
                            &serialComm) != ERROR_SUCCESS) {
            serialComm = nullptr;
            return false;
        }
        return ::RegNotifyChangeKeyValue(serialComm, FALSE,
                                         REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                         values.event(), TRUE) == ERROR_SUCCESS;
    }

    HKEY deviceMap = nullptr;
    HKEY serialComm = nullptr;
    EventWatch keys;
    EventWatch values;
    bool keysWatched = false;
    bool valuesWatched = false;
    bool watching = false;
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
    if (m_scan->scanned && m_scan->unchanged()) {
        return false;
    }
    m_scan->watch();
    QStringList names = m_scan->read();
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
