#include "DeviceIdentity.h"
#include "PortEnumerator.h"

#include <QTest>

using kt9::DeviceIdentity;
using kt9::PortEntry;

namespace {

constexpr quint16 kFtdiVendor = 0x0403;
constexpr quint16 kFt232Product = 0x6001;
constexpr quint16 kFt2232Product = 0x6010;

// A USB adapter as the enumerator lists it; empty texts are unknown.
PortEntry usbAdapter(const QString& name, quint16 productId, const QString& serialNumber,
                     const QString& byIdPath = {}) {
    PortEntry entry;
    entry.name = name;
    entry.device = "/dev/" + name.toLatin1();
    entry.usb = true;
    entry.vendorId = productId == 0 ? 0 : kFtdiVendor;
    entry.productId = productId;
    entry.serialNumber = serialNumber;
    entry.byIdPath = byIdPath;
    return entry;
}

PortEntry pathOnly(const QByteArray& device) {
    PortEntry entry;
    entry.name = kt9::PortEnumerator::displayName(device);
    entry.device = device;
    return entry;
}

const QString kById = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART-if00-port0");

} // namespace

class TestDeviceIdentity : public QObject {
    Q_OBJECT
  private slots:
    void shouldTakeTheMostStableIdentity_data();
    void shouldTakeTheMostStableIdentity();
    void shouldKnowTheDeviceUnderAnyName_data();
    void shouldKnowTheDeviceUnderAnyName();
    void shouldCompareAndPrintAsDescribed();
};

void TestDeviceIdentity::shouldTakeTheMostStableIdentity_data() {
    QTest::addColumn<PortEntry>("entry");
    QTest::addColumn<DeviceIdentity::Kind>("kind");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("canComeBack");
    QTest::newRow("adapter with a serial number, by its ids and number")
        << usbAdapter("ttyUSB0", kFt232Product, "A1B2C3", kById) << DeviceIdentity::Kind::UsbSerial
        << "0403:6001 serial A1B2C3" << true;
    QTest::newRow("adapter without a serial number, by its by-id link")
        << usbAdapter("ttyUSB0", kFt232Product, {}, kById) << DeviceIdentity::Kind::ById << kById
        << true;
    QTest::newRow("serial number without ids, by its by-id link")
        << usbAdapter("ttyUSB0", 0, "A1B2C3", kById) << DeviceIdentity::Kind::ById << kById << true;
    QTest::newRow("adapter with neither, by its path")
        << usbAdapter("ttyACM0", kFt232Product, {}) << DeviceIdentity::Kind::Path << "/dev/ttyACM0"
        << true;
    QTest::newRow("built-in port, by its path")
        << pathOnly("/dev/ttyS0") << DeviceIdentity::Kind::Path << "/dev/ttyS0" << true;
    QTest::newRow("link to a pseudo-terminal, by the link")
        << pathOnly("/tmp/router-link") << DeviceIdentity::Kind::Path << "/tmp/router-link" << true;
    QTest::newRow("pseudo-terminal by its own path, its number goes to the next terminal")
        << pathOnly("/dev/pts/7") << DeviceIdentity::Kind::Path << "/dev/pts/7" << false;
    QTest::newRow("extra path with a byte that does not decode, shown escaped")
        << pathOnly("/tmp/link\xff") << DeviceIdentity::Kind::Path << "/tmp/link\\xff" << true;
    QTest::newRow("entry with no device, no identity")
        << PortEntry{} << DeviceIdentity::Kind::None << QString() << false;
}

void TestDeviceIdentity::shouldTakeTheMostStableIdentity() {
    QFETCH(PortEntry, entry);
    QFETCH(DeviceIdentity::Kind, kind);
    QFETCH(QString, description);
    QFETCH(bool, canComeBack);
    const DeviceIdentity identity = DeviceIdentity::of(entry);
    QCOMPARE(identity.kind(), kind);
    QCOMPARE(identity.describe(), description);
    QCOMPARE(identity.canComeBack(), canComeBack);
    QCOMPARE(identity.isNull(), kind == DeviceIdentity::Kind::None);
    QCOMPARE(identity.matches(entry), !identity.isNull());
}

void TestDeviceIdentity::shouldKnowTheDeviceUnderAnyName_data() {
    QTest::addColumn<PortEntry>("opened");
    QTest::addColumn<PortEntry>("listed");
    QTest::addColumn<bool>("matches");
    const PortEntry adapter = usbAdapter("ttyUSB0", kFt232Product, "A1B2C3");
    QTest::newRow("adapter replugged under another name")
        << adapter << usbAdapter("ttyUSB1", kFt232Product, "A1B2C3") << true;
    QTest::newRow("adapter replugged into another socket, by-id link changed")
        << usbAdapter("ttyUSB0", kFt232Product, "A1B2C3", kById)
        << usbAdapter("ttyUSB0", kFt232Product, "A1B2C3", kById + "-other") << true;
    QTest::newRow("another unit of the same model under the old name")
        << adapter << usbAdapter("ttyUSB0", kFt232Product, "D4E5F6") << false;
    QTest::newRow("same serial number on another product")
        << adapter << usbAdapter("ttyUSB0", kFt2232Product, "A1B2C3") << false;
    QTest::newRow("same serial number, ids unknown now")
        << adapter << usbAdapter("ttyUSB0", 0, "A1B2C3") << false;
    QTest::newRow("by-id link under another name")
        << usbAdapter("ttyUSB0", kFt232Product, {}, kById)
        << usbAdapter("ttyUSB1", kFt232Product, {}, kById) << true;
    QTest::newRow("by-id link gone") << usbAdapter("ttyUSB0", kFt232Product, {}, kById)
                                     << usbAdapter("ttyUSB0", kFt232Product, {}) << false;
    QTest::newRow("path back") << pathOnly("/tmp/router") << pathOnly("/tmp/router") << true;
    QTest::newRow("path identity does not follow a new name")
        << pathOnly("/dev/ttyS0") << pathOnly("/dev/ttyS1") << false;
    QTest::newRow("no identity matches not even an empty entry")
        << PortEntry{} << PortEntry{} << false;
}

void TestDeviceIdentity::shouldKnowTheDeviceUnderAnyName() {
    QFETCH(PortEntry, opened);
    QFETCH(PortEntry, listed);
    QFETCH(bool, matches);
    QCOMPARE(DeviceIdentity::of(opened).matches(listed), matches);
}

void TestDeviceIdentity::shouldCompareAndPrintAsDescribed() {
    const DeviceIdentity adapter =
        DeviceIdentity::of(usbAdapter("ttyUSB0", kFt232Product, "A1B2C3"));
    QCOMPARE(adapter, DeviceIdentity::of(usbAdapter("ttyUSB7", kFt232Product, "A1B2C3", kById)));
    QVERIFY(adapter != DeviceIdentity::of(usbAdapter("ttyUSB0", kFt232Product, "A1B2C4")));
    QVERIFY(adapter != DeviceIdentity{});

    QString printed;
    QDebug(&printed) << adapter << DeviceIdentity{};
    QCOMPARE(printed, QStringLiteral("DeviceIdentity(0403:6001 serial A1B2C3) DeviceIdentity() "));
}

QTEST_GUILESS_MAIN(TestDeviceIdentity)
#include "tst_deviceidentity.moc"
