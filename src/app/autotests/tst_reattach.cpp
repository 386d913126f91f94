// The device of the open port vanishes and comes back, as a replugged
// adapter or a restarted link does: the real window opens it again by
// itself, under whatever name it comes back, and only that device, only
// until the user picks an entry.
#include "DialogCloser.h"
#include "FakeTtyTree.h"
#include "PseudoTerminal.h"
#include "RouterLink.h"
#include "SimulatorProcess.h"
#include "WindowFixture.h"
#include "profiles/WindowProfiles.h"
#include "widgets/EditableComboBox.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

using kt9::test::DialogCloser;
using kt9::test::FakeTtyTree;
using kt9::test::PseudoTerminal;
using kt9::test::SimulatorProcess;
using kt9::test::WindowFixture;

namespace {

constexpr int kTimeoutMs = 10000;
constexpr int kTickPollMs = 20;
constexpr qint32 kAutoOpeningSpeed = 57600;
const QByteArray kFt232 = QByteArrayLiteral("0403:6001");
const QString kRouterSerial = QStringLiteral("KT9A0001");

QString selectedEntry(const WindowFixture& w) {
    const int row = w.fm.CommListBox->itemIndex();
    return row < 0 ? QString() : w.fm.CommListBox->item(row)->text();
}

// Opens `port` and waits for the router behind it to answer the first tick.
void configureThrough(WindowFixture& w, const QString& port) {
    QVERIFY(w.clickPort(port));
    QVERIFY(w.fm.Link->isOpen());
    w.fm.Timer1Timer();
    QTRY_VERIFY_WITH_TIMEOUT(w.fm.LinkState() == lsConfigured, kTimeoutMs);
}

// The window has opened `port` again by itself, said so, and searches anew.
void checkReattachedTo(WindowFixture& w, const QString& port) {
    const QString said = QStringLiteral("Re-attached to ") + port;
    QVERIFY(w.fm.Link->isOpen());
    QCOMPARE(selectedEntry(w), port);
    QCOMPARE(w.fm.lblPort->accessibleName(), QStringLiteral("Using ") + port);
    QCOMPARE(w.statusStrip(), said);
    QCOMPARE(w.debugLines().count(said), 1);
    QVERIFY(w.fm.LinkState() == lsSearching);
    QCOMPARE(w.fm.SearchStep(), 0);
    QVERIFY(!w.fm.Link->isWaitingForDevice());
}

} // namespace

class TestReattach : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        qunsetenv("KT9_EXTRA_PORTS");
        qunsetenv("KT9_SYS_CLASS_TTY");
        qunsetenv("KT9_DEV_DIR");
    }

    // ttyUSB0 is pulled; another adapter of the same model takes its name
    // and the router's adapter comes back as ttyUSB1, the way the kernel
    // numbers them. Only the router's adapter is opened, at the speed mode
    // the user chose.
    void adapterComesBackUnderAnotherName_data() {
        QTest::addColumn<bool>("autoSearch");
        QTest::addColumn<int>("rateIndex");
        QTest::addColumn<QString>("routerSpeed");
        QTest::addColumn<qint32>("openingSpeed");
        QTest::newRow("speed chosen in the box") << false << 1 << "9600" << qint32(9600);
        QTest::newRow("Auto") << true << 1 << "4800" << kAutoOpeningSpeed;
    }
    void adapterComesBackUnderAnotherName() {
        QFETCH(bool, autoSearch);
        QFETCH(int, rateIndex);
        QFETCH(QString, routerSpeed);
        QFETCH(qint32, openingSpeed);
        FakeTtyTree tree;
        QVERIFY(tree.isValid());
        qputenv("KT9_SYS_CLASS_TTY", tree.sysClassTty());
        qputenv("KT9_DEV_DIR", tree.devDir());
        WindowFixture w;
        DialogCloser closer(w.dialog);
        w.fm.cbAuto->setChecked(autoSearch);
        w.fm.cbBaudRate->setItemIndex(rateIndex);
        const QStringList routerOptions{QStringLiteral("--baud"), routerSpeed};
        {
            SimulatorProcess router(routerOptions);
            QVERIFY(router.start());
            QVERIFY(tree.addUsbAdapter("ttyUSB0", "1-2", kFt232, kRouterSerial, router.device()));
            w.fm.Timer1Timer();
            configureThrough(w, QStringLiteral("ttyUSB0"));
            router.kill();
            QTRY_VERIFY_WITH_TIMEOUT(w.fm.Link->isWaitingForDevice(), kTimeoutMs);
            QVERIFY(tree.remove(QStringLiteral("ttyUSB0")));
        }
        QVERIFY(w.debugLines().contains(
            QStringLiteral("Lost ttyUSB0: waiting for 0403:6001 serial KT9A0001 to come back")));
        w.fm.Timer1Timer();
        QVERIFY(!w.fm.Link->isOpen());

        PseudoTerminal otherUnit;
        QVERIFY(tree.addUsbAdapter("ttyUSB0", "1-3", kFt232, "KT9B0002", otherUnit.slavePath()));
        SimulatorProcess router(routerOptions);
        QVERIFY(router.start());
        QVERIFY(tree.addUsbAdapter("ttyUSB1", "1-2", kFt232, kRouterSerial, router.device()));
        w.fm.Timer1Timer();
        checkReattachedTo(w, QStringLiteral("ttyUSB1"));
        QCOMPARE(w.serial().baudRate(), openingSpeed);
        QVERIFY(otherUnit.slaveDescriptors().isEmpty());

        w.fm.Timer1Timer(); // the search's first request, at the first speed Auto tries
        QTRY_VERIFY_WITH_TIMEOUT(w.fm.LinkState() == lsConfigured, kTimeoutMs);
        QCOMPARE(closer.shown(), QStringList());
    }

    // What the boxes held beyond the router's configuration (two boxes
    // changed, or a profile opened and not saved) outlives a re-plug: the
    // configuration read again does not overwrite it, the strip counts what
    // differs, and nothing is sent until Save.
    void editsSurviveAReattach_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("strip");
        QTest::newRow("two boxes changed") << "boxes"
                                           << "Edits kept: 2 options differ from the router";
        QTest::newRow("profile opened, not saved")
            << "profile"
            << "Edits kept: 2 options differ from the router";
        QTest::newRow("nothing changed") << "none"
                                         << "Configuration received";
    }
    void editsSurviveAReattach() {
        QFETCH(QString, edit);
        QFETCH(QString, strip);
        FakeTtyTree tree;
        QVERIFY(tree.isValid());
        qputenv("KT9_SYS_CLASS_TTY", tree.sysClassTty());
        qputenv("KT9_DEV_DIR", tree.devDir());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        WindowFixture w;
        DialogCloser closer(w.dialog);
        int rts = 0;
        int dtr = 0;
        {
            SimulatorProcess router;
            QVERIFY(router.start());
            QVERIFY(tree.addUsbAdapter("ttyUSB0", "1-2", kFt232, kRouterSerial, router.device()));
            w.fm.Timer1Timer();
            configureThrough(w, QStringLiteral("ttyUSB0"));
            if (edit != QLatin1String("none")) {
                w.fm.cbCom2RTS->click();
                w.fm.cbUsbDTR->click();
            }
            if (edit == QLatin1String("profile")) {
                const QString profile = dir.filePath(QStringLiteral("edited.kt9.json"));
                QVERIFY(w.fm.Profiles->saveProfile(profile));
                w.fm.cbCom2RTS->click();
                w.fm.cbUsbDTR->click();
                QVERIFY(w.fm.Profiles->openProfile(profile));
            }
            rts = kt9::test::rtsShown(w.fm);
            dtr = kt9::test::dtrShown(w.fm);
            router.kill();
            QTRY_VERIFY_WITH_TIMEOUT(w.fm.Link->isWaitingForDevice(), kTimeoutMs);
            QCOMPARE(w.fm.lblLinkState->fullText(),
                     QStringLiteral("ttyUSB0: waiting for the adapter to come back"));
            QCOMPARE(w.fm.CommListBox->itemIndex(), 0); // nothing is open
            QVERIFY(tree.remove(QStringLiteral("ttyUSB0")));
        }
        SimulatorProcess router;
        QVERIFY(router.start());
        QVERIFY(tree.addUsbAdapter("ttyUSB0", "1-2", kFt232, kRouterSerial, router.device()));
        w.fm.Timer1Timer();
        checkReattachedTo(w, QStringLiteral("ttyUSB0"));
        w.fm.Timer1Timer();
        QTRY_VERIFY_WITH_TIMEOUT(w.fm.LinkState() == lsConfigured, kTimeoutMs);
        QCOMPARE(w.statusStrip(), strip);
        QCOMPARE(kt9::test::rtsShown(w.fm), rts);
        QCOMPARE(kt9::test::dtrShown(w.fm), dtr);
        QCOMPARE(router.commands(), QStringList{"KT9GET;"});
        QCOMPARE(closer.shown(), QStringList());
    }

    // An adapter that is gone a tick after it appeared was taken by
    // something (brltty, on many Linux desktops): the strip says so, with
    // the fix, rather than leave the user wondering.
    void adapterVanishingRightAfterItAppearsGetsAHint() {
        FakeTtyTree tree;
        QVERIFY(tree.isValid());
        qputenv("KT9_SYS_CLASS_TTY", tree.sysClassTty());
        qputenv("KT9_DEV_DIR", tree.devDir());
        WindowFixture w;
        w.fm.Timer1Timer();
        PseudoTerminal adapter;
        QVERIFY(tree.addUsbAdapter("ttyUSB0", "1-2", kFt232, kRouterSerial, adapter.slavePath()));
        w.fm.Timer1Timer();
        QVERIFY(tree.remove(QStringLiteral("ttyUSB0")));
        w.fm.Timer1Timer();
        const QStringList brlttyPaths = kt9::VanishingAdapter::defaultBrlttyPaths();
        const bool brltty = std::any_of(brlttyPaths.cbegin(), brlttyPaths.cend(),
                                        [](const QString& path) { return QFile::exists(path); });
        const QString hint = kt9::vanishedAdapterHint({QStringLiteral("ttyUSB0"), brltty});
        QCOMPARE(w.statusStrip(), hint);
        QCOMPARE(w.debugLines().count(hint), 1);
    }

    // A link in KT9_EXTRA_PORTS stays listed while its target is gone: the
    // window tries it each tick, says once why it cannot open it yet, and
    // opens it once the link points at the restarted router.
    void linkComesBackToANewDevice() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath(QStringLiteral("kt9-router"));
        WindowFixture w;
        DialogCloser closer(w.dialog);
        {
            SimulatorProcess router;
            QVERIFY(router.start());
            QVERIFY(QFile::link(router.device(), link));
            w.listPorts({link});
            configureThrough(w, link);
            router.kill();
            QTRY_VERIFY_WITH_TIMEOUT(w.fm.Link->isWaitingForDevice(), kTimeoutMs);
        }
        QVERIFY(QFile::remove(link));
        w.fm.Timer1Timer();
        w.fm.Timer1Timer();
        QVERIFY(!w.fm.Link->isOpen());
        QCOMPARE(w.debugLines().count(
                     QStringLiteral("Re-attach to %1 failed: no such device").arg(link)),
                 1);
        QVERIFY(w.fm.Link->isWaitingForDevice());

        SimulatorProcess router;
        QVERIFY(router.start());
        QVERIFY(QFile::link(router.device(), link));
        w.fm.Timer1Timer();
        checkReattachedTo(w, link);
        w.fm.Timer1Timer();
        QTRY_VERIFY_WITH_TIMEOUT(w.fm.LinkState() == lsConfigured, kTimeoutMs);
        QCOMPARE(closer.shown(), QStringList());
    }

    // The device is back but another program holds it: no dialog pops up
    // by itself; the window says why once and opens it when it is free.
    void busyDeviceIsOpenedOnceFree() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath(QStringLiteral("kt9-router"));
        WindowFixture w;
        DialogCloser closer(w.dialog);
        auto first = std::make_unique<PseudoTerminal>();
        QVERIFY(QFile::link(first->slavePath(), link));
        QVERIFY(w.connectTo(link));
        first->closeMaster();
        QTRY_VERIFY_WITH_TIMEOUT(w.fm.Link->isWaitingForDevice(), kTimeoutMs);
        first.reset();

        PseudoTerminal second;
        kt9::SerialLink holder;
        QVERIFY(holder.open(second.slavePath()));
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(second.slavePath(), link));
        w.fm.Timer1Timer();
        w.fm.Timer1Timer();
        QVERIFY(!w.fm.Link->isOpen());
        const QString failed = QStringLiteral("Re-attach to %1 failed: ").arg(link);
        QCOMPARE(w.debugLines().filter(failed).size(), 1);
        QVERIFY(w.debugLines().filter(failed).constFirst().contains(QStringLiteral("in use")));
        QCOMPARE(closer.shown(), QStringList());

        // The holder lets go in the background: tick until the window gets it.
        holder.close();
        const QDeadlineTimer deadline(kTimeoutMs);
        while (!w.fm.Link->isOpen() && !deadline.hasExpired()) {
            QTest::qWait(kTickPollMs);
            w.fm.Timer1Timer();
        }
        checkReattachedTo(w, link);
        QCOMPARE(closer.shown(), QStringList());
    }

    // Only the user's choice is opened, and only until the user chooses
    // again: after any of these the device comes back and stays closed.
    void userChoiceEndsTheWait_data() {
        QTest::addColumn<QString>("choice");
        QTest::newRow("Disable clicked while waiting") << "disable";
        QTest::newRow("Restart pressed while waiting") << "restart";
        QTest::newRow("another port clicked while waiting") << "other";
        QTest::newRow("Disable clicked before the device vanished") << "disable first";
    }
    void userChoiceEndsTheWait() {
        QFETCH(QString, choice);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath(QStringLiteral("kt9-router"));
        PseudoTerminal other;
        WindowFixture w;
        DialogCloser closer(w.dialog);
        auto first = std::make_unique<PseudoTerminal>();
        QVERIFY(QFile::link(first->slavePath(), link));
        w.listPorts({link, other.slavePath()});
        QVERIFY(w.clickPort(link));
        QVERIFY(w.fm.Link->isOpen());
        if (choice == QLatin1String("disable first")) {
            QVERIFY(w.clickPort(QStringLiteral("Disable")));
            first->closeMaster();
        } else {
            first->closeMaster();
            QTRY_VERIFY_WITH_TIMEOUT(w.fm.Link->isWaitingForDevice(), kTimeoutMs);
            if (choice == QLatin1String("disable"))
                QVERIFY(w.clickPort(QStringLiteral("Disable")));
            else if (choice == QLatin1String("restart"))
                w.fm.btnRestartClick();
            else
                QVERIFY(w.clickPort(other.slavePath()));
        }
        QVERIFY(!w.fm.Link->isWaitingForDevice());
        first.reset();

        PseudoTerminal back;
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(back.slavePath(), link));
        w.fm.Timer1Timer();
        QVERIFY(back.slaveDescriptors().isEmpty());
        QCOMPARE(w.fm.Link->isOpen(), choice == QLatin1String("other"));
        QVERIFY(w.debugLines().filter(QStringLiteral("Re-attach")).isEmpty());
        QCOMPARE(closer.shown(), QStringList());
    }

    // A pseudo-terminal's number goes to whichever terminal opens next: a
    // port named by it is not waited for, lest a stranger's terminal be
    // opened.
    void pseudoTerminalIsNotWaitedFor() {
        PseudoTerminal pty;
        WindowFixture w;
        QVERIFY(w.connectTo(pty.slavePath()));
        pty.closeMaster();
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.lblPort->text(), QStringLiteral("Disabled"), kTimeoutMs);
        QVERIFY(!w.fm.Link->isWaitingForDevice());
        QVERIFY(w.debugLines().filter(QStringLiteral("waiting for")).isEmpty());
    }
};

QTEST_MAIN(TestReattach)
#include "tst_reattach.moc"
