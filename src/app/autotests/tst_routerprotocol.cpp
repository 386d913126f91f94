// The whole tool against the simulated router on a pseudo-terminal: the
// buttons, replies, the router search and the radio poll, with the ticks
// driven by the test.
#include "PseudoTerminal.h"
#include "SimulatorProcess.h"
#include "WindowFixture.h"
#include "widgets/EditableComboBox.h"
#include "widgets/RadioGroup.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using kt9::test::PseudoTerminal;
using kt9::test::SimulatorProcess;
using kt9::test::WindowFixture;
using namespace std::chrono_literals;

using kt9::test::dtrShown;
using kt9::test::listenShown;
using kt9::test::rtsShown;

namespace {
constexpr int kReplyTimeout = 10000;
const QColor kLime(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);
} // namespace

class RouterProtocolTest : public QObject {
    Q_OBJECT
  private slots:
    void readFillsControls_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("rts");
        QTest::addColumn<int>("dtr");
        QTest::addColumn<int>("listen");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<bool>("isolated");
        QTest::newRow("extended record, COM3 isolated and listening")
            << "02050a090101" << 2 << 0x05 << 0x0A << 0x09 << 1 << true << true;
        QTest::newRow("extended record, 115200")
            << "050f00060000" << 5 << 0x0F << 0 << 0x06 << 0 << true << false;
        QTest::newRow("short record") << "03060c" << 3 << 0x06 << 0x0C << 0 << -1 << false << false;
    }
    void readFillsControls() {
        QFETCH(QString, record);
        QFETCH(int, rate);
        QFETCH(int, rts);
        QFETCH(int, dtr);
        QFETCH(int, listen);
        QFETCH(int, stopBits);
        QFETCH(bool, extended);
        QFETCH(bool, isolated);

        SimulatorProcess router({"--record", record});
        QVERIFY(router.start());
        WindowFixture w;
        QVERIFY(w.readRouterOn(router.device()));
        QCOMPARE(router.commands(), QStringList{"KT9GET;"});
        QCOMPARE(w.statusStrip(), QStringLiteral("Configuration received"));
        QCOMPARE(w.stripColour(), kLime);
        QCOMPARE(w.fm.cbBaudRate->itemIndex(), rate);
        QCOMPARE(rtsShown(w.fm), rts);
        QCOMPARE(dtrShown(w.fm), dtr);
        QCOMPARE(listenShown(w.fm), listen);
        QCOMPARE(w.fm.rgStopBits->itemIndex(), stopBits);
        QCOMPARE(!w.fm.cbIsolated->isHidden(), extended);
        QCOMPARE(!w.fm.rgStopBits->isHidden(), extended);
        QCOMPARE(!w.fm.cbCom3Listen->isHidden(), extended);
        QCOMPARE(w.fm.cbIsolated->isChecked(), isolated);
        QCOMPARE(w.fm.cbCom3Listen->isEnabled(), !isolated);
    }

    // After a short record the hidden options still count, and a stop-bits
    // group with nothing chosen goes out as 0xFF.
    void saveSendsWhatControlsShow() {
        SimulatorProcess router({"--record", "010000"});
        QVERIFY(router.start());
        WindowFixture w;
        QVERIFY(w.readRouterOn(router.device()));
        QVERIFY(w.fm.cbCom2Listen->isHidden());

        w.fm.cbBaudRate->setItemIndex(4);
        w.fm.cbCom1RTS->setChecked(true);
        w.fm.cbCom3DTR->setChecked(true);
        w.fm.cbCom2Listen->setChecked(true);
        w.fm.btnSave->click();

        const QString sent = QStringLiteral("KT9CMD\\x04\\x02\\x08\\x04\\xff\\x00;");
        // Logged as it goes out, before the router's answer can be read.
        QCOMPARE(w.debugLines().last(), "> " + sent);
        QVERIFY(router.waitForCommand(sent));
        QTRY_COMPARE_WITH_TIMEOUT(w.statusStrip(), QStringLiteral("Configuration updated"),
                                  kReplyTimeout);
        QCOMPARE(w.stripColour(), kLime);
        QCOMPARE(w.fm.cbBaudRate->itemIndex(), 4);
        QCOMPARE(rtsShown(w.fm), 0x02);
        QCOMPARE(dtrShown(w.fm), 0x08);
    }

    // Without a configuration read on this link the controls hold no
    // router's values: a save of them could wipe it. Nothing goes out, and
    // the strip says so at once.
    void saveWithNothingReadSendsNothing_data() {
        QTest::addColumn<bool>("portOpen");
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("port closed") << false << false;
        QTest::newRow("port open, Save clicked") << true << false;
        QTest::newRow("port open, Enter pressed") << true << true;
    }
    void saveWithNothingReadSendsNothing() {
        QFETCH(bool, portOpen);
        QFETCH(bool, byEnter);
        PseudoTerminal line;
        WindowFixture w;
        if (portOpen)
            QVERIFY(w.connectTo(line.slavePath()));
        w.fm.rgStopBits->setItemIndex(0);
        w.fm.cbIsolated->setChecked(true);
        if (byEnter) {
            w.fm.show();
            QVERIFY(QTest::qWaitForWindowActive(&w.fm));
            w.fm.cbAuto->setFocus();
            QTest::keyClick(w.fm.cbAuto, Qt::Key_Return);
        } else {
            w.fm.btnSave->click();
        }
        const QString nothingSaved = QStringLiteral("No configuration read yet: nothing saved");
        QCOMPARE(w.statusStrip(), nothingSaved);
        QCOMPARE(w.stripColour(), kRed);
        QCOMPARE(w.debugLines().last(), nothingSaved);
        QVERIFY(w.dialog.isHidden());
        // The first bytes the line sees are the next request's.
        w.fm.btnRead->click();
        if (portOpen)
            QCOMPARE(line.receive(7, 10s), QByteArray("KT9GET;"));
    }

    // A save nobody answers is reported within a few seconds; an answer
    // that comes later is still judged.
    void unansweredSaveIsReportedAndLateAnswerJudged() {
        PseudoTerminal router;
        WindowFixture w;
        QVERIFY(w.connectTo(router.slavePath()));
        const QByteArray record("\x01\x00\x0f\x00\x00\x00", 6);
        QVERIFY(router.send("KT9CONFIG" + record + ";"));
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, kReplyTimeout);
        w.fm.btnSave->click();
        QCOMPARE(router.receive(13, 10s), "KT9CMD" + record + ";");

        w.fm.Timer1->start();
        QTRY_VERIFY_WITH_TIMEOUT(w.statusStrip().contains(QStringLiteral("did not answer")),
                                 kReplyTimeout);
        QCOMPARE(w.statusStrip(), QStringLiteral("KT-9 did not answer the save"));
        QCOMPARE(w.stripColour(), kRed);
        QVERIFY(
            w.debugLines().contains(QStringLiteral("KT-9 did not answer the save within 3000 ms")));

        QVERIFY(router.send("KT9UPDATE" + record + ";"));
        QTRY_COMPARE_WITH_TIMEOUT(w.statusStrip(), QStringLiteral("Configuration updated"),
                                  kReplyTimeout);
        QCOMPARE(w.stripColour(), kLime);
    }

    // A router slower than the time a save is given, which keeps RTS as it
    // is: Save, tick a box, Save again. Each answer is judged against its
    // own save, however the time limits fall: the first stored exactly, the
    // second kept the RTS ticked, and that is the last word, in red, naming
    // that option and no other.
    void slowRouterJudgesEachSaveByItsOwnAnswer() {
        SimulatorProcess router({"--delay", "3200", "--ignore", "rts"});
        QVERIFY(router.start());
        WindowFixture w;
        QVERIFY(w.readRouterOn(router.device()));
        QSignalSpy said(w.fm.lblDataRcvd, &StatusStrip::announced);
        w.fm.Timer1->start();
        w.fm.btnSave->click();
        w.fm.cbCom1RTS->click();
        w.fm.btnSave->click();
        QVERIFY(router.waitForCommand(QStringLiteral("KT9CMD\\x01\\x02\\x0f\\x00\\x00\\x00;")));
        const QString kept = QStringLiteral("Router kept 1 option unchanged");
        QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty() && said.last().first() == kept, 3 * kReplyTimeout);
        QCOMPARE(w.stripColour(), kRed);
        QCOMPARE(w.fm.lblDataRcvd->toolTip(), QStringLiteral("COM1 RTS: sent on, router has off"));

        QStringList verdicts;
        for (const QList<QVariant>& announcement : said) {
            const QString text = announcement.first().toString();
            if (text != QLatin1String("KT-9 did not answer the save") &&
                text != QLatin1String("Configuration received"))
                verdicts << text;
        }
        QCOMPARE(verdicts, (QStringList{QStringLiteral("Configuration updated"), kept}));
        QVERIFY(w.debugLines().contains(
            QStringLiteral("Router did not take: COM1 RTS: sent on, router has off")));
    }

    // Two saves in quick succession: each answer is judged against the save
    // it answers.
    void quickSavesAreEachJudgedAgainstTheirOwnAnswer() {
        PseudoTerminal router;
        WindowFixture w;
        QVERIFY(w.connectTo(router.slavePath()));
        const QByteArray first("\x01\x01\x00\x00\x00\x00", 6);
        const QByteArray second("\x01\x03\x00\x00\x00\x00", 6);
        QVERIFY(router.send("KT9CONFIG" + first + ";"));
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, kReplyTimeout);
        w.fm.btnSave->click();
        w.fm.cbCom1RTS->setChecked(true);
        w.fm.btnSave->click();
        QCOMPARE(router.receive(26, 10s), "KT9CMD" + first + ";KT9CMD" + second + ";");

        QVERIFY(router.send("KT9UPDATE" + first + ";KT9UPDATE" + second + ";"));
        QTRY_COMPARE_WITH_TIMEOUT(rtsShown(w.fm), 0x03, kReplyTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(w.debugLines().size(), qsizetype(6), kReplyTimeout);
        for (const QString& line : w.debugLines())
            QVERIFY2(!line.startsWith(QStringLiteral("Router did not take")), qPrintable(line));
        QCOMPARE(w.statusStrip(), QStringLiteral("Configuration updated"));
        QCOMPARE(w.stripColour(), kLime);
    }

    // An update garbled by junk in front of it: the configuration asked for
    // instead judges the save.
    void junkBeforeUpdateStillJudgesTheSave() {
        PseudoTerminal router;
        WindowFixture w;
        QVERIFY(w.connectTo(router.slavePath()));
        const QByteArray had("\x01\x00\x00\x00\x00\x00", 6);
        QVERIFY(router.send("KT9CONFIG" + had + ";"));
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, kReplyTimeout);
        w.fm.cbCom2RTS->setChecked(true);
        w.fm.btnSave->click();
        const QByteArray wanted("\x01\x04\x00\x00\x00\x00", 6);
        QCOMPARE(router.receive(13, 10s), "KT9CMD" + wanted + ";");

        QVERIFY(router.send("\x81\x82KT9UPDATE" + had + ";"));
        QTRY_VERIFY_WITH_TIMEOUT(w.debugLines().contains(QStringLiteral("Framing error")),
                                 kReplyTimeout);
        QCOMPARE(router.receive(7, 10s), QByteArray("KT9GET;"));
        QVERIFY(router.send("KT9CONFIG" + had + ";"));
        QTRY_COMPARE_WITH_TIMEOUT(w.statusStrip(), QStringLiteral("Router kept 1 option unchanged"),
                                  kReplyTimeout);
        QCOMPARE(w.stripColour(), kRed);
        QCOMPARE(w.debugLines().last(),
                 QStringLiteral("Router did not take: COM2 RTS: sent on, router has off"));
    }

    // A reply that reached the port just before a tick is taken at the speed
    // it answered at: the search ends there and the port stays there.
    void autoSearchReplyJustBeforeATickEndsAtItsSpeed() {
        PseudoTerminal router;
        WindowFixture w;
        w.fm.cbAuto->setChecked(true);
        QVERIFY(w.connectTo(router.slavePath()));
        w.fm.Timer1Timer();
        w.fm.Timer1Timer();
        QCOMPARE(router.slaveOutputSpeed().value_or(0), speed_t(B9600));
        QCOMPARE(router.receive(14, 10s), QByteArray("KT9GET;KT9GET;"));
        // In the driver, not yet read, when the next tick comes.
        QVERIFY(router.send(QByteArray("KT9CONFIG\x01\x00\x0f\x00\x00\x00;", 16)));
        w.fm.Timer1Timer();
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, kReplyTimeout);
        QCOMPARE(w.fm.SearchStep(), 2);
        QCOMPARE(w.serial().baudRate(), 9600);
        QCOMPARE(router.slaveOutputSpeed().value_or(0), speed_t(B9600));
        QCOMPARE(w.statusStrip(), QStringLiteral("Configuration received"));
        w.fm.btnRead->click();
        QCOMPARE(router.receive(7, 10s), QByteArray("KT9GET;"));
    }

    void autoSearchFindsRouterAnsweringAt38400() {
        SimulatorProcess router({"--baud", "38400"});
        QVERIFY(router.start());
        WindowFixture w;
        w.fm.cbAuto->setChecked(true);
        QVERIFY(w.connectTo(router.device()));
        QCOMPARE(w.serial().baudRate(), 57600);

        const QStringList wrongSpeeds{"4800", "9600", "19200"};
        for (int tick = 1; tick <= wrongSpeeds.size(); ++tick) {
            const QString speed = wrongSpeeds[tick - 1];
            w.fm.Timer1Timer();
            QCOMPARE(w.fm.SearchStep(), tick);
            QCOMPARE(w.statusStrip(), "Searching for KT-9 at " + speed + " baud");
            QCOMPARE(w.stripColour(), kYellow);
            QCOMPARE(w.debugLines().mid(w.debugLines().size() - 2),
                     (QStringList{"Trying at " + speed + " baud", "> KT9GET;"}));
            // At a wrong speed the router's answer is noise, kept in the line.
            QTRY_COMPARE_WITH_TIMEOUT(w.fm.RxLine().size(), qsizetype(7 * tick), kReplyTimeout);
            QCOMPARE(w.fm.LinkState(), lsSearching);
        }

        w.fm.Timer1Timer();
        QCOMPARE(w.serial().baudRate(), 38400);
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, kReplyTimeout);
        QCOMPARE(w.fm.SearchStep(), 4);
        QCOMPARE(w.statusStrip(), QStringLiteral("Configuration received"));
        // The noise arrives in front of the reply: it is asked for again.
        QVERIFY(w.debugLines().contains("Framing error"));
        QCOMPARE(router.commands(), (QStringList{"KT9GET;", "KT9GET;"}));

        const int lines = w.debugLines().size();
        w.fm.Timer1Timer();
        QCOMPARE(w.debugLines().size(), lines);
    }

    void noRouterGivesUpOnSeventhTick() {
        PseudoTerminal line;
        WindowFixture w;
        w.fm.cbAuto->setChecked(true);
        QVERIFY(w.connectTo(line.slavePath()));

        const QList<QPair<QString, speed_t>> speeds{{"4800", B4800},   {"9600", B9600},
                                                    {"19200", B19200}, {"38400", B38400},
                                                    {"57600", B57600}, {"115200", B115200}};
        for (const auto& [name, termiosSpeed] : speeds) {
            w.fm.Timer1Timer();
            QCOMPARE(w.statusStrip(), "Searching for KT-9 at " + name + " baud");
            QCOMPARE(line.slaveOutputSpeed().value_or(0), termiosSpeed);
        }
        w.fm.Timer1Timer();
        QCOMPARE(w.statusStrip(), QStringLiteral("No KT-9 found"));
        QCOMPARE(w.stripColour(), kRed);
        QCOMPARE(w.fm.LinkState(), lsIdle);
        const QString silence =
            QStringLiteral("no answer at any speed: check the port and the cable");
        QCOMPARE(w.fm.lblDataRcvd->toolTip(), silence);
        w.fm.Timer1Timer();

        // Writes return once the driver has the bytes, so all are there now.
        QCOMPARE(line.receive(8 * 7, 200ms), QByteArray("KT9GET;").repeated(6));
        QCOMPARE(
            w.debugLines().mid(1),
            (QStringList{"Trying at 4800 baud", "> KT9GET;", "Trying at 9600 baud", "> KT9GET;",
                         "Trying at 19200 baud", "> KT9GET;", "Trying at 38400 baud", "> KT9GET;",
                         "Trying at 57600 baud", "> KT9GET;", "Trying at 115200 baud", "> KT9GET;",
                         "No KT-9 found: " + silence, "4800 baud: nothing", "9600 baud: nothing",
                         "19200 baud: nothing", "38400 baud: nothing", "57600 baud: nothing",
                         "115200 baud: nothing"}));
    }

    // A device that sends bytes but no reply at one speed: the log says
    // what was heard at each speed and the tooltip sums it up.
    void failedSearchSaysWhatItHeard() {
        PseudoTerminal device;
        WindowFixture w;
        w.fm.cbAuto->setChecked(true);
        QVERIFY(w.connectTo(device.slavePath()));
        for (int tick = 1; tick <= 6; ++tick) {
            w.fm.Timer1Timer();
            QCOMPARE(device.receive(7, 10s), QByteArray("KT9GET;"));
            if (w.serial().baudRate() == 57600) {
                QVERIFY(device.send(QByteArray(23, '\xf0')));
                QTRY_COMPARE_WITH_TIMEOUT(w.fm.RxLine().size(), qsizetype(23), kReplyTimeout);
            }
        }
        w.fm.Timer1Timer();
        QCOMPARE(w.statusStrip(), QStringLiteral("No KT-9 found"));
        const QString summary = QStringLiteral(
            "bytes but no reply at 57600: another device, or a router at an unexpected speed");
        QCOMPARE(w.fm.lblDataRcvd->toolTip(), summary);
        QCOMPARE(w.debugLines().mid(13),
                 (QStringList{"No KT-9 found: " + summary, "4800 baud: nothing",
                              "9600 baud: nothing", "19200 baud: nothing", "38400 baud: nothing",
                              "57600 baud: 23 bytes without a reply", "115200 baud: nothing"}));
    }

    // The port closes mid-search: nothing more is sent and no new yellow
    // message shows, but the search still counts its steps and gives up on
    // the seventh tick.
    void disableDuringAutoSearchStillGivesUp() {
        PseudoTerminal line;
        WindowFixture w;
        w.fm.cbAuto->setChecked(true);
        QVERIFY(w.connectTo(line.slavePath()));
        w.fm.Timer1Timer();
        w.fm.Timer1Timer();
        QCOMPARE(w.statusStrip(), QStringLiteral("Searching for KT-9 at 9600 baud"));
        QVERIFY(w.clickPort("Disable"));

        const QString searching = QStringLiteral("Searching for KT-9 at 9600 baud");
        const QStringList strips{searching, searching, searching, "", "No KT-9 found"};
        for (int tick = 3; tick <= 7; ++tick) {
            w.fm.Timer1Timer();
            QCOMPARE(w.fm.SearchStep(), tick);
            QCOMPARE(w.statusStrip(), strips[tick - 3]);
        }
        QCOMPARE(w.stripColour(), kRed);
        QCOMPARE(w.fm.LinkState(), lsIdle);
        QCOMPARE(w.debugLines().mid(1, 4), (QStringList{"Trying at 4800 baud", "> KT9GET;",
                                                        "Trying at 9600 baud", "> KT9GET;"}));
        // Nothing heard after the port was closed.
        QCOMPARE(w.debugLines().mid(5).first(),
                 QStringLiteral("No KT-9 found: no answer at any speed: check the port and the "
                                "cable"));
        // The slave side is closed: everything it ever sent is there.
        QCOMPARE(line.receive(100, 10s), QByteArray("KT9GET;").repeated(2));
    }

    // The poll starts each exchange from an empty line.
    void pollTickClearsTheLine() {
        PseudoTerminal radio;
        WindowFixture w;
        QVERIFY(w.connectTo(radio.slavePath()));
        w.fm.cbPollRadio->setChecked(true);
        QVERIFY(radio.send("FA0001"));
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.RxLine(), QByteArray("FA0001"), kReplyTimeout);
        w.fm.Timer1Timer();
        QVERIFY(w.fm.RxLine().isEmpty());
        QCOMPARE(radio.receive(3, 10s), QByteArray("FA;"));
    }

    void manualSearchAsksEveryTick_data() {
        QTest::addColumn<QString>("textAfterOpening");
        QTest::addColumn<QString>("named");
        QTest::addColumn<int>("searchStep");
        // The request goes out at the speed the port was opened at.
        QTest::newRow("a speed chosen since opening is not named") << "19200"
                                                                   << "9600" << 2;
        QTest::newRow("no speed chosen names the port's speed") << "fast"
                                                                << "9600" << 2;
    }
    void manualSearchAsksEveryTick() {
        QFETCH(QString, textAfterOpening);
        QFETCH(QString, named);
        QFETCH(int, searchStep);

        PseudoTerminal line;
        WindowFixture w;
        QVERIFY(w.connectTo(line.slavePath()));
        w.fm.cbBaudRate->setEditText(textAfterOpening);
        for (int tick = 0; tick < 3; ++tick) {
            w.fm.Timer1Timer();
            QCOMPARE(w.statusStrip(), "Searching for KT-9 at " + named + " baud");
            QCOMPARE(w.debugLines().mid(w.debugLines().size() - 2),
                     (QStringList{"Trying at " + named + " baud", "> KT9GET;"}));
        }
        QCOMPARE(w.fm.SearchStep(), searchStep);
        QCOMPARE(w.fm.LinkState(), lsSearching);
        QCOMPARE(line.slaveOutputSpeed().value_or(0), speed_t(B9600));
        QCOMPARE(line.receive(4 * 7, 200ms), QByteArray("KT9GET;").repeated(3));
    }

    void junkBeforeConfigurationIsAskedAgain() {
        SimulatorProcess router({"--junk", "2"});
        QVERIFY(router.start());
        WindowFixture w;
        QVERIFY(w.readRouterOn(router.device()));
        const QStringList lines = w.debugLines();
        const qsizetype framing = lines.indexOf("Framing error");
        QVERIFY(framing > 0);
        QVERIFY(lines[framing - 1].startsWith("< Length: 17  Pos: 3  "));
        QCOMPARE(lines[framing + 1], "> KT9GET;");
        QVERIFY(lines.last().startsWith("< Length: 15  Pos: 1  KT9CONFIG"));
        QCOMPARE(router.commands(), (QStringList{"KT9GET;", "KT9GET;"}));
    }

    void defaultsAndRestartReachTheRouter() {
        // Its record names the speed it talks at, as a real router's does: an
        // answer to Defaults naming another rate would move the link there.
        SimulatorProcess router({"--record", "010f0f0f0101"});
        QVERIFY(router.start());
        WindowFixture w;
        QVERIFY(w.connectTo(router.device()));

        w.fm.btnDefaults->click();
        QVERIFY(router.waitForCommand("KT9DEFAULTS;"));
        QTRY_COMPARE_WITH_TIMEOUT(w.statusStrip(), QStringLiteral("Configuration updated"),
                                  kReplyTimeout);

        w.fm.btnRestart->click();
        QVERIFY(!w.fm.Link->isOpen());
        QCOMPARE(w.fm.lblPort->text(), QStringLiteral("Disabled"));
        QCOMPARE(w.fm.CommListBox->itemIndex(), 0);
        // Sent just before the port was released, and still delivered.
        QVERIFY(router.waitForCommand("KT9RESET;"));
    }

    void commandsNeedAnOpenPort() {
        WindowFixture w;
        w.listPorts({});
        w.fm.btnRead->click();
        w.fm.btnDefaults->click();
        w.fm.btnRestart->click();
        QCOMPARE(w.fm.lblPort->text(), QStringLiteral("Disabled"));
        QCOMPARE(w.fm.CommListBox->itemIndex(), 0);
        QCOMPARE(w.debugLines(), QStringList{"Memo1"});
    }

    void restartedRouterAnnouncesFirmware() {
        SimulatorProcess router({"--restart-ms", "1000", "--firmware", "2.31"});
        QVERIFY(router.start());
        WindowFixture w;
        QVERIFY(w.connectTo(router.device()));
        w.fm.btnRestart->click();
        QVERIFY(router.waitForCommand("KT9RESET;"));
        QVERIFY(w.clickPort(router.device()));
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.StatusPanel->text(), QStringLiteral("Firmware: 2.31"),
                                  kReplyTimeout);
    }

    void radioPollReplacesSearchUntilTurnedOff() {
        SimulatorProcess router;
        QVERIFY(router.start());
        WindowFixture w;
        QVERIFY(w.connectTo(router.device()));
        w.fm.cbPollRadio->setChecked(true);
        QSignalSpy arrivals(&w.serial(), &kt9::SerialLink::dataAvailable);
        w.fm.Timer1Timer();
        w.fm.Timer1Timer();
        QVERIFY(router.waitForCommand("FA;", 2));
        QTRY_VERIFY_WITH_TIMEOUT(arrivals.count() > 0 && w.fm.RxLine().isEmpty(), kReplyTimeout);
        QCOMPARE(router.commands(), (QStringList{"FA;", "FA;"}));
        QCOMPARE(w.fm.LinkState(), lsSearching);
        // The polls go out; what answers them is thrown away unread.
        QCOMPARE(w.debugLines(), (QStringList{"Memo1", "> FA;", "> FA;"}));

        w.fm.cbPollRadio->setChecked(false);
        w.fm.Timer1Timer();
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, kReplyTimeout);
        QCOMPARE(router.commands().last(), QStringLiteral("KT9GET;"));
    }
};

QTEST_MAIN(RouterProtocolTest)
#include "tst_routerprotocol.moc"
