/*
 * Tests how serial ports are found, named and recognised again. Most cases build a throwaway sysfs
 * and /dev tree, point a PortEnumerator at it, call refresh() and then read names() or entries(),
 * which hold the result of that look. Cases about change refresh once or twice to settle, alter
 * the tree or the environment, and check what the next refresh() returns. The environment variable
 * for extra ports is shared by the whole process, so a test that depends on it first creates a
 * guard that restores it. The last test also takes a DeviceIdentity from one look and searches for
 * it in a later one.
 */
#include "DeviceIdentity.h"
#include "FakeTtyTree.h"
#include "PortEnumerator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using kt9::DeviceIdentity;
using kt9::PortEnumerator;
using kt9::test::FakeTtyTree;

namespace {

// The enumerator reads this variable by itself during refresh(), so the name here must match the
// one it uses, or the extra ports set by the tests would not show up.
constexpr char kExtraPortsVariable[] = "KT9_EXTRA_PORTS";

// Sets or clears KT9_EXTRA_PORTS for one test and restores it afterwards.
class ExtraPortsVariable {
  public:
    // The flag is kept beside the value because qgetenv() returns an empty array both for an unset
    // variable and for one set to nothing.
    ExtraPortsVariable()
        : m_saved(qgetenv(kExtraPortsVariable)),
          m_wasSet(qEnvironmentVariableIsSet(kExtraPortsVariable)) {}
    ~ExtraPortsVariable() {
        if (m_wasSet) {
            qputenv(kExtraPortsVariable, m_saved);
        } else {
            // A variable that was absent is removed again, not set to an empty string, so that
            // later tests see the environment as it was.
            qunsetenv(kExtraPortsVariable);
        }
    }
    // A copy would restore the variable a second time, at a moment when another guard may already
    // have changed it.
    ExtraPortsVariable(const ExtraPortsVariable&) = delete;
    ExtraPortsVariable& operator=(const ExtraPortsVariable&) = delete;

    void set(const QByteArray& value) { qputenv(kExtraPortsVariable, value); }
    void unset() { qunsetenv(kExtraPortsVariable); }

  private:
    QByteArray m_saved;
    bool m_wasSet;
};

// Takes a new look before reading, since names() alone gives the result of the last refresh().
// Whether anything changed is ignored here.
QStringList namesOf(PortEnumerator& enumerator) {
    enumerator.refresh();
    return enumerator.names();
}

// Runs the variable's current value through parsing and display naming without any enumerator, so
// the result holds no system ports.
QStringList extraPorts() {
    QStringList names;
    for (const QByteArray& path : PortEnumerator::parseExtraPorts(qgetenv(kExtraPortsVariable)))
        names << PortEnumerator::displayName(path);
    return names;
}

using UsbAttributes = QMap<QString, QByteArray>;

// A small sysfs tty class and /dev in a temporary directory, laid out as the
// kernel lays them out: each tty's "device" links to its device directory,
// and a USB adapter's device sits below the USB device that holds idVendor.
class FakeSystem {
  public:
    QString sysClassTty() const { return m_root.filePath("sys/class/tty"); }
    QString devDir() const { return m_root.filePath("dev"); }
    // Gives an enumerator that has not looked yet; its first refresh() reads the tree as it is at
    // that time. The paths go in as bytes in the file system's encoding.
    kt9::PortEnumerator enumerator() const {
        return kt9::PortEnumerator(QFile::encodeName(sysClassTty()), QFile::encodeName(devDir()));
    }

    // A UART slot of the 8250 driver; type 0 means no UART behind it.
    void addUart(const QString& name, const QByteArray& type) {
        const QString device = makeDir("sys/devices/platform/serial8250/" + name);
        // makeDir() wants a path relative to the root, but device is absolute. With a root of
        // "/tmp/x", 6 characters long, mid(7) drops the root and its slash and leaves
        // "sys/devices/...". The driver directory is what sets a UART apart from the terminals
        // below, which have none.
        makeDir(device.mid(m_root.path().size() + 1) + "/driver");
        addTty(name, device);
        write("sys/class/tty/" + name + "/type", type);
    }

    // A terminal with no serial device behind it: a virtual console, the
    // controlling terminal, the pty master clone. Only a class entry (sysfs
    // gives their devices no driver) and a node.
    void addTerminal(const QString& name) {
        const QString device = makeDir("sys/devices/virtual/tty/" + name);
        addTty(name, device);
    }

    // A USB adapter; levelsBelowUsbDevice is 1 for a CDC ACM tty (its device
    // is the interface), 2 for a usb-serial one (interface, then port).
    void addUsbAdapter(const QString& name, const QString& usbDevice, int levelsBelowUsbDevice,
                       const UsbAttributes& attributes) {
        const QString usb = "sys/devices/pci0000:00/usb1/" + usbDevice;
        makeDir(usb);
        // The newline is there because sysfs ends its attribute files with one; a reader has to
        // strip it before it parses the hex digits.
        write(usb + "/idVendor", "0403\n");
        // An attribute missing from the map gets no file at all, which is how sysfs shows a device
        // that does not report it.
        for (auto it = attributes.begin(); it != attributes.end(); ++it)
            write(usb + '/' + it.key(), it.value() + '\n');
        // For device "1-2" and name "ttyUSB0", one level gives ".../1-2/1-2:1.0" and two levels
        // give ".../1-2/1-2:1.0/ttyUSB0". A search for idVendor must therefore climb one or two
        // directories from the tty's device.
        QString device = usb + '/' + usbDevice + ":1.0";
        if (levelsBelowUsbDevice == 2)
            device += '/' + name;
        makeDir(device + "/driver");
        // The path is made absolute because it becomes the target of a link, and a relative target
        // would be resolved from the link's own directory.
        addTty(name, m_root.filePath(device));
    }

    // The link udev makes in /dev/serial/by-id, relative as udev makes it.
    void addByIdLink(const QString& linkName, const QString& name) {
        makeDir("dev/serial/by-id");
        // From dev/serial/by-id, "../../ttyS0" leads back to dev/ttyS0. QFile::link() fails if the
        // link name is already taken, so each link name can be used once per tree.
        if (!QFile::link("../../" + name, m_root.filePath("dev/serial/by-id/" + linkName)))
            qFatal("cannot link %s", qPrintable(linkName));
    }

    // Takes away the class entry and the node, which is enough for the port to vanish from a look.
    // The device directory under sys/devices stays, because removing the class entry deletes the
    // "device" link and does not follow it.
    void remove(const QString& name) {
        QVERIFY(QDir(m_root.filePath("sys/class/tty/" + name)).removeRecursively());
        QVERIFY(QFile::remove(m_root.filePath("dev/" + name)));
    }

  private:
    // Owns the tree and deletes it from disk when the object goes, so the paths handed out above
    // are good only while this FakeSystem lives.
    QTemporaryDir m_root;

    QString makeDir(const QString& relative) {
        const QString path = m_root.filePath(relative);
        // mkpath() also succeeds when the directory exists, so callers may ask for the same one
        // again. A failure ends the program through qFatal(), because QVERIFY contains a plain
        // return and cannot be used in a function that returns a value.
        if (!QDir().mkpath(path))
            qFatal("cannot create %s", qPrintable(path));
        return path;
    }
    void write(const QString& relative, const QByteArray& bytes) {
        QFile file(m_root.filePath(relative));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
    }
    // Registers the tty the way a scan meets it: a class directory, its "device" link and a node.
    // The directory comes first because the link is made inside it, and device must be an absolute
    // path because the link stores it unchanged.
    void addTty(const QString& name, const QString& device) {
        makeDir("sys/class/tty/" + name);
        if (!QFile::link(device, m_root.filePath("sys/class/tty/" + name + "/device")))
            qFatal("cannot link %s", qPrintable(name));
        makeDir("dev");
        // The node is an empty ordinary file, so it can be looked up by name but does not behave
        // as a terminal.
        write("dev/" + name, {});
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot once for each row
// of the function with the same name plus "_data". The rows reach the test through QFETCH, by
// column name and exact type.
class TestPortEnumerator : public QObject {
    Q_OBJECT
  private slots:
    void extraPortsParsed_data();
    void extraPortsParsed();
    void extraPortsFollowSystemPorts();
    void environmentReadOnEveryCall();
    void systemPortsAreRealAndStable_data();
    void systemPortsAreRealAndStable();
    void extraPortsKeepTheirBytes_data();
    void extraPortsKeepTheirBytes();
    void displayNameShowsWhatIsThere_data();
    void displayNameShowsWhatIsThere();
    void extraPortEntriesOpenAsGiven();
    void usbAdapterShowsItsIdentity_data();
    void usbAdapterShowsItsIdentity();
    void refreshReportsOnlyChanges_data();
    void refreshReportsOnlyChanges();
    void identitiesAreReadOnEveryLook_data();
    void identitiesAreReadOnEveryLook();
    void pulledAdapterIsFoundOnlyInItsOwnPlace_data();
    void pulledAdapterIsFoundOnlyInItsOwnPlace();
};

void TestPortEnumerator::extraPortsParsed_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty") << QByteArray("") << QStringList{};
    QTest::newRow("one path") << QByteArray("/dev/pts/3") << QStringList{"/dev/pts/3"};
    QTest::newRow("order kept") << QByteArray("/tmp/b,/dev/pts/7,/tmp/a")
                                << QStringList{"/tmp/b", "/dev/pts/7", "/tmp/a"};
    QTest::newRow("spaces belong to the path")
        << QByteArray(" /tmp/a ,/tmp/b") << QStringList{" /tmp/a ", "/tmp/b"};
    QTest::newRow("empty entries dropped")
        << QByteArray(",/tmp/a,,,/tmp/b,") << QStringList{"/tmp/a", "/tmp/b"};
    // In the C++ literal each pair of backslashes is one byte, so the variable holds
    // /tmp/a\,b,/tmp/c\\d. Only the second comma separates, which gives two paths, "/tmp/a,b" and
    // "/tmp/c\d".
    QTest::newRow("escaped comma and backslash")
        << QByteArray("/tmp/a\\,b,/tmp/c\\\\d") << QStringList{"/tmp/a,b", "/tmp/c\\d"};
    QTest::newRow("only separators") << QByteArray(",,,") << QStringList{};
}

void TestPortEnumerator::extraPortsParsed() {
    QFETCH(QByteArray, value);
    QFETCH(QStringList, expected);
    ExtraPortsVariable variable;
    // The value takes the route through the environment rather than going straight to the parser,
    // so the "empty" row covers a variable that is set but holds nothing.
    variable.set(value);
    QCOMPARE(extraPorts(), expected);
}

void TestPortEnumerator::extraPortsFollowSystemPorts() {
    ExtraPortsVariable variable;
    variable.unset();
    PortEnumerator enumerator;
    // The machine's own ports are listed first with the variable unset, so the expectation fits a
    // host with any number of ports. The extra ports must then come after them in the order given,
    // not sorted in among them.
    const QStringList system = namesOf(enumerator);

    variable.set("/tmp/kt9-a,/tmp/kt9-b");
    const QStringList expected = system + QStringList{"/tmp/kt9-a", "/tmp/kt9-b"};
    QCOMPARE(namesOf(enumerator), expected);
}

void TestPortEnumerator::environmentReadOnEveryCall() {
    ExtraPortsVariable variable;
    // One enumerator serves all three steps on purpose: a value remembered from an earlier look
    // would show up as a failure here.
    PortEnumerator enumerator;
    variable.set("/tmp/kt9-first");
    QVERIFY(namesOf(enumerator).endsWith(QStringLiteral("/tmp/kt9-first")));

    variable.set("/tmp/kt9-second");
    const QStringList second = namesOf(enumerator);
    QVERIFY(second.endsWith(QStringLiteral("/tmp/kt9-second")));
    // A new value must replace the old extra ports, not add to them.
    QVERIFY(!second.contains(QStringLiteral("/tmp/kt9-first")));

    variable.unset();
    QVERIFY(!namesOf(enumerator).contains(QStringLiteral("/tmp/kt9-second")));
}

void TestPortEnumerator::systemPortsAreRealAndStable_data() {
    QTest::addColumn<bool>("fixture");
    QTest::addColumn<QStringList>("expected");
    // This machine may have no serial port at all; the tree below always has.
    QTest::newRow("this machine") << false << QStringList();
    // Numbers in names sort by value: ttyS2 comes before ttyS10, where a plain text comparison
    // would put ttyS10 first. ttyS3 is left out because its type is 0.
    QTest::newRow("ports among consoles, a pty master and empty slots")
        << true << QStringList{"ttyACM0", "ttyS2", "ttyS10", "ttyUSB0"};
}

void TestPortEnumerator::systemPortsAreRealAndStable() {
    QFETCH(bool, fixture);
    QFETCH(QStringList, expected);
    ExtraPortsVariable variable;
    variable.unset();
    FakeSystem system;
    if (fixture) {
        for (const char* name : {"tty", "tty0", "tty1", "console", "ptmx"})
            system.addTerminal(QLatin1String(name));
        system.addUart("ttyS10", "4");
        system.addUart("ttyS2", "4");
        system.addUart("ttyS3", "0");
        system.addUsbAdapter("ttyUSB0", "1-1", 2, {{"serial", "1"}});
        system.addUsbAdapter("ttyACM0", "1-2", 1, {});
    }
    // Makes a new enumerator with nothing remembered on each call, for the fake tree or for the
    // real machine depending on the row.
    const auto scan = [&] { return fixture ? system.enumerator() : PortEnumerator(); };
    const QString devDir = fixture ? system.devDir() : QStringLiteral("/dev");

    PortEnumerator enumerator = scan();
    const QStringList first = namesOf(enumerator);
    // The list for the real machine cannot be known beforehand, so that row is held only to the
    // general rules below.
    if (fixture)
        QCOMPARE(first, expected);
    const QStringList again = namesOf(enumerator);
    QCOMPARE(again, first);
    QCOMPARE(
        [&] {
            PortEnumerator fresh = scan();
            return namesOf(fresh);
        }(),
        first); // a fresh scan agrees with the cached one

    // A set drops duplicates, so equal sizes mean that no name is listed twice.
    QCOMPARE(QSet<QString>(first.begin(), first.end()).size(), first.size());
    for (const QString& name : first) {
        // System ports are named by their bare node name, while extra ports carry a full path.
        QVERIFY2(!name.contains(QLatin1Char('/')), qPrintable(name));
        const QFileInfo node(devDir + QLatin1Char('/') + name);
        QVERIFY2(node.exists(), qPrintable(node.filePath()));
        // Never the virtual consoles or the controlling terminal.
        QVERIFY2(!QStringList({"tty", "console", "ptmx"}).contains(name), qPrintable(name));
        // Catches virtual consoles: "tty1" has a digit at index 3 and fails, "ttyS2" has an S
        // there and passes. The size test comes first because at(3) is out of range for a name as
        // short as "tty".
        QVERIFY2(
            !(name.startsWith(QLatin1String("tty")) && name.size() > 3 && name.at(3).isDigit()),
            qPrintable(name));
    }
}

void TestPortEnumerator::extraPortsKeepTheirBytes_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QList<QByteArray>>("paths");
    QTest::newRow("trailing space kept")
        << QByteArray("/tmp/link ,/tmp/b") << QList<QByteArray>{"/tmp/link ", "/tmp/b"};
    // 0xff and 0xfe never occur in UTF-8, and 0xe9 at the end is an unfinished sequence. Decoding
    // to a QString and encoding back would lose them, and the path would no longer name the same
    // file.
    QTest::newRow("bytes that are not UTF-8 kept")
        << QByteArray("/tmp/\xff\xfe port,/tmp/caf\xe9")
        << QList<QByteArray>{"/tmp/\xff\xfe port", "/tmp/caf\xe9"};
    QTest::newRow("escaped separator and backslash")
        << QByteArray("/tmp/a\\,b\\\\,/tmp/c") << QList<QByteArray>{"/tmp/a,b\\", "/tmp/c"};
    // The variable holds /tmp/\x, and the backslash disappears although x needs no escaping.
    QTest::newRow("backslash before an ordinary byte takes it")
        << QByteArray("/tmp/\\x") << QList<QByteArray>{"/tmp/x"};
    // With no byte after it the backslash has nothing to escape, so it stays as part of the path.
    QTest::newRow("lone backslash at the end kept")
        << QByteArray("/tmp/a\\") << QList<QByteArray>{"/tmp/a\\"};
    // The variable holds ,\,, and splits at its first and last commas. The empty pieces on both
    // sides are dropped and the escaped comma in the middle remains as a path of one byte.
    QTest::newRow("escaped comma alone is a path") << QByteArray(",\\,,") << QList<QByteArray>{","};
}

void TestPortEnumerator::extraPortsKeepTheirBytes() {
    QFETCH(QByteArray, value);
    QFETCH(QList<QByteArray>, paths);
    // Compares raw bytes rather than display names, because the bytes are what must survive for
    // the port to be opened.
    QCOMPARE(PortEnumerator::parseExtraPorts(value), paths);
}

void TestPortEnumerator::displayNameShowsWhatIsThere_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("ASCII") << QByteArray("/dev/pts/3") << QStringLiteral("/dev/pts/3");
    QTest::newRow("UTF-8 decoded")
        << QByteArray("/tmp/caf\xc3\xa9 \xe2\x82\xac") << QStringLiteral("/tmp/caf\u00e9 \u20ac");
    // 0xe9 opens a three-byte UTF-8 sequence but nothing follows, so the name shows the four
    // characters \xe9 in its place.
    QTest::newRow("Latin-1 byte shown as hex")
        << QByteArray("/tmp/caf\xe9") << QStringLiteral("/tmp/caf\\xe9");
    // 0xe2 calls for two more bytes and only 0x82 is there. Both bytes are shown as hex, so none
    // of the path is hidden.
    QTest::newRow("sequence cut at the end")
        << QByteArray("/tmp/a\xe2\x82") << QStringLiteral("/tmp/a\\xe2\\x82");
    // 0xc0 0xaf is a two-byte spelling of the slash, 0x2f. UTF-8 allows only the shortest form,
    // and decoding this one would show a separator that the path does not have.
    QTest::newRow("overlong form")
        << QByteArray("/tmp/\xc0\xaf") << QStringLiteral("/tmp/\\xc0\\xaf");
    // The three bytes would decode to U+D800, half of a surrogate pair, which UTF-8 does not allow
    // as a character.
    QTest::newRow("encoded surrogate")
        << QByteArray("/\xed\xa0\x80") << QStringLiteral("/\\xed\\xa0\\x80");
    // Newline and DEL are valid ASCII but invisible or disruptive in a label, so they too appear
    // as hex. The expected text reads \x0a, then the letter b, then \x7f.
    QTest::newRow("control bytes")
        << QByteArray("/tmp/a\nb\x7f") << QStringLiteral("/tmp/a\\x0ab\\x7f");
    // These bytes encode U+1F50C, which needs two UTF-16 units in a QString, so the row covers
    // characters beyond 16 bits.
    QTest::newRow("four-byte sequence")
        << QByteArray("/\xf0\x9f\x94\x8c") << QString::fromUtf8("/\xf0\x9f\x94\x8c");
}

void TestPortEnumerator::displayNameShowsWhatIsThere() {
    QFETCH(QByteArray, path);
    QFETCH(QString, name);
    QCOMPARE(PortEnumerator::displayName(path), name);
}

void TestPortEnumerator::extraPortEntriesOpenAsGiven() {
    ExtraPortsVariable variable;
    FakeSystem system;
    // Nothing has been added to this tree, so even its sys/class/tty and dev directories are
    // missing. The look must cope with that and list just the two extra ports.
    PortEnumerator enumerator = system.enumerator();
    variable.set("/tmp/kt9 link ,/tmp/caf\xe9\\,1");
    // The first look reports a change because the list goes from empty to two entries.
    QVERIFY(enumerator.refresh());
    QCOMPARE(enumerator.entries().size(), 2);
    const kt9::PortEntry& first = enumerator.entries().at(0);
    const kt9::PortEntry& second = enumerator.entries().at(1);
    // device keeps the exact bytes for opening and name is the readable form. They agree for the
    // first port, but in the second the byte 0xe9 is kept in device and written out as \xe9 in
    // name.
    QCOMPARE(first.device, QByteArray("/tmp/kt9 link "));
    QCOMPARE(first.name, QStringLiteral("/tmp/kt9 link "));
    QCOMPARE(second.device, QByteArray("/tmp/caf\xe9,1"));
    QCOMPARE(second.name, QStringLiteral("/tmp/caf\\xe9,1"));
    QVERIFY(first.extra && second.extra);
}

void TestPortEnumerator::usbAdapterShowsItsIdentity_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("levelsBelowUsbDevice");
    QTest::addColumn<UsbAttributes>("attributes");
    QTest::addColumn<QString>("identity");
    QTest::addColumn<quint16>("productId");
    QTest::addColumn<QString>("byIdLink");
    QTest::newRow("usb-serial adapter")
        << "ttyUSB0" << 2
        << UsbAttributes{{"manufacturer", "FTDI"},
                         {"product", "FT232R USB UART"},
                         {"serial", "A50285BI"},
                         {"idProduct", "6001"}}
        << "FTDI FT232R USB UART, serial A50285BI" << quint16(0x6001)
        << "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    // The id "fa0c" has letters in it, so it comes out as 0xFA0C only if it is read as
    // hexadecimal. The maker's name is stored as UTF-8 bytes and must be decoded for display.
    QTest::newRow("CDC ACM modem, UTF-8 maker, hex product id")
        << "ttyACM0" << 1
        << UsbAttributes{{"manufacturer", "M\xc3\xbcller"},
                         {"product", "KT-9 link"},
                         {"idProduct", "fa0c"}}
        << QString::fromUtf8("M\xc3\xbcller KT-9 link") << quint16(0xFA0C) << "usb-KT9-if00";
    // With no maker or product the identity starts directly at "serial", without a stray space or
    // comma. The serial number is text and keeps its leading zeros, and a missing product id reads
    // as 0.
    QTest::newRow("serial number only, no product id, no by-id link")
        << "ttyUSB3" << 2 << UsbAttributes{{"serial", "0001"}} << "serial 0001" << quint16(0)
        << QString();
}

void TestPortEnumerator::usbAdapterShowsItsIdentity() {
    QFETCH(QString, name);
    QFETCH(int, levelsBelowUsbDevice);
    QFETCH(UsbAttributes, attributes);
    QFETCH(QString, identity);
    QFETCH(quint16, productId);
    QFETCH(QString, byIdLink);
    ExtraPortsVariable variable;
    variable.unset();
    FakeSystem system;
    system.addUart("ttyS0", "4");
    system.addUart("ttyS1", "0"); // an empty slot is not a port
    system.addUsbAdapter(name, "1-2", levelsBelowUsbDevice, attributes);
    system.addByIdLink("pci-0000:00:16.3-serial", "ttyS0"); // another device's link
    if (!byIdLink.isEmpty())
        system.addByIdLink(byIdLink, name);

    PortEnumerator enumerator = system.enumerator();
    QVERIFY(enumerator.refresh());
    QStringList expected{"ttyS0", name};
    std::sort(expected.begin(), expected.end()); // ttyACM before ttyS before ttyUSB
    QCOMPARE(enumerator.names(), expected);
    const qsizetype usbIndex = expected.indexOf(name);
    const kt9::PortEntry& usb = enumerator.entries().at(usbIndex);
    QCOMPARE(usb.device, QFile::encodeName(system.devDir() + '/' + name));
    QVERIFY(usb.usb);
    QCOMPARE(usb.identity(), identity);
    QCOMPARE(usb.vendorId, quint16(0x0403));
    QCOMPARE(usb.productId, productId);
    QCOMPARE(usb.byIdPath,
             byIdLink.isEmpty() ? QString() : system.devDir() + "/serial/by-id/" + byIdLink);
    // The socket is the name of the USB device's directory, and the interface is what follows the
    // colon in "1-2:1.0". Both must come out the same whether the tty sits one or two levels below
    // the device.
    QCOMPARE(usb.usbSocket, QStringLiteral("1-2"));
    QCOMPARE(usb.usbInterface, QStringLiteral("1.0"));
    // There are exactly two entries, so 1 - usbIndex is the other one: ttyACM0 sorts to 0 and
    // leaves the UART at 1, ttyUSB0 sorts to 1 and leaves it at 0.
    const kt9::PortEntry& uart = enumerator.entries().at(1 - usbIndex);
    QVERIFY(!uart.usb);
    QCOMPARE(uart.usbSocket, QString());
    // A by-id link is matched by the node it leads to, so a port that is not on USB gets its link
    // too, while its identity and ids stay empty.
    QCOMPARE(uart.byIdPath, system.devDir() + "/serial/by-id/pci-0000:00:16.3-serial");
    QCOMPARE(uart.identity(), QString());
    QCOMPARE(uart.vendorId, quint16(0));
    QCOMPARE(uart.productId, quint16(0));
}

// What happens between two looks. The type has to be declared to Qt's metatype system below before
// it can be a column of test data.
enum class PortChange { None, Added, Removed, ReplacedUnderSameCount, ExtraPortsChanged };
Q_DECLARE_METATYPE(PortChange)

void TestPortEnumerator::refreshReportsOnlyChanges_data() {
    QTest::addColumn<PortChange>("change");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("nothing changed")
        << PortChange::None << false << QStringList{"ttyS0", "ttyUSB0", "/tmp/kt9-a"};
    QTest::newRow("adapter added")
        << PortChange::Added << true << QStringList{"ttyS0", "ttyUSB0", "ttyUSB1", "/tmp/kt9-a"};
    QTest::newRow("adapter removed")
        << PortChange::Removed << true << QStringList{"ttyS0", "/tmp/kt9-a"};
    // There are three ports before and after, so a check that only compared the number of ports
    // would miss this change.
    QTest::newRow("adapter replaced by another, same count")
        << PortChange::ReplacedUnderSameCount << true
        << QStringList{"ttyS0", "ttyUSB1", "/tmp/kt9-a"};
    QTest::newRow("extra ports changed")
        << PortChange::ExtraPortsChanged << true << QStringList{"ttyS0", "ttyUSB0", "/tmp/kt9-b"};
}

void TestPortEnumerator::refreshReportsOnlyChanges() {
    QFETCH(PortChange, change);
    QFETCH(bool, changed);
    QFETCH(QStringList, names);
    ExtraPortsVariable variable;
    variable.set("/tmp/kt9-a");
    FakeSystem system;
    system.addUart("ttyS0", "4");
    system.addUsbAdapter("ttyUSB0", "1-1", 2, {{"serial", "1"}});
    PortEnumerator enumerator = system.enumerator();
    QVERIFY(enumerator.refresh());
    // The first look reports everything as new and this one must report nothing. That settled
    // state means the later result can come only from the change made in the switch.
    QVERIFY(!enumerator.refresh());

    switch (change) {
    case PortChange::None:
        break;
    case PortChange::Added:
        system.addUsbAdapter("ttyUSB1", "1-2", 2, {{"serial", "2"}});
        break;
    case PortChange::Removed:
        system.remove("ttyUSB0");
        break;
    case PortChange::ReplacedUnderSameCount:
        system.remove("ttyUSB0");
        system.addUsbAdapter("ttyUSB1", "1-2", 2, {{"serial", "2"}});
        break;
    case PortChange::ExtraPortsChanged:
        variable.set("/tmp/kt9-b");
        break;
    }
    QCOMPARE(enumerator.refresh(), changed);
    QCOMPARE(enumerator.names(), names);
    // A change is reported once; the look after it finds the list already up to date.
    QVERIFY(!enumerator.refresh());
}

namespace {

// "ttyUSB0 1-2 A1B2C3 0403:6001": an adapter's name, socket, serial number
// ("-" for none) and ids, as the tables below give and expect them.
struct AdapterLine {
    QString name;
    QString socket;
    QString serial;
    QByteArray ids;

    // value() gives a default for a word that is missing, so "ttyUSB1 1-2 -" is complete and gets
    // the ids 0403:6001, while "ttyUSB1 1-2 - 0403:6010" names another model.
    explicit AdapterLine(const QString& line) {
        const QStringList words = line.split(QLatin1Char(' '));
        name = words.value(0);
        socket = words.value(1);
        serial = words.value(2) == QLatin1String("-") ? QString() : words.value(2);
        ids = words.value(3, QStringLiteral("0403:6001")).toLatin1();
    }
    // Returns false if the tree could not be changed; callers wrap it in QVERIFY so that a broken
    // fixture is not taken for a wrong result.
    [[nodiscard]] bool addTo(FakeTtyTree& tree) const {
        return tree.addUsbAdapter(name, socket, ids, serial);
    }
};

// Each entry as "name socket serial by-id-link", "-" for what is empty.
QStringList summary(const QList<kt9::PortEntry>& entries) {
    QStringList lines;
    for (const kt9::PortEntry& entry : entries) {
        // Putting "-" for empty text keeps four words in every line, so a missing serial number
        // cannot be mistaken for a missing link.
        const auto word = [](const QString& text) {
            return text.isEmpty() ? QStringLiteral("-") : text;
        };
        // section() with index -1 keeps the part after the last slash, so the temporary
        // directory's path stays out of the expected text.
        lines << QStringList{entry.name, word(entry.usbSocket), word(entry.serialNumber),
                             word(entry.byIdPath.section(QLatin1Char('/'), -1))}
                     .join(QLatin1Char(' '));
    }
    return lines;
}

} // namespace

// What changes behind tty names that stay the same. A look that compared only names would report
// no change for any of these.
enum class IdentityChange {
    None,
    ByIdLinkMade,
    ByIdLinkRemoved,
    SharedByIdLinkTakenByTwin,
    SwappedInItsSocket,
    SwappedForTwinElsewhere
};
Q_DECLARE_METATYPE(IdentityChange)

// The tty names stay the same in each row: only what is behind them changes,
// as udev and a quick hand at the USB sockets change it between two looks.
void TestPortEnumerator::identitiesAreReadOnEveryLook_data() {
    QTest::addColumn<IdentityChange>("change");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("nothing changed")
        << IdentityChange::None << false << QStringList{"ttyUSB0 1-2 A1 -", "ttyUSB1 1-3 - twin"};
    QTest::newRow("by-id link made by udev after the look")
        << IdentityChange::ByIdLinkMade << true
        << QStringList{"ttyUSB0 1-2 A1 usb-A1", "ttyUSB1 1-3 - twin"};
    QTest::newRow("by-id link removed") << IdentityChange::ByIdLinkRemoved << true
                                        << QStringList{"ttyUSB0 1-2 A1 -", "ttyUSB1 1-3 - -"};
    // Twins without serial numbers share one link name, and a link leads to one node. When ttyUSB0
    // gains it, ttyUSB1 must lose it in the same look.
    QTest::newRow("shared by-id link pointed at the twin plugged last")
        << IdentityChange::SharedByIdLinkTakenByTwin << true
        << QStringList{"ttyUSB0 1-2 A1 twin", "ttyUSB1 1-3 - -"};
    QTest::newRow("adapter swapped for another unit in its socket, same name")
        << IdentityChange::SwappedInItsSocket << true
        << QStringList{"ttyUSB0 1-2 B2 -", "ttyUSB1 1-3 - twin"};
    // Neither unit has a serial number and the name and link stay as they were, so the socket
    // going from 1-3 to 1-4 is the only sign of the swap.
    QTest::newRow("adapter swapped for its twin in another socket, same name")
        << IdentityChange::SwappedForTwinElsewhere << true
        << QStringList{"ttyUSB0 1-2 A1 -", "ttyUSB1 1-4 - twin"};
}

void TestPortEnumerator::identitiesAreReadOnEveryLook() {
    QFETCH(IdentityChange, change);
    QFETCH(bool, changed);
    QFETCH(QStringList, expected);
    ExtraPortsVariable variable;
    variable.unset();
    FakeTtyTree tree;
    QVERIFY(tree.isValid());
    QVERIFY(tree.addUsbAdapter("ttyUSB0", "1-2", "0403:6001", "A1"));
    QVERIFY(tree.addUsbAdapter("ttyUSB1", "1-3", "0403:6001", {}));
    QVERIFY(tree.linkById("twin", "ttyUSB1"));
    PortEnumerator enumerator(tree.sysClassTty(), tree.devDir());
    QVERIFY(enumerator.refresh());
    // Pins the starting state, so a wrong fixture fails here and not in the rows below. The extra
    // parentheses keep the macro from splitting the braced list at its comma.
    QCOMPARE(summary(enumerator.entries()),
             (QStringList{"ttyUSB0 1-2 A1 -", "ttyUSB1 1-3 - twin"}));
    QVERIFY(!enumerator.refresh());

    switch (change) {
    case IdentityChange::None:
        break;
    case IdentityChange::ByIdLinkMade:
        QVERIFY(tree.linkById("usb-A1", "ttyUSB0"));
        break;
    case IdentityChange::ByIdLinkRemoved:
        QVERIFY(tree.unlinkById("twin"));
        break;
    case IdentityChange::SharedByIdLinkTakenByTwin:
        QVERIFY(tree.linkById("twin", "ttyUSB0"));
        break;
    case IdentityChange::SwappedInItsSocket:
        // Removal and re-adding happen with no refresh() in between, so the enumerator never sees
        // the name missing.
        QVERIFY(tree.remove("ttyUSB0"));
        QVERIFY(tree.addUsbAdapter("ttyUSB0", "1-2", "0403:6001", "B2"));
        break;
    case IdentityChange::SwappedForTwinElsewhere:
        QVERIFY(tree.remove("ttyUSB1"));
        QVERIFY(tree.addUsbAdapter("ttyUSB1", "1-4", "0403:6001", {}));
        break;
    }
    QCOMPARE(enumerator.refresh(), changed);
    QCOMPARE(summary(enumerator.entries()), expected);
    QVERIFY(!enumerator.refresh());
}

// The port is open on `opened` among `adapters`; then `pulled` go, `plugged`
// come, and one look later the identity made while it was open is looked for.
void TestPortEnumerator::pulledAdapterIsFoundOnlyInItsOwnPlace_data() {
    QTest::addColumn<QStringList>("adapters");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QStringList>("pulled");
    QTest::addColumn<QStringList>("plugged");
    QTest::addColumn<DeviceIdentity::Lookup>("result");
    QTest::addColumn<QString>("foundAs");
    using Lookup = DeviceIdentity::Lookup;
    // The two share ids and have no serial number, so only the socket can tell them apart. The
    // opened one sits in 1-2 in the rows that use this list.
    const QStringList twins{"ttyUSB0 1-3 -", "ttyUSB1 1-2 -"};
    QTest::newRow("serial-less twins: the one left is not it")
        << twins << "ttyUSB1" << QStringList{"ttyUSB1"} << QStringList{} << Lookup::Absent
        << QString();
    QTest::newRow("serial-less twins: back in its own socket under another name")
        << twins << "ttyUSB1" << QStringList{"ttyUSB1"} << QStringList{"ttyUSB2 1-2 -"}
        << Lookup::Found << "ttyUSB2";
    QTest::newRow("serial-less twins: the twin alone in another socket")
        << twins << "ttyUSB1" << QStringList{"ttyUSB1", "ttyUSB0"} << QStringList{"ttyUSB0 1-4 -"}
        << Lookup::Absent << QString();
    // The name ttyUSB1 is back but its socket is 1-4 instead of 1-2, so a matching name must not
    // count as a match.
    QTest::newRow("serial-less twins: swapped under the same name between two looks")
        << twins << "ttyUSB1" << QStringList{"ttyUSB1"} << QStringList{"ttyUSB1 1-4 -"}
        << Lookup::Absent << QString();
    // Name and socket both match, but the ids are 0403:6010 where the opened adapter had
    // 0403:6001. The socket alone is not enough either.
    QTest::newRow("its socket holds another model")
        << twins << "ttyUSB1" << QStringList{"ttyUSB1"} << QStringList{"ttyUSB1 1-2 - 0403:6010"}
        << Lookup::Absent << QString();
    // Both units claim the serial number A1B2C3, so it identifies neither, and the socket has to
    // decide as it does for units without one.
    const QStringList clones{"ttyUSB0 1-2 A1B2C3", "ttyUSB1 1-3 A1B2C3"};
    QTest::newRow("duplicate serial numbers: the clone left is not it")
        << clones << "ttyUSB0" << QStringList{"ttyUSB0"} << QStringList{} << Lookup::Absent
        << QString();
    QTest::newRow("duplicate serial numbers: back in its own socket")
        << clones << "ttyUSB0" << QStringList{"ttyUSB0"} << QStringList{"ttyUSB2 1-2 A1B2C3"}
        << Lookup::Found << "ttyUSB2";
    // No other adapter had this serial number when the port was opened, so it is enough to follow
    // the unit from socket 1-2 to 1-4.
    QTest::newRow("unique serial number: found in another socket")
        << QStringList{"ttyUSB0 1-2 A1B2C3", "ttyUSB1 1-3 -"} << "ttyUSB0" << QStringList{"ttyUSB0"}
        << QStringList{"ttyUSB2 1-4 A1B2C3"} << Lookup::Found << "ttyUSB2";
}

void TestPortEnumerator::pulledAdapterIsFoundOnlyInItsOwnPlace() {
    QFETCH(QStringList, adapters);
    QFETCH(QString, opened);
    QFETCH(QStringList, pulled);
    QFETCH(QStringList, plugged);
    QFETCH(DeviceIdentity::Lookup, result);
    QFETCH(QString, foundAs);
    ExtraPortsVariable variable;
    variable.unset();
    FakeTtyTree tree;
    QVERIFY(tree.isValid());
    for (const QString& line : adapters)
        QVERIFY(AdapterLine(line).addTo(tree));
    PortEnumerator enumerator(tree.sysClassTty(), tree.devDir());
    QVERIFY(enumerator.refresh());
    const qsizetype openedIndex = enumerator.names().indexOf(opened);
    QVERIFY(openedIndex >= 0);
    // The identity is taken with the full list while every adapter is still plugged in. After the
    // pull in the clones rows only one A1B2C3 is left, and the number would wrongly look unique.
    const DeviceIdentity identity =
        DeviceIdentity::of(enumerator.entries().at(openedIndex), enumerator.entries());
    QVERIFY(identity.canComeBack());

    for (const QString& name : pulled)
        QVERIFY(tree.remove(name));
    for (const QString& line : plugged)
        QVERIFY(AdapterLine(line).addTo(tree));
    // One look covers both the pulling and the plugging, so the lookup has to work from the
    // identity alone, without the enumerator having noticed the gap.
    enumerator.refresh();
    const DeviceIdentity::Match match = identity.lookup(enumerator.entries());
    QCOMPARE(match.result, result);
    // A negative index means no match and is turned into an empty name, which also keeps at() from
    // being called out of range.
    QCOMPARE(match.index < 0 ? QString() : enumerator.names().at(match.index), foundAs);
}

// This main creates no GUI application, so the tests run without a display. The moc output is
// included below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPortEnumerator)
#include "tst_portenumerator.moc"
