// Which device the link follows, without a port: listings, a path that
// exists or not, and the results of opening go in, one step at a time.
#include "DeviceFollower.h"

#include <QTest>

using namespace kt9;

namespace {

// "ttyUSB0@1-2#A": an adapter of one model listed as ttyUSB0, in USB socket
// 1-2 (none after "@" or without it: not known), with serial number A (none
// without "#").
PortEntry adapter(const QString& text) {
    PortEntry entry;
    QString rest = text;
    // The serial is cut off before the socket is looked for, so each piece ends where the next
    // mark begins. "ttyUSB0@1-2#A" gives serial "A" and leaves "ttyUSB0@1-2", which gives socket
    // "1-2" and leaves "ttyUSB0" as the name, with "/dev/ttyUSB0" as the device path.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        entry.serialNumber = rest.sliced(hash + 1);
        rest.truncate(hash);
    }
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) {
        entry.usbSocket = rest.sliced(at + 1);
        rest.truncate(at);
    }
    entry.name = rest;
    entry.device = "/dev/" + rest.toLatin1();
    entry.usb = true;
    // Every adapter made here has the same vendor and product, so only a serial number or a USB
    // socket can tell two of them apart.
    entry.vendorId = 0x0403;
    entry.productId = 0x6001;
    return entry;
}

// Adapters are separated by spaces. Empty pieces are skipped, so an empty text is a listing with
// nothing plugged in.
QList<PortEntry> listing(const QString& text) {
    QList<PortEntry> present;
    for (const QString& one : text.split(u' ', Qt::SkipEmptyParts))
        present << adapter(one);
    return present;
}

// Puts the device to open first, then each reported event, joined by "; ". A decision with neither
// becomes "", which is what the rows expect of a silent step.
QString words(const DeviceFollower::Decision& decision) {
    QStringList said;
    if (decision.open)
        said << QStringLiteral("open ") + decision.open->name;
    for (const LinkEvent& event : decision.report)
        said << linkEventText(event);
    return said.join(QStringLiteral("; "));
}

} // namespace

class TestDeviceFollower : public QObject {
    Q_OBJECT
  private slots:
    // Each step and what the follower says to it. Steps: "open NAME" (the
    // caller opened it), "wait NAME" or "wait /PATH", "list ADAPTERS...",
    // "list ADAPTERS... +path" (the followed path leads somewhere), "gone"
    // (the open device vanished), "opens", "fails REASON" (the open the
    // follower asked for), "no reattach".
    void shouldFollowOnlyTheDeviceItWasGiven_data() {
        // The two lists run in parallel: entry n of "said" is the answer to entry n of "steps", so
        // a silent step still needs its "".
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("said");

        // Serial A is enough to know the adapter by, so a new name and a move from socket 1-2 to
        // 1-4 do not matter.
        QTest::newRow("unique serial, back in another socket")
            << QStringList{"list ttyUSB0@1-2#A", "open ttyUSB0", "gone", "list",
                           "list ttyUSB1@1-4#A", "opens"}
            << QStringList{"",
                           "",
                           "Lost ttyUSB0: waiting for 0403:6001 serial A to come back",
                           "",
                           "open ttyUSB1",
                           "Re-attached to ttyUSB1"};
        // Without serials the socket is the identity. After the loss ttyUSB1 in 1-3 is left alone;
        // once the names have swapped, ttyUSB1 is opened because it now sits in 1-2.
        QTest::newRow("clones told apart by their sockets: the twin is never taken")
            << QStringList{"list ttyUSB0@1-2 ttyUSB1@1-3",
                           "open ttyUSB0",
                           "gone",
                           "list ttyUSB1@1-3",
                           "list ttyUSB0@1-3 ttyUSB1@1-2",
                           "opens"}
            << QStringList{"",
                           "",
                           "Lost ttyUSB0: waiting for 0403:6001 at USB socket 1-2 to come back",
                           "",
                           "open ttyUSB1",
                           "Re-attached to ttyUSB1"};
        // The second identical listing gets "" because the ambiguity was already reported. When
        // only one match is left, it is opened.
        QTest::newRow("no sockets known: two devices match the lost serial, said once")
            << QStringList{"list ttyUSB0#A",
                           "open ttyUSB0",
                           "gone",
                           "list ttyUSB1#A ttyUSB2#A",
                           "list ttyUSB1#A ttyUSB2#A",
                           "list ttyUSB2#A",
                           "opens"}
            << QStringList{"",
                           "",
                           "Lost ttyUSB0: waiting for 0403:6001 serial A to come back",
                           "Not re-attaching: more than one device is 0403:6001 serial A",
                           "",
                           "open ttyUSB2",
                           "Re-attached to ttyUSB2"};
        // Each listing asks for the open again after a failure, but the second "busy" is not
        // reported because the reason has not changed.
        QTest::newRow("a failed open is said once per reason")
            << QStringList{"list ttyUSB0@1-2#A", "open ttyUSB0",       "gone",
                           "list ttyUSB0@1-2#A", "fails busy",         "list ttyUSB0@1-2#A",
                           "fails busy",         "list ttyUSB0@1-2#A", "opens"}
            << QStringList{"",
                           "",
                           "Lost ttyUSB0: waiting for 0403:6001 serial A to come back",
                           "open ttyUSB0",
                           "Re-attach to ttyUSB0 failed: busy",
                           "open ttyUSB0",
                           "",
                           "open ttyUSB0",
                           "Re-attached to ttyUSB0"};
        // A device that was never open is reported as "Found", not "Re-attached". Until it is
        // listed, the other adapter on ttyUSB1 is ignored.
        QTest::newRow("waited for before it was ever opened")
            << QStringList{"list", "wait ttyUSB0", "list ttyUSB1@1-3#B",
                           "list ttyUSB0@1-2#A ttyUSB1@1-3#B", "opens"}
            << QStringList{"", "", "", "open ttyUSB0", "Found ttyUSB0"};
        QTest::newRow("a path only: tried once it leads somewhere")
            << QStringList{"list", "wait /tmp/kt9", "list", "list +path", "opens"}
            << QStringList{"", "", "", "open /tmp/kt9", "Found /tmp/kt9"};
        // Nothing separates the two adapters, so the loss is reported without a "waiting for" part
        // and the later listing opens nothing.
        QTest::newRow("twins, no serial, no sockets known: lost, not waited for")
            << QStringList{"list ttyUSB0 ttyUSB1", "open ttyUSB0", "gone", "list ttyUSB0 ttyUSB1"}
            << QStringList{"", "", "Lost ttyUSB0", ""};
        // The "no reattach" step comes first because the test switches re-attach on before it runs
        // any step.
        QTest::newRow("re-attach off: lost, not waited for")
            << QStringList{"no reattach", "list ttyUSB0@1-2#A", "open ttyUSB0", "gone",
                           "list ttyUSB0@1-2#A"}
            << QStringList{"", "", "", "Lost ttyUSB0", ""};
    }

    void shouldFollowOnlyTheDeviceItWasGiven() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, said);
        DeviceFollower follower;
        follower.setReattach(true);
        // The latest listing stays in force until the next "list" step, so "gone" is handled while
        // the lost adapter is still in it.
        QList<PortEntry> present;
        bool open = false;
        // Set by each "list" step, also to nothing, so an open result answers what the latest
        // listing asked for.
        std::optional<PortEntry> asked;
        QStringList heard;
        for (const QString& step : std::as_const(steps)) {
            // Everything after the first space: "busy" for "fails busy", and empty for a step of
            // one word such as "opens".
            const QString argument = step.section(u' ', 1);
            DeviceFollower::Decision decision;
            if (step == QLatin1String("no reattach")) {
                follower.setReattach(false);
            } else if (step.startsWith(QLatin1String("list"))) {
                // The mark has to go before the text is split, or it would be listed as an adapter
                // named "+path". It is removed from a copy, since the next call still looks for it
                // in the argument.
                present = listing(QString(argument).remove(QLatin1String("+path")));
                decision =
                    follower.listed(present, open, argument.contains(QLatin1String("+path")));
                asked = decision.open;
            } else if (step.startsWith(QLatin1String("open "))) {
                const auto listed =
                    std::find_if(present.cbegin(), present.cend(),
                                 [&](const PortEntry& e) { return e.name == argument; });
                // A row that opens an unlisted name stops here, before the end iterator would be
                // dereferenced.
                QVERIFY(listed != present.cend());
                follower.opened(*listed, present);
                open = true;
            } else if (step.startsWith(QLatin1String("wait "))) {
                // A port not listed is known by its path alone.
                PortEntry port;
                port.name = argument;
                // A full path is kept as it is, while a plain name such as ttyUSB0 becomes
                // /dev/ttyUSB0.
                port.device =
                    argument.startsWith(u'/') ? argument.toLatin1() : "/dev/" + argument.toLatin1();
                follower.waitFor(port, present);
            } else if (step == QLatin1String("gone")) {
                open = false;
                decision.report << follower.lost(present);
            } else {
                QVERIFY2(asked, "an open result without an open asked for");
                // "opens" gets this far because the test for "open " above includes the space. Any
                // step not matched earlier counts as a failure with its argument as the reason.
                const bool opens = step == QLatin1String("opens");
                decision =
                    follower.openResult(*asked, opens, opens ? QString() : argument, present);
                // After a failure the device stays closed, so the next "list" step can lead to
                // another attempt.
                open = opens;
            }
            heard << words(decision);
        }
        QCOMPARE(heard, said);
    }
};

QTEST_GUILESS_MAIN(TestDeviceFollower)
#include "tst_devicefollower.moc"
