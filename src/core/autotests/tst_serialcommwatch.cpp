// The Windows port list follows the registry's list of serial ports at a
// look soon after it changes (the window looks once a tick), and a look when
// nothing changed finds nothing new; also when the whole list is deleted and
// made again, as a serial driver that goes and comes does.
#include "SystemPorts.h"

#include <QDeadlineTimer>
#include <QStringList>
#include <QTest>
#include <utility>
#include <windows.h>

using kt9::SystemPorts;

namespace {

constexpr wchar_t kDeviceMap[] = L"HARDWARE\\DEVICEMAP";
constexpr wchar_t kSerialComm[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
// Values this test adds; names no driver uses.
constexpr wchar_t kFirstValue[] = L"\\Device\\Kt9TestSerial1";
constexpr wchar_t kSecondValue[] = L"\\Device\\Kt9TestSerial2";

// Windows tells of a change on a thread of its own: the looks that follow
// a change see it within moments, well inside a tick.
bool seesAChange(SystemPorts& ports) {
    constexpr int kNoticeMs = 5000;
    const QDeadlineTimer deadline(kNoticeMs);
    while (!ports.refresh()) {
        if (deadline.hasExpired())
            return false;
        QTest::qSleep(10);
    }
    return true;
}

QStringList names(const SystemPorts& ports) {
    QStringList listed;
    for (const kt9::PortEntry& entry : ports.ports())
        listed.append(entry.name);
    return listed;
}

// The SERIALCOMM key, opened for writing; made (volatile, as drivers make
// it) when missing.
class SerialCommKey {
  public:
    SerialCommKey() {
        m_status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSerialComm, 0, nullptr,
                                     REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
    }
    ~SerialCommKey() {
        if (m_key != nullptr)
            ::RegCloseKey(m_key);
    }
    SerialCommKey(const SerialCommKey&) = delete;
    SerialCommKey& operator=(const SerialCommKey&) = delete;

    [[nodiscard]] bool isOpen() const { return m_status == ERROR_SUCCESS; }
    [[nodiscard]] LONG status() const { return m_status; }

    bool set(const wchar_t* value, const QString& port) {
        const std::wstring data = port.toStdWString();
        return ::RegSetValueExW(m_key, value, 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(data.c_str()),
                                DWORD((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    bool remove(const wchar_t* value) { return ::RegDeleteValueW(m_key, value) == ERROR_SUCCESS; }

    // Every value with its port name, to put back what the test took away.
    [[nodiscard]] QList<std::pair<std::wstring, QString>> values() const {
        QList<std::pair<std::wstring, QString>> found;
        for (DWORD index = 0;; ++index) {
            wchar_t name[256];
            wchar_t data[256];
            DWORD nameChars = 256;
            DWORD dataBytes = sizeof(data) - sizeof(wchar_t);
            DWORD type = 0;
            if (::RegEnumValueW(m_key, index, name, &nameChars, nullptr, &type,
                                reinterpret_cast<BYTE*>(data), &dataBytes) != ERROR_SUCCESS)
                break;
            if (type == REG_SZ)
                found.append({std::wstring(name, nameChars),
                              QString::fromWCharArray(data, dataBytes / sizeof(wchar_t))
                                  .section(QChar(0), 0, 0)});
        }
        return found;
    }

  private:
    HKEY m_key = nullptr;
    LONG m_status = ERROR_SUCCESS;
};

bool deleteSerialCommKey() {
    HKEY deviceMap = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDeviceMap, 0, KEY_ALL_ACCESS, &deviceMap) !=
        ERROR_SUCCESS)
        return false;
    const bool deleted = ::RegDeleteKeyW(deviceMap, L"SERIALCOMM") == ERROR_SUCCESS;
    ::RegCloseKey(deviceMap);
    return deleted;
}

} // namespace

class TestSerialCommWatch : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void shouldFollowPortsAddedRenamedAndRemoved();
    void shouldFollowTheListDeletedAndMadeAgain();

  private:
    QList<std::pair<std::wstring, QString>> m_saved;
};

void TestSerialCommWatch::init() {
    const SerialCommKey key;
    if (!key.isOpen())
        QSKIP(qPrintable(QStringLiteral("no write access to HKLM\\%1 (error %2): run as an "
                                        "administrator, or under Wine")
                             .arg(QString::fromWCharArray(kSerialComm))
                             .arg(key.status())));
    m_saved = key.values();
}

// The ports the registry listed before, whatever a test did to the key.
void TestSerialCommWatch::cleanup() {
    SerialCommKey key;
    if (!key.isOpen())
        return;
    key.remove(kFirstValue);
    key.remove(kSecondValue);
    for (const auto& [value, port] : std::as_const(m_saved))
        key.set(value.c_str(), port);
}

void TestSerialCommWatch::shouldFollowPortsAddedRenamedAndRemoved() {
    SystemPorts ports({}, {});
    ports.refresh();
    const QStringList before = names(ports);
    QVERIFY(!before.contains(QStringLiteral("COM41")));
    QVERIFY2(!ports.refresh(), "a second look with nothing changed found a change");

    SerialCommKey key;
    QVERIFY(key.set(kFirstValue, QStringLiteral("COM41")));
    QVERIFY(seesAChange(ports));
    QVERIFY(names(ports).contains(QStringLiteral("COM41")));
    QVERIFY(!ports.refresh());

    QVERIFY(key.set(kFirstValue, QStringLiteral("COM42")));
    QVERIFY(seesAChange(ports));
    QVERIFY(names(ports).contains(QStringLiteral("COM42")));
    QVERIFY(!names(ports).contains(QStringLiteral("COM41")));

    QVERIFY(key.remove(kFirstValue));
    QVERIFY(seesAChange(ports));
    QCOMPARE(names(ports), before);
    QVERIFY(!ports.refresh());
}

void TestSerialCommWatch::shouldFollowTheListDeletedAndMadeAgain() {
    {
        SerialCommKey key;
        QVERIFY(key.set(kFirstValue, QStringLiteral("COM41")));
    }
    SystemPorts ports({}, {});
    ports.refresh();
    QVERIFY(names(ports).contains(QStringLiteral("COM41")));

    QVERIFY(deleteSerialCommKey());
    QVERIFY(seesAChange(ports));
    QCOMPARE(names(ports), QStringList());
    QVERIFY2(!ports.refresh(), "a look with the list still missing found a change");

    {
        SerialCommKey key;
        QVERIFY(key.set(kSecondValue, QStringLiteral("COM43")));
    }
    QVERIFY(seesAChange(ports));
    QCOMPARE(names(ports), QStringList{QStringLiteral("COM43")});

    // Watched again once it is back.
    {
        SerialCommKey key;
        QVERIFY(key.set(kFirstValue, QStringLiteral("COM41")));
    }
    QVERIFY(seesAChange(ports));
    QCOMPARE(names(ports), (QStringList{QStringLiteral("COM41"), QStringLiteral("COM43")}));
}

QTEST_GUILESS_MAIN(TestSerialCommWatch)
#include "tst_serialcommwatch.moc"
