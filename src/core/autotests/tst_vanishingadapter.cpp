// A USB adapter that vanishes right after it appeared is found once, with
// whether brltty is there to blame.
#include "VanishingAdapter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using kt9::PortEntry;
using kt9::VanishedAdapter;
using kt9::VanishingAdapter;
using namespace std::chrono_literals;

namespace {

// Times in the rows are whole multiples of this step, so each change falls exactly on a scan.
constexpr std::chrono::milliseconds kScanInterval = 1s;
// The last change in the rows is at 9 s. The scans that follow would show a late or a second
// finding.
constexpr std::chrono::milliseconds kWatched = 20s;
// Both marks are -1 but belong to different columns, and each is compared with its own column
// only.
constexpr int kFromTheStart = -1;
constexpr int kNever = -1;

PortEntry builtInPort() {
    PortEntry entry;
    entry.name = QStringLiteral("ttyS0");
    entry.device = "/dev/ttyS0";
    return entry;
}

// The name and the flag change together, so the built-in row differs from the USB rows in both.
PortEntry newPort(bool usb) {
    PortEntry entry;
    entry.name = usb ? QStringLiteral("ttyUSB0") : QStringLiteral("ttyS4");
    entry.device = "/dev/" + entry.name.toLatin1();
    entry.usb = usb;
    return entry;
}

} // namespace

class TestVanishingAdapter : public QObject {
    Q_OBJECT
  private slots:
    void shouldFindAnAdapterThatVanishedRightAfterItAppeared_data();
    void shouldFindAnAdapterThatVanishedRightAfterItAppeared();
    void shouldWordTheHintForTheCause_data();
    void shouldWordTheHintForTheCause();
};

void TestVanishingAdapter::shouldFindAnAdapterThatVanishedRightAfterItAppeared_data() {
    QTest::addColumn<bool>("usb");
    QTest::addColumn<int>("appearsAtMs");  // kFromTheStart: listed at the first scan
    QTest::addColumn<int>("vanishesAtMs"); // kNever: stays
    QTest::addColumn<bool>("brlttyInstalled");
    QTest::addColumn<bool>("found");

    QTest::newRow("USB adapter gone 2 s after it appeared, brltty installed")
        << true << 3000 << 5000 << true << true;
    QTest::newRow("USB adapter gone 2 s after it appeared, no brltty")
        << true << 3000 << 5000 << false << true;
    // The adapter is in the list of a single scan, the one at 3000 ms, and must still be noticed.
    QTest::newRow("USB adapter gone at the next scan")
        << true << 3000 << 3000 + int(kScanInterval.count()) << true << true;
    // The limit itself still counts as quick. The next row, a second later, does not.
    QTest::newRow("USB adapter gone 5 s after it appeared")
        << true << 3000 << 3000 + int(VanishingAdapter::kQuickVanish.count()) << true << true;
    QTest::newRow("USB adapter gone 6 s after it appeared: unplugged")
        << true << 3000 << 9000 << true << false;
    QTest::newRow("USB adapter that stays") << true << 3000 << kNever << true << false;
    // What the first scan lists did not appear while watched, so its going is no finding, however
    // soon it comes.
    QTest::newRow("USB adapter listed from the start, gone at once")
        << true << kFromTheStart << 1000 << true << false;
    QTest::newRow("built-in port gone 1 s after it appeared")
        << false << 3000 << 4000 << true << false;
}

void TestVanishingAdapter::shouldFindAnAdapterThatVanishedRightAfterItAppeared() {
    QFETCH(bool, usb);
    QFETCH(int, appearsAtMs);
    QFETCH(int, vanishesAtMs);
    QFETCH(bool, brlttyInstalled);
    QFETCH(bool, found);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString udevRule = dir.filePath(QStringLiteral("85-brltty.rules"));
    if (brlttyInstalled) {
        // Opening for writing creates an empty rule file: its presence is enough. The other path
        // given to the watcher is not created in any row.
        QFile rule(udevRule);
        QVERIFY(rule.open(QIODevice::WriteOnly));
    }
    // Paths in the temporary directory keep the result independent of whether the machine running
    // the test has brltty.
    VanishingAdapter watcher({dir.filePath(QStringLiteral("brltty")), udevRule});

    const PortEntry adapter = newPort(usb);
    std::optional<VanishedAdapter> finding;
    // The time is passed in, not waited for, so 20 s of scans at 0, 1000, 2000 ms and so on run at
    // once.
    for (std::chrono::milliseconds now = 0ms; now <= kWatched; now += kScanInterval) {
        const bool appeared = appearsAtMs == kFromTheStart || now.count() >= appearsAtMs;
        // For a row with 3000 and 5000 the adapter is listed at 3000 and 4000 ms and missing from
        // 5000 ms on.
        const bool vanished = vanishesAtMs != kNever && now.count() >= vanishesAtMs;
        QList<PortEntry> entries{builtInPort()};
        if (appeared && !vanished) {
            entries.append(adapter);
        }
        watcher.scanned(entries, now);
        // A finding is asked for after each scan, so one reported again later fails the test.
        if (auto taken = watcher.takeFinding()) {
            QVERIFY2(!finding, "found twice");
            finding = taken;
        }
    }

    if (!found) {
        // Returning here keeps the rows without a finding away from the dereference below.
        QCOMPARE(finding, std::nullopt);
        return;
    }
    QVERIFY(finding);
    QCOMPARE(*finding, (VanishedAdapter{adapter.name, brlttyInstalled}));
}

void TestVanishingAdapter::shouldWordTheHintForTheCause_data() {
    QTest::addColumn<bool>("brlttyInstalled");
    QTest::addColumn<QString>("hint");
    // The whole text is compared, so a change of wording in the hint has to be made here too.
    QTest::newRow("brltty installed")
        << true
        << QStringLiteral("ttyUSB0 vanished right after it appeared: brltty, the braille display "
                          "service, takes such adapters. Without a braille display, remove it: "
                          "sudo apt remove brltty");
    QTest::newRow("no brltty") << false
                               << QStringLiteral("ttyUSB0 vanished right after it appeared: the "
                                                 "system log (sudo dmesg) tells what took it or "
                                                 "why it went");
}

void TestVanishingAdapter::shouldWordTheHintForTheCause() {
    QFETCH(bool, brlttyInstalled);
    QFETCH(QString, hint);
    // The hint is built from a plain value, without a watcher or any file.
    QCOMPARE(kt9::vanishedAdapterHint({QStringLiteral("ttyUSB0"), brlttyInstalled}), hint);
}

QTEST_GUILESS_MAIN(TestVanishingAdapter)
#include "tst_vanishingadapter.moc"
