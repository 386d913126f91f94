/*
 * Checks which identity DeviceIdentity chooses for a port and whether that identity later finds
 * the same port in a changed list. The first table covers the choice, its description and a lookup
 * at once; the second makes an identity from one list and looks it up in another. Both build their
 * entries with the helpers below, so no hardware is needed. A last test covers comparison and
 * debug output.
 */
#include "DeviceIdentity.h"
#include "PortEnumerator.h"

#include <QTest>

using kt9::DeviceIdentity;
using kt9::PortEntry;
using Entries = QList<PortEntry>;
using Kind = DeviceIdentity::Kind;
using Lookup = DeviceIdentity::Lookup;

namespace {

// Descriptions print these as four hex digits with the leading zero kept: 0x0403 and 0x6001 become
// "0403:6001".
constexpr quint16 kFtdiVendor = 0x0403;
constexpr quint16 kFt232Product = 0x6001;
constexpr quint16 kFt2232Product = 0x6010;

// A USB adapter as the enumerator lists it; empty texts are unknown.
PortEntry usbAdapter(const QString& name, const QString& socket, const QString& serialNumber,
                     quint16 productId = kFt232Product, const QString& usbInterface = "1.0") {
    PortEntry entry;
    entry.name = name;
    entry.device = "/dev/" + name.toLatin1();
    entry.usb = true;
    // A product id of 0 stands for an adapter whose ids could not be read, so the vendor id goes
    // to 0 with it.
    entry.vendorId = productId == 0 ? 0 : kFtdiVendor;
    entry.productId = productId;
    entry.serialNumber = serialNumber;
    entry.usbSocket = socket;
    // An entry without a socket gets no interface either, so the rows with no socket known cannot
    // be told apart by it.
    entry.usbInterface = socket.isEmpty() ? QString() : usbInterface;
    return entry;
}

// Works on its own copy, so the entry passed in can be used again without the link.
PortEntry withById(PortEntry entry, const QString& byIdPath) {
    entry.byIdPath = byIdPath;
    return entry;
}

// Sets no USB field, which leaves the device path as the thing to identify the port by.
PortEntry pathOnly(const QByteArray& device) {
    PortEntry entry;
    entry.name = kt9::PortEnumerator::displayName(device);
    entry.device = device;
    return entry;
}

// udev gives serial-less twins one by-id name.
const QString kSharedById = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART-if00-port0");

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data, so the two names
// must change together.
class TestDeviceIdentity : public QObject {
    Q_OBJECT
  private slots:
    void shouldTakeTheMostStableIdentityNoOtherShares_data();
    void shouldTakeTheMostStableIdentityNoOtherShares();
    void shouldFindOnlyItsOwnAdapter_data();
    void shouldFindOnlyItsOwnAdapter();
    void shouldCompareAndPrintAsDescribed();
};

// Values are streamed in the order of the columns, and QFETCH finds them by column name and type;
// a change here needs the same change in the test below.
void TestDeviceIdentity::shouldTakeTheMostStableIdentityNoOtherShares_data() {
    QTest::addColumn<PortEntry>("entry");
    QTest::addColumn<Entries>("others");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("canComeBack");
    const PortEntry serialA = usbAdapter("ttyUSB0", "1-2", "A1B2C3");
    QTest::newRow("unique serial number, by ids and number")
        << serialA << Entries{usbAdapter("ttyUSB1", "1-3", "D4E5F6")} << Kind::UsbSerial
        << "0403:6001 serial A1B2C3" << true;
    // The list holds the entry itself as well as the clone: only the second counts as a rival, and
    // the socket is then needed to separate them.
    QTest::newRow("serial number shared by a clone, by the socket")
        << serialA << Entries{serialA, usbAdapter("ttyUSB1", "1-3", "A1B2C3")} << Kind::UsbSocket
        << "0403:6001 serial A1B2C3 at USB socket 1-2" << true;
    QTest::newRow("same serial number on another model is no clone")
        << serialA << Entries{usbAdapter("ttyUSB1", "1-3", "A1B2C3", kFt2232Product)}
        << Kind::UsbSerial << "0403:6001 serial A1B2C3" << true;
    // Both ports share serial number and socket, so only interface 1.1 against 1.0 separates them,
    // and the description names it.
    QTest::newRow("ports of a dual adapter, by their interface")
        << usbAdapter("ttyUSB1", "1-2", "FT1", kFt2232Product, "1.1")
        << Entries{usbAdapter("ttyUSB0", "1-2", "FT1", kFt2232Product, "1.0")} << Kind::UsbSerial
        << "0403:6010 serial FT1 interface 1.1" << true;
    QTest::newRow("no serial number, alone: by the socket, not by the model")
        << usbAdapter("ttyUSB0", "1-2.4", {}) << Entries{} << Kind::UsbSocket
        << "0403:6001 at USB socket 1-2.4" << true;
    QTest::newRow("serial-less twins sharing a by-id link, by the socket")
        << withById(usbAdapter("ttyUSB0", "1-2", {}), kSharedById)
        << Entries{withById(usbAdapter("ttyUSB1", "1-3", {}), kSharedById)} << Kind::UsbSocket
        << "0403:6001 at USB socket 1-2" << true;
    // The shared link must not pass for an identity: with equal ids and neither serial number nor
    // socket, nothing is left to choose by.
    QTest::newRow("serial-less twins, no socket known")
        << withById(usbAdapter("ttyUSB0", {}, {}), kSharedById)
        << Entries{withById(usbAdapter("ttyUSB1", {}, {}), kSharedById)} << Kind::Unknown
        << "0403:6001, not told apart from its twin" << false;
    QTest::newRow("shared serial number, no socket known")
        << usbAdapter("ttyUSB0", {}, "A1B2C3") << Entries{usbAdapter("ttyUSB1", {}, "A1B2C3")}
        << Kind::Unknown << "0403:6001 serial A1B2C3, not told apart from its twin" << false;
    // The same entry as in the twins row above, but with no others: its model is now enough. The
    // kind depends on the list as much as on the entry.
    QTest::newRow("serial-less adapter alone, no socket known: by its model, never its name")
        << withById(usbAdapter("ttyUSB0", {}, {}), kSharedById) << Entries{} << Kind::UsbModel
        << "0403:6001" << true;
    // A serial number does not help without ids, even when no other adapter is listed.
    QTest::newRow("ttyUSB whose adapter could not be read")
        << usbAdapter("ttyUSB0", {}, "A1B2C3", 0) << Entries{} << Kind::Unknown
        << "0000:0000 serial A1B2C3, not told apart from its twin" << false;
    QTest::newRow("built-in port, by its path")
        << pathOnly("/dev/ttyS0") << Entries{pathOnly("/dev/ttyS1")} << Kind::Path << "/dev/ttyS0"
        << true;
    QTest::newRow("link to a pseudo-terminal, by the link")
        << pathOnly("/tmp/router-link") << Entries{} << Kind::Path << "/tmp/router-link" << true;
    // Still of kind Path, so it matches its entry now, although it cannot come back.
    QTest::newRow("pseudo-terminal by its own path, its number goes to the next terminal")
        << pathOnly("/dev/pts/7") << Entries{} << Kind::Path << "/dev/pts/7" << false;
    // The byte 0xff is shown as the four characters \xff, so the description stays readable.
    QTest::newRow("extra path with a byte that does not decode, shown escaped")
        << pathOnly("/tmp/link\xff") << Entries{} << Kind::Path << "/tmp/link\\xff" << true;
    QTest::newRow("entry with no device, no identity")
        << PortEntry{} << Entries{} << Kind::None << QString() << false;
}

void TestDeviceIdentity::shouldTakeTheMostStableIdentityNoOtherShares() {
    QFETCH(PortEntry, entry);
    QFETCH(Entries, others);
    QFETCH(Kind, kind);
    QFETCH(QString, description);
    QFETCH(bool, canComeBack);
    const DeviceIdentity identity = DeviceIdentity::of(entry, others);
    QCOMPARE(identity.kind(), kind);
    QCOMPARE(identity.describe(), description);
    QCOMPARE(identity.canComeBack(), canComeBack);
    // Unknown is not null: it has a description to show, yet it matches nothing.
    QCOMPARE(identity.isNull(), kind == Kind::None);
    // An Unknown identity must refuse even the entry it was made from, since a twin would fit
    // equally well.
    const bool named = kind != Kind::None && kind != Kind::Unknown;
    QCOMPARE(identity.matches(entry), named);
    Entries listed = others;
    // The clone row lists the entry already; a second copy would give the lookup two equal
    // candidates where one is expected.
    if (!listed.contains(entry))
        listed.append(entry);
    QCOMPARE(identity.lookup(listed).result, named ? Lookup::Found : Lookup::Absent);
}

// The identity is made while the port is open, among the ports present then;
// `later` is the list after the adapter was pulled and something plugged.
void TestDeviceIdentity::shouldFindOnlyItsOwnAdapter_data() {
    // `index` is the position in `later`, and -1 whenever the result is not Found.
    QTest::addColumn<PortEntry>("opened");
    QTest::addColumn<Entries>("present");
    QTest::addColumn<Entries>("later");
    QTest::addColumn<Lookup>("result");
    QTest::addColumn<qsizetype>("index");
    const PortEntry bareA = usbAdapter("ttyUSB1", "1-2", {});
    const PortEntry bareB = usbAdapter("ttyUSB0", "1-3", {});
    const Entries twins{bareB, bareA};
    // Same model, but socket 1-3 instead of 1-2. An identity that fell back to the model would
    // take the wrong twin here.
    QTest::newRow("serial-less twin pulled: the other twin is not it")
        << bareA << twins << Entries{bareB} << Lookup::Absent << qsizetype(-1);
    QTest::newRow("serial-less twin put back into its own socket, under another name")
        << bareA << twins << Entries{bareB, usbAdapter("ttyUSB1", "1-2", {})} << Lookup::Found
        << qsizetype(1);
    QTest::newRow("the twin alone, moved to another socket")
        << bareA << twins << Entries{usbAdapter("ttyUSB0", "1-4", {})} << Lookup::Absent
        << qsizetype(-1);
    // The socket alone is not enough: it is 1-2 again, but the product id is 6010 instead of 6001.
    QTest::newRow("the socket holds another model now")
        << bareA << twins << Entries{bareB, usbAdapter("ttyUSB1", "1-2", {}, kFt2232Product)}
        << Lookup::Absent << qsizetype(-1);
    // Model and socket both fit; the serial number that was empty before is what rules this
    // adapter out.
    QTest::newRow("the socket holds an adapter with a serial number now")
        << bareA << twins << Entries{bareB, usbAdapter("ttyUSB1", "1-2", "A1B2C3")}
        << Lookup::Absent << qsizetype(-1);

    const PortEntry cloneA = usbAdapter("ttyUSB0", "1-2", "A1B2C3");
    const PortEntry cloneB = usbAdapter("ttyUSB1", "1-3", "A1B2C3");
    const Entries clones{cloneA, cloneB};
    QTest::newRow("duplicate serial numbers: the clone left is not it")
        << cloneA << clones << Entries{usbAdapter("ttyUSB1", "1-3", "A1B2C3")} << Lookup::Absent
        << qsizetype(-1);
    // Both entries carry the serial number, so socket 1-2 decides, and the new name ttyUSB2 does
    // not matter.
    QTest::newRow("duplicate serial numbers: back in its own socket")
        << cloneA << clones << Entries{cloneB, usbAdapter("ttyUSB2", "1-2", "A1B2C3")}
        << Lookup::Found << qsizetype(1);

    const PortEntry unique = usbAdapter("ttyUSB0", "1-2", "A1B2C3");
    // Unique when opened, so neither the socket nor the name counts: the entry at index 2 is found
    // by its serial number, past two adapters of the same model.
    QTest::newRow("unique serial number, found in another socket under another name")
        << unique << Entries{unique, bareB}
        << Entries{bareB, usbAdapter("ttyUSB1", "1-4", {}), usbAdapter("ttyUSB2", "1-5", "A1B2C3")}
        << Lookup::Found << qsizetype(2);
    QTest::newRow("another unit of the model in its socket, under its name")
        << unique << Entries{unique} << Entries{usbAdapter("ttyUSB0", "1-2", "D4E5F6")}
        << Lookup::Absent << qsizetype(-1);
    // The identity was made while the number was unique. Now two entries fit, and the lookup
    // reports that instead of preferring the one in the old socket.
    QTest::newRow("a clone of a unique serial number came: it cannot tell which")
        << unique << Entries{unique} << Entries{unique, usbAdapter("ttyUSB1", "1-3", "A1B2C3")}
        << Lookup::Ambiguous << qsizetype(-1);
    QTest::newRow("the other port of a dual adapter is not it")
        << usbAdapter("ttyUSB0", "1-2", "FT1", kFt2232Product, "1.0")
        << Entries{usbAdapter("ttyUSB0", "1-2", "FT1", kFt2232Product, "1.0"),
                   usbAdapter("ttyUSB1", "1-2", "FT1", kFt2232Product, "1.1")}
        << Entries{usbAdapter("ttyUSB1", "1-2", "FT1", kFt2232Product, "1.1")} << Lookup::Absent
        << qsizetype(-1);

    // With neither serial number nor socket the identity is Unknown, so the very same entry in
    // `later` is not found either.
    const PortEntry unplaced = usbAdapter("ttyUSB0", {}, {});
    QTest::newRow("twins with no socket known are never found, not even unmoved")
        << unplaced << Entries{unplaced, usbAdapter("ttyUSB1", {}, {})}
        << Entries{unplaced, usbAdapter("ttyUSB1", {}, {})} << Lookup::Absent << qsizetype(-1);
    QTest::newRow("a path back") << pathOnly("/tmp/router") << Entries{}
                                 << Entries{pathOnly("/dev/ttyS0"), pathOnly("/tmp/router")}
                                 << Lookup::Found << qsizetype(1);
    QTest::newRow("a path does not follow a new name")
        << pathOnly("/dev/ttyS0") << Entries{} << Entries{pathOnly("/dev/ttyS1")} << Lookup::Absent
        << qsizetype(-1);
    // Both sides have an empty device; comparing them as paths would wrongly give a match.
    QTest::newRow("no identity finds not even an empty entry")
        << PortEntry{} << Entries{} << Entries{PortEntry{}} << Lookup::Absent << qsizetype(-1);
}

void TestDeviceIdentity::shouldFindOnlyItsOwnAdapter() {
    QFETCH(PortEntry, opened);
    QFETCH(Entries, present);
    QFETCH(Entries, later);
    QFETCH(Lookup, result);
    QFETCH(qsizetype, index);
    // The lookup sees only `later`; what it knows of `present` is what went into the identity when
    // it was made.
    const DeviceIdentity::Match match = DeviceIdentity::of(opened, present).lookup(later);
    QCOMPARE(match.result, result);
    QCOMPARE(match.index, index);
}

void TestDeviceIdentity::shouldCompareAndPrintAsDescribed() {
    const PortEntry entry = usbAdapter("ttyUSB0", "1-2", "A1B2C3");
    const DeviceIdentity adapter = DeviceIdentity::of(entry, {entry});
    // Name, socket and link all differ from the first entry. The two identities are equal because
    // a unique serial number leaves these out.
    const PortEntry elsewhere = withById(usbAdapter("ttyUSB7", "1-4", "A1B2C3"), kSharedById);
    QCOMPARE(adapter, DeviceIdentity::of(elsewhere, {elsewhere}));
    // Differs from the first entry in the last character of the serial number only.
    const PortEntry other = usbAdapter("ttyUSB0", "1-2", "A1B2C4");
    QVERIFY(adapter != DeviceIdentity::of(other, {other}));
    QVERIFY(adapter != DeviceIdentity{});

    QString printed;
    // The temporary QDebug ends with this statement, so the text is complete before it is
    // compared. It puts a space after each item, hence the one at the end of the expected text.
    QDebug(&printed) << adapter << DeviceIdentity{} << Lookup::Ambiguous;
    QCOMPARE(printed,
             QStringLiteral("DeviceIdentity(0403:6001 serial A1B2C3) DeviceIdentity() Ambiguous "));
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestDeviceIdentity)
#include "tst_deviceidentity.moc"
