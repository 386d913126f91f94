// The link follows the device it opened through a fake sysfs tree: what told
// the device apart when it was opened is what a device coming back must
// match, and a device nothing tells apart is never taken.
#include "FakeTtyTree.h"
#include "PseudoTerminal.h"
#include "RouterLink.h"

#include <QFile>
#include <QTest>
#include <algorithm>
#include <map>
#include <memory>

using kt9::DeviceLost;
using kt9::LinkEvent;
using kt9::PortEntry;
using kt9::RouterLink;
using kt9::test::FakeTtyTree;
using kt9::test::PseudoTerminal;

namespace {

constexpr int kTimeoutMs = 10000;
const QByteArray kFt232 = QByteArrayLiteral("0403:6001");

// One USB adapter in the tree: its tty name, its USB socket and its serial
// number (empty: none).
struct Adapter {
    QString name;
    QString socket;
    QString serial;
};
using Adapters = QList<Adapter>;

// What became of the device the link had open.
struct Outcome {
    bool waiting = false;     // the loss was met by a wait for its return
    bool twinPresent = false; // the loss was said with a twin present
    QString reopened;         // the tty the link took up again, or none
    bool ambiguous = false;   // the link said it cannot tell which to take
};

} // namespace

Q_DECLARE_METATYPE(Adapter)
Q_DECLARE_METATYPE(Outcome)

namespace {

// The tree, a pseudo-terminal behind each adapter, and the link with what it
// reported.
class Bench {
  public:
    explicit Bench(bool socketsKnown) : m_socketsKnown(socketsKnown) {
        qputenv("KT9_SYS_CLASS_TTY", m_tree.sysClassTty());
        qputenv("KT9_DEV_DIR", m_tree.devDir());
        qunsetenv("KT9_EXTRA_PORTS");
        link = std::make_unique<RouterLink>();
        link->setReattach(true);
        QObject::connect(link.get(), &RouterLink::linkEvent,
                         [this](const LinkEvent& event) { events.append(event); });
    }
    ~Bench() {
        link.reset();
        qunsetenv("KT9_SYS_CLASS_TTY");
        qunsetenv("KT9_DEV_DIR");
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    [[nodiscard]] bool plug(const Adapter& adapter) {
        auto& device = m_devices[adapter.name];
        device = std::make_unique<PseudoTerminal>();
        return m_tree.addUsbAdapter(adapter.name, adapter.socket, kFt232, adapter.serial,
                                    device->slavePath());
    }
    // The adapter is pulled: an open one hangs up first, as a USB adapter does.
    [[nodiscard]] bool pull(const QString& name) {
        if (link->isOpen() && link->port().name == name) {
            m_devices[name]->closeMaster();
            const auto lost = [&] {
                return std::any_of(events.begin(), events.end(), [](const LinkEvent& event) {
                    return std::holds_alternative<DeviceLost>(event);
                });
            };
            if (!QTest::qWaitFor(lost, kTimeoutMs))
                return false;
        }
        m_devices.erase(name);
        return m_tree.remove(name);
    }
    [[nodiscard]] bool linkById(const QString& linkName, const QString& name) {
        return m_tree.linkById(linkName, name);
    }
    // A scan as the system lists the ports, or, where it knows no sockets
    // (Windows), with the sockets left out; then a tick, which takes a lost
    // device up again.
    void scanAndTick() {
        if (m_socketsKnown) {
            link->scanPorts();
        } else {
            kt9::PortEnumerator ports;
            ports.refresh();
            QList<PortEntry> listed = ports.entries();
            for (PortEntry& entry : listed)
                entry.usbSocket.clear();
            link->scanPorts(listed);
        }
        link->tick();
    }
    [[nodiscard]] bool open(const QString& name) {
        scanAndTick();
        return link->open(link->entryFor(name), kt9::PortSpeed::at(9600));
    }

    std::unique_ptr<RouterLink> link;
    QList<LinkEvent> events;

  private:
    bool m_socketsKnown;
    FakeTtyTree m_tree;
    std::map<QString, std::unique_ptr<PseudoTerminal>> m_devices;
};

template <typename Event> QList<Event> eventsOf(const QList<LinkEvent>& events) {
    QList<Event> found;
    for (const LinkEvent& event : events)
        if (const Event* match = std::get_if<Event>(&event))
            found.append(*match);
    return found;
}

} // namespace

class TestLinkFollowing : public QObject {
    Q_OBJECT
  private slots:
    // ttyUSB0 is the router's adapter, opened with `atOpen` present; the
    // adapters of `whileOpen` come while it is open; `pulled` go in that
    // order; `plugged` come after. The router's adapter, when plugged again,
    // has a name of its own.
    void shouldFollowOnlyTheDeviceItOpened_data() {
        QTest::addColumn<bool>("socketsKnown");
        QTest::addColumn<Adapters>("atOpen");
        QTest::addColumn<Adapters>("whileOpen");
        QTest::addColumn<QString>("byIdLate");
        QTest::addColumn<QStringList>("pulled");
        QTest::addColumn<Adapters>("plugged");
        QTest::addColumn<Outcome>("outcome");

        const Adapter router{"ttyUSB0", "1-2", "KT9A0001"};
        const Adapter clone{"ttyUSB1", "1-3", "KT9A0001"};
        const Adapter serialless{"ttyUSB0", "1-2", {}};
        const Adapter seriallessTwin{"ttyUSB1", "1-3", {}};
        const QStringList routerOnly{"ttyUSB0"};

        QTest::newRow("unique serial, back in another socket")
            << true << Adapters{router} << Adapters{} << QString() << routerOnly
            << Adapters{{"ttyUSB2", "1-4", "KT9A0001"}} << Outcome{true, false, "ttyUSB2", false};
        QTest::newRow("clones, the router's leaves first and comes back to its socket")
            << true << Adapters{router, clone} << Adapters{} << QString() << routerOnly
            << Adapters{{"ttyUSB2", "1-2", "KT9A0001"}} << Outcome{true, true, "ttyUSB2", false};
        QTest::newRow("clones, the twin leaves first: the socket stays in the identity")
            << true << Adapters{router, clone} << Adapters{} << QString()
            << QStringList{"ttyUSB1", "ttyUSB0"} << Adapters{{"ttyUSB2", "1-3", "KT9A0001"}}
            << Outcome{true, false, QString(), false};
        QTest::newRow("clones, the twin leaves first, the router's comes back to its socket")
            << true << Adapters{router, clone} << Adapters{} << QString()
            << QStringList{"ttyUSB1", "ttyUSB0"} << Adapters{{"ttyUSB2", "1-2", "KT9A0001"}}
            << Outcome{true, false, "ttyUSB2", false};
        QTest::newRow("a clone plugged in after the port was opened")
            << true << Adapters{router} << Adapters{clone} << QString()
            << QStringList{"ttyUSB1", "ttyUSB0"} << Adapters{{"ttyUSB2", "1-3", "KT9A0001"}}
            << Outcome{true, false, QString(), false};
        QTest::newRow("no sockets known: two devices both match the lost serial")
            << false << Adapters{router} << Adapters{} << QString() << routerOnly
            << Adapters{{"ttyUSB2", "1-4", "KT9A0001"}, {"ttyUSB3", "1-5", "KT9A0001"}}
            << Outcome{true, false, QString(), true};
        QTest::newRow("no sockets known: a clone came while open, nothing tells them apart")
            << false << Adapters{router} << Adapters{clone} << QString() << routerOnly
            << Adapters{{"ttyUSB2", "1-2", "KT9A0001"}} << Outcome{false, true, QString(), false};
        QTest::newRow("twins without serial, told apart by their sockets")
            << true << Adapters{serialless, seriallessTwin} << Adapters{} << QString() << routerOnly
            << Adapters{{"ttyUSB2", "1-2", {}}} << Outcome{true, true, "ttyUSB2", false};
        QTest::newRow("twins without serial, no sockets known: the twin is present")
            << false << Adapters{serialless, seriallessTwin} << Adapters{} << QString()
            << routerOnly << Adapters{{"ttyUSB2", "1-2", {}}}
            << Outcome{false, true, QString(), false};
        QTest::newRow("adapter without serial alone, no sockets known: waits for it")
            << false << Adapters{serialless} << Adapters{} << QString() << routerOnly
            << Adapters{{"ttyUSB2", "1-2", {}}} << Outcome{true, false, "ttyUSB2", false};
        QTest::newRow("a by-id link made late is no identity")
            << true << Adapters{router} << Adapters{} << QString("usb-FTDI_KT9A0001-if00-port0")
            << routerOnly << Adapters{{"ttyUSB2", "1-2", "KT9A0001"}}
            << Outcome{true, false, "ttyUSB2", false};
    }
    void shouldFollowOnlyTheDeviceItOpened() {
        QFETCH(bool, socketsKnown);
        QFETCH(Adapters, atOpen);
        QFETCH(Adapters, whileOpen);
        QFETCH(QString, byIdLate);
        QFETCH(QStringList, pulled);
        QFETCH(Adapters, plugged);
        QFETCH(Outcome, outcome);

        Bench bench(socketsKnown);
        for (const Adapter& adapter : atOpen)
            QVERIFY(bench.plug(adapter));
        QVERIFY(bench.open(QStringLiteral("ttyUSB0")));
        for (const Adapter& adapter : whileOpen)
            QVERIFY(bench.plug(adapter));
        if (!byIdLate.isEmpty())
            QVERIFY(bench.linkById(byIdLate, QStringLiteral("ttyUSB0")));
        bench.scanAndTick();
        QVERIFY(bench.link->isOpen());

        for (const QString& name : pulled) {
            QVERIFY(bench.pull(name));
            bench.scanAndTick();
        }
        const QList<DeviceLost> lost = eventsOf<DeviceLost>(bench.events);
        QCOMPARE(lost.size(), 1);
        QCOMPARE(lost.first().waiting, outcome.waiting);
        QCOMPARE(lost.first().twinPresent, outcome.twinPresent);
        QCOMPARE(bench.link->isWaitingForDevice(), outcome.waiting);

        for (const Adapter& adapter : plugged) {
            QVERIFY(bench.plug(adapter));
            if (!byIdLate.isEmpty())
                QVERIFY(bench.linkById(byIdLate, adapter.name));
        }
        bench.scanAndTick();
        bench.scanAndTick();
        QCOMPARE(bench.link->isOpen(), !outcome.reopened.isEmpty());
        if (!outcome.reopened.isEmpty()) {
            QCOMPARE(bench.link->port().name, outcome.reopened);
            QCOMPARE(eventsOf<kt9::Reattached>(bench.events).size(), 1);
        }
        QCOMPARE(eventsOf<kt9::ReattachAmbiguous>(bench.events).size(), outcome.ambiguous ? 1 : 0);
    }

    // A port as a user names it becomes the listed adapter, identity and
    // all, under the name given; a name not listed is the system's device.
    void shouldTurnAPortNameIntoItsEntry_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("serial");
        QTest::newRow("listed name") << "ttyUSB0"
                                     << "KT9A0001";
        QTest::newRow("device path") << "<dev>/ttyUSB0"
                                     << "KT9A0001";
        QTest::newRow("by-id link") << "<dev>/serial/by-id/usb-KT9A0001"
                                    << "KT9A0001";
        QTest::newRow("name not listed") << "ttyUSB7"
                                         << "";
    }
    void shouldTurnAPortNameIntoItsEntry() {
        QFETCH(QString, typed);
        QFETCH(QString, serial);
        Bench bench(true);
        QVERIFY(bench.plug({"ttyUSB0", "1-2", "KT9A0001"}));
        QVERIFY(bench.linkById(QStringLiteral("usb-KT9A0001"), QStringLiteral("ttyUSB0")));
        const QString dev = QFile::decodeName(qgetenv("KT9_DEV_DIR"));
        typed.replace(QStringLiteral("<dev>"), dev);
        const PortEntry entry = bench.link->entryFor(typed);
        QCOMPARE(entry.name, typed);
        QCOMPARE(entry.serialNumber, serial);
        if (serial.isEmpty()) {
            QCOMPARE(QFile::decodeName(entry.device), dev + QStringLiteral("/ttyUSB7"));
        } else {
            QCOMPARE(QFile::decodeName(entry.device), dev + QStringLiteral("/ttyUSB0"));
            QVERIFY(bench.link->open(entry, kt9::PortSpeed::at(9600)));
            QCOMPARE(bench.link->device().describe(), QStringLiteral("0403:6001 serial KT9A0001"));
        }
    }

    // Re-attach opens at the speed asked for when it happens, not at the
    // first open's.
    void shouldReattachAtTheSpeedAskedForNow_data() {
        QTest::addColumn<kt9::PortSpeed>("openedWith");
        QTest::addColumn<kt9::PortSpeed>("askedNow");
        QTest::addColumn<qint32>("reattachedAt");
        QTest::newRow("Auto unticked, 19200 chosen")
            << kt9::PortSpeed::automatic() << kt9::PortSpeed::at(19200) << 19200;
        QTest::newRow("Auto unticked, the rate box unchanged")
            << kt9::PortSpeed::automatic() << kt9::PortSpeed::at(9600) << 9600;
        QTest::newRow("Auto ticked after a fixed speed")
            << kt9::PortSpeed::at(38400) << kt9::PortSpeed::automatic()
            << RouterLink::kAutoOpeningSpeed;
    }
    void shouldReattachAtTheSpeedAskedForNow() {
        QFETCH(kt9::PortSpeed, openedWith);
        QFETCH(kt9::PortSpeed, askedNow);
        QFETCH(qint32, reattachedAt);
        Bench bench(true);
        QVERIFY(bench.plug({"ttyUSB0", "1-2", "KT9A0001"}));
        bench.scanAndTick();
        QVERIFY(bench.link->open(bench.link->entryFor(QStringLiteral("ttyUSB0")), openedWith));
        bench.link->setAutoSearch(askedNow.isAutomatic());
        bench.link->setOpeningSpeed(askedNow);
        QVERIFY(bench.pull(QStringLiteral("ttyUSB0")));
        QVERIFY(bench.plug({"ttyUSB0", "1-2", "KT9A0001"}));
        bench.scanAndTick();
        QCOMPARE(eventsOf<kt9::Reattached>(bench.events).size(), 1);
        QCOMPARE(bench.link->speed(), reattachedAt);
    }

    // kt9ctl's way: the link looks at the ports on its own timer and opens
    // the device once it is listed.
    void shouldOpenADeviceWaitedForOnceItAppears() {
        Bench bench(true);
        bench.link->setScanInterval(std::chrono::milliseconds(20));
        bench.link->waitForDevice(bench.link->entryFor(QStringLiteral("ttyUSB0")),
                                  kt9::PortSpeed::at(9600));
        QVERIFY(bench.link->isWaitingForDevice());
        QVERIFY(!bench.link->isOpen());
        QVERIFY(bench.plug({"ttyUSB0", "1-2", "KT9A0001"}));
        QTRY_VERIFY_WITH_TIMEOUT(bench.link->isOpen(), kTimeoutMs);
        QCOMPARE(eventsOf<kt9::DeviceAppeared>(bench.events).size(), 1);
        QCOMPARE(bench.link->device().describe(), QStringLiteral("0403:6001 serial KT9A0001"));
        // Pulled and plugged elsewhere, it is taken up again without a tick.
        QVERIFY(bench.pull(QStringLiteral("ttyUSB0")));
        QVERIFY(bench.plug({"ttyUSB1", "1-4", "KT9A0001"}));
        QTRY_VERIFY_WITH_TIMEOUT(bench.link->isOpen(), kTimeoutMs);
        QCOMPARE(bench.link->port().name, QStringLiteral("ttyUSB1"));
        QCOMPARE(eventsOf<kt9::Reattached>(bench.events).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLinkFollowing)
#include "tst_linkfollowing.moc"
