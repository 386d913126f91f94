// What the window does with each message from the router: the firmware
// version, the debug line, framing errors and configuration records.
#include "Bytes.h"
#include "PseudoTerminal.h"
#include "WindowFixture.h"
#include "widgets/EditableComboBox.h"
#include "widgets/RadioGroup.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <array>
#include <utility>

using kt9::test::PseudoTerminal;
using kt9::test::WindowFixture;
using namespace std::chrono_literals;
using kt9::test::bytes;

using kt9::test::dtrShown;
using kt9::test::listenShown;
using kt9::test::rtsShown;

namespace {

// A snapshot of the controls a configuration record drives, taken in one go so that a test can
// compare them by name. The field order must match the braces in shown(), which fills the struct
// by position. rate and stopBits are item indexes, with -1 when no item is chosen; rts, dtr and
// listen are bit masks with one bit per box.
struct Shown {
    int rate, rts, dtr, listen, stopBits;
    bool extendedVisible, isolated, com3ListenEnabled;
};

// extendedVisible is true only when all three extended controls are unhidden, so one hidden
// control is enough to make it false. isHidden() is asked rather than isVisible() because it tells
// whether the control itself was hidden, even while its window is not on screen.
Shown shown(const TfmMain& fm) {
    return {fm.cbBaudRate->itemIndex(),
            rtsShown(fm),
            dtrShown(fm),
            listenShown(fm),
            fm.rgStopBits->itemIndex(),
            !fm.cbUsbListen->isHidden() && !fm.rgStopBits->isHidden() && !fm.cbIsolated->isHidden(),
            fm.cbIsolated->isChecked(),
            fm.cbCom3Listen->isEnabled()};
}
} // namespace

// Each test builds its own WindowFixture and so starts from the same state: rate index 1, no stop
// bits chosen (-1), RTS and DTR boxes clear. Some tests hand a message straight to HandleMessage,
// without the ";" that ends it on the wire; the others send it through a pseudo-terminal, ";"
// included, so that splitting the stream and replying are exercised too.
class ReplyHandlingTest : public QObject {
    Q_OBJECT
  private slots:
    void versionReplyShowsInStatusBar_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("status");
        QTest::newRow("version") << QByteArray("KT9VER1.07") << "Firmware: 1.07";
        QTest::newRow("tag alone") << QByteArray("KT9VER") << "Firmware: ";
        // The tag starts at offset 2 and is six bytes long, so the text shown starts at offset 8:
        // "2.0". The two bytes before it are ignored, whereas junk before a configuration tag is a
        // framing error.
        QTest::newRow("taken from right after the tag wherever it stands")
            << QByteArray("xxKT9VER2.0") << "Firmware: 2.0";
    }
    // A version is only information: the link state must still be lsIdle afterwards, since nothing
    // about the router's configuration has been learned.
    void versionReplyShowsInStatusBar() {
        QFETCH(QByteArray, message);
        QFETCH(QString, status);
        WindowFixture w;
        w.fm.HandleMessage(message);
        QCOMPARE(w.fm.StatusPanel->text(), status);
        QCOMPARE(w.fm.LinkState(), lsIdle);
    }

    // Length counts the whole message and Pos is where KT9CONFIG starts, counted from 1, with 0
    // for a message that lacks it. The first message is 9 tag bytes and 6 record bytes, so 15; the
    // last is 9 + 3 + 9 = 21. Unprintable bytes appear as \x escapes, zero bytes included, so a
    // record is not cut at its first zero.
    void everyMessageGetsDebugLineWithAllItsBytes() {
        WindowFixture w;
        w.fm.HandleMessage(QByteArray("KT9CONFIG") + bytes({0, 0, 0x0F, 0, 1, 0}));
        w.fm.HandleMessage("FA00");
        // The position is that of the first tag.
        w.fm.HandleMessage(QByteArray("KT9CONFIG") + bytes({1, 0, 0}) + "KT9CONFIG");
        // mid(1) skips the line the debug text already holds before the first message.
        QCOMPARE(w.debugLines().mid(1),
                 (QStringList{"< Length: 15  Pos: 1  KT9CONFIG\\x00\\x00\\x0f\\x00\\x01\\x00",
                              "< Length: 4  Pos: 0  FA00",
                              "< Length: 21  Pos: 1  KT9CONFIG\\x01\\x00\\x00KT9CONFIG"}));
    }

    // A record is rate index, RTS mask, DTR mask, and in its extended form also listen mask, stop
    // bits index and isolation. The expected columns follow that order after the strip text, then
    // come the states derived from it.
    void recordIsAppliedToControls_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("strip");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("rts");
        QTest::addColumn<int>("dtr");
        QTest::addColumn<int>("listen");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<bool>("extendedVisible");
        QTest::addColumn<bool>("isolated");
        QTest::addColumn<bool>("com3ListenEnabled");

        const QByteArray config("KT9CONFIG");
        const QString received("Configuration received");
        // With three record bytes there is nothing for the listen boxes or the stop bits, so these
        // keep the fresh window's values, 0 and -1, while their controls are hidden.
        QTest::newRow("short record hides the extended options")
            << config + bytes({2, 5, 0x0A}) << received << 2 << 5 << 0x0A << 0 << -1 << false
            << false << true;
        // Listen mask 9 is 0x01 for USB plus 0x08 for COM3. Isolation disables the COM3 box but
        // must not clear it, or the mask read back would be 1.
        QTest::newRow("extended record, isolated COM3 keeps its listen-only bit")
            << config + bytes({2, 5, 0x0A, 9, 1, 1}) << received << 2 << 5 << 0x0A << 0x09 << 1
            << true << true << false;
        QTest::newRow("extended record, not isolated")
            << config + bytes({5, 0x0F, 0, 0x0C, 0, 0}) << received << 5 << 0x0F << 0 << 0x0C << 0
            << true << false << true;
        // Rate 6 and stop bits 2 name no item, so the fresh window's 1 and -1 stay. The masks
        // between them are still applied, and an isolation byte of 2 shows as not isolated.
        QTest::newRow("rate and stop bits out of range leave their controls")
            << config + bytes({6, 1, 2, 4, 2, 2}) << received << 1 << 1 << 2 << 4 << -1 << true
            << false << true;
        // Only the low four bits of a mask have boxes: 0xF3 shows as 3, 0xF0 as 0 and 0xF8 as 8.
        QTest::newRow("high mask bits ignored")
            << config + bytes({0, 0xF3, 0xF0, 0xF8, 0, 0}) << received << 0 << 3 << 0 << 8 << 0
            << true << false << true;
        // An update that answers no save is no verdict: it shows the configuration.
        QTest::newRow("update reply answering no save")
            << QByteArray("KT9UPDATE") + bytes({3, 0, 0, 0, 1, 0}) << "Configuration received" << 3
            << 0 << 0 << 0 << 1 << true << false << true;
    }
    void recordIsAppliedToControls() {
        QFETCH(QByteArray, message);
        QFETCH(QString, strip);
        QFETCH(int, rate);
        QFETCH(int, rts);
        QFETCH(int, dtr);
        QFETCH(int, listen);
        QFETCH(int, stopBits);
        QFETCH(bool, extendedVisible);
        QFETCH(bool, isolated);
        QFETCH(bool, com3ListenEnabled);

        // No port is opened: applying a record and reaching lsConfigured depend on the message
        // alone.
        WindowFixture w;
        w.fm.HandleMessage(message);
        QCOMPARE(w.statusStrip(), strip);
        QCOMPARE(w.stripColour(), QColor(0, 255, 0));
        QCOMPARE(w.fm.LinkState(), lsConfigured);
        const Shown now = shown(w.fm);
        QCOMPARE(now.rate, rate);
        QCOMPARE(now.rts, rts);
        QCOMPARE(now.dtr, dtr);
        QCOMPARE(now.listen, listen);
        QCOMPARE(now.stopBits, stopBits);
        QCOMPARE(now.extendedVisible, extendedVisible);
        QCOMPARE(now.isolated, isolated);
        QCOMPARE(now.com3ListenEnabled, com3ListenEnabled);
    }

    // Both records arrive in one write, so the window has to split them at the ";" and apply them
    // in order. The short one comes last and must win for the rate and masks, and hide the
    // extended controls again.
    void extendedThenShortInOneRead() {
        PseudoTerminal router;
        WindowFixture w;
        QVERIFY(w.connectTo(router.slavePath()));
        const QByteArray read = QByteArray("KT9CONFIG") + bytes({1, 1, 1, 1, 1, 0}) + ";" +
                                QByteArray("KT9CONFIG") + bytes({3, 2, 2}) + ";";
        QVERIFY(router.send(read));
        // Index 3 can come only from the second record: a fresh window shows 1 and the first
        // record sets 1 as well. Waiting for it therefore proves that both were handled.
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.cbBaudRate->itemIndex(), 3, 10000);
        const Shown now = shown(w.fm);
        QCOMPARE(now.rate, 3);
        QCOMPARE(now.rts, 2);
        QVERIFY(!now.extendedVisible);
        // Hidden controls keep the state the first record gave them.
        QCOMPARE(now.listen, 1);
        QCOMPARE(now.stopBits, 1);
    }

    // The second record brings the COM3 listen bit (8) while isolation stays on. The box must
    // become checked although it is disabled; skipping it as locked would lose a bit the router
    // really holds.
    void unchangedIsolationKeepsCom3ListenBit() {
        WindowFixture w;
        w.fm.HandleMessage(QByteArray("KT9CONFIG") + bytes({1, 0, 0, 0, 0, 1}));
        QVERIFY(!w.fm.cbCom3Listen->isEnabled());
        w.fm.HandleMessage(QByteArray("KT9CONFIG") + bytes({1, 0, 0, 8, 0, 1}));
        QVERIFY(w.fm.cbCom3Listen->isChecked());
        QVERIFY(!w.fm.cbCom3Listen->isEnabled());
    }

    // Two junk bytes put the tag at position 3 and make the length 2 + 9 + 3 = 14. The window must
    // not apply such a record, since its bytes may be damaged too; it goes back to searching and
    // asks again with KT9GET.
    void junkBeforeConfigIsFramingError() {
        PseudoTerminal router;
        WindowFixture w;
        QVERIFY(w.connectTo(router.slavePath()));
        // One write, read in one go: the framing error drops the rest of it.
        QVERIFY(router.send(QByteArray("\x81\x82KT9CONFIG") + bytes({3, 1, 1}) + ";KT9VER9;"));
        // Four lines are the one present from the start, the message, the error and the new
        // request. Waiting for the last of them means the whole reaction is over before the
        // controls are checked.
        QTRY_COMPARE_WITH_TIMEOUT(w.debugLines().size(), qsizetype(4), 10000);
        QCOMPARE(router.receive(7, 10s), QByteArray("KT9GET;"));
        QCOMPARE(w.debugLines().mid(1),
                 (QStringList{"< Length: 14  Pos: 3  \\x81\\x82KT9CONFIG\\x03\\x01\\x01",
                              "Framing error", "> KT9GET;"}));
        QCOMPARE(w.fm.LinkState(), lsSearching);
        QVERIFY(w.statusStrip().isEmpty());
        // The damaged record asked for rate 3 and USB RTS; the box still at 1 and the RTS box
        // still clear show that none of it got through.
        QCOMPARE(w.fm.cbBaudRate->itemIndex(), 1);
        QVERIFY(!w.fm.cbUsbRTS->isChecked());
        // No byte of the bad read may stay behind, or it would run into the start of the next
        // message.
        QVERIFY(w.fm.RxLine().isEmpty());
        // The rest of that read is dropped with the ring.
        QVERIFY(w.fm.StatusPanel->text().isEmpty());
    }

    void junkBeforeAnyConfigurationTagIsFramingError_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("line");
        QTest::newRow("one junk byte before a configuration")
            << QByteArray("\x81KT9CONFIG") + bytes({3, 1, 1})
            << "< Length: 13  Pos: 2  \\x81KT9CONFIG\\x03\\x01\\x01";
        // Pos is 0 here even though a tag is present, because the position is looked up for
        // KT9CONFIG only. The update is still refused for the junk in front of it.
        QTest::newRow("two junk bytes before an update")
            << QByteArray("\x81\x82KT9UPDATE") + bytes({3, 1, 1, 1, 1, 1})
            << "< Length: 17  Pos: 0  \\x81\\x82KT9UPDATE\\x03\\x01\\x01\\x01\\x01\\x01";
        // Cut short before its record, a reply carries nothing to apply.
        QTest::newRow("configuration tag alone")
            << QByteArray("KT9CONFIG") << "< Length: 9  Pos: 1  KT9CONFIG";
        // The shortest record that can be applied has three bytes: rate, RTS and DTR. With two the
        // reply is treated like one with junk before it, and the rate byte 3 must not reach the
        // box.
        QTest::newRow("configuration with two record bytes")
            << QByteArray("KT9CONFIG") + bytes({3, 1})
            << "< Length: 11  Pos: 1  KT9CONFIG\\x03\\x01";
        QTest::newRow("update tag alone")
            << QByteArray("KT9UPDATE") << "< Length: 9  Pos: 0  KT9UPDATE";
    }
    // Every row must end the same way whatever the cause: one line for the message, the error, a
    // fresh KT9GET, an empty strip and untouched controls.
    void junkBeforeAnyConfigurationTagIsFramingError() {
        QFETCH(QByteArray, message);
        QFETCH(QString, line);
        PseudoTerminal pty;
        WindowFixture w;
        QVERIFY(w.connectTo(pty.slavePath()));
        QVERIFY(pty.send(message + ";"));
        QTRY_COMPARE_WITH_TIMEOUT(w.debugLines().size(), qsizetype(4), 10000);
        QCOMPARE(w.debugLines().mid(1), (QStringList{line, "Framing error", "> KT9GET;"}));
        QCOMPARE(pty.receive(7, 10s), QByteArray("KT9GET;"));
        QCOMPARE(w.fm.LinkState(), lsSearching);
        QVERIFY(w.statusStrip().isEmpty());
        const Shown now = shown(w.fm);
        QCOMPARE(now.rate, 1);
        QCOMPARE(now.rts, 0);
        QCOMPARE(now.dtr, 0);
        QVERIFY(!now.isolated);
    }

    // Out-of-range bytes leave a control as it was, chosen item included.
    void outOfRangeBytesKeepTheChosenItems() {
        // The first record chooses rate 3 and stop bits 1, so this shows that a bad index keeps an
        // earlier choice, not just the defaults of a fresh window.
        WindowFixture w;
        w.fm.HandleMessage(QByteArray("KT9CONFIG") + bytes({3, 0, 0, 0, 1, 0}));
        w.fm.HandleMessage(QByteArray("KT9CONFIG") + bytes({6, 1, 0, 0, 2, 0}));
        QCOMPARE(w.fm.cbBaudRate->itemIndex(), 3);
        QCOMPARE(w.fm.rgStopBits->itemIndex(), 1);
        // The RTS mask of the second record is 1. This box being checked proves that the record
        // was applied and only its out-of-range bytes were passed over.
        QVERIFY(w.fm.cbUsbRTS->isChecked());
    }

    // Leaving isolation makes COM3 listen-only available again and keeps the
    // bit the router reported.
    void leavingIsolationKeepsCom3ListenBit() {
        // Isolation ends in the same record that brings the COM3 listen bit, so enabling the box
        // and checking it both have to happen, whichever is done first.
        WindowFixture w;
        w.fm.HandleMessage(QByteArray("KT9CONFIG") + bytes({1, 0, 0, 0, 0, 1}));
        QVERIFY(!w.fm.cbCom3Listen->isEnabled());
        w.fm.HandleMessage(QByteArray("KT9CONFIG") + bytes({1, 0, 0, 8, 0, 0}));
        QVERIFY(w.fm.cbCom3Listen->isChecked());
        QVERIFY(w.fm.cbCom3Listen->isEnabled());
    }

    void versionTextIsShownAsText() {
        WindowFixture w;
        w.fm.HandleMessage("KT9VER<h1>1.0</h1>");
        QCOMPARE(w.fm.StatusPanel->text(), QStringLiteral("Firmware: <h1>1.0</h1>"));
        // text() returns the same string in either format, so the format needs its own check: as
        // rich text the tags would be rendered as a heading instead of shown.
        QCOMPARE(w.fm.StatusPanel->textFormat(), Qt::PlainText);
    }

    // A pseudo-terminal plays a router that stores what it likes: the window
    // compares its update reply with the save it has just sent.
    void updateReplyIsCheckedAgainstTheSave_data() {
        // saved decides whether a save goes out before the update arrives. lines holds what the
        // debug text must gain after the line for the update itself.
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QString>("strip");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QStringList>("lines");
        // Rate index 2 is 19200, RTS 0x03 is USB and COM1, listen 0x01 is USB, and stop bits index
        // 1 means 2 stop bits. The test sets the boxes to these same values, so this is also what
        // the save sends.
        const QByteArray sentRecord = bytes({2, 0x03, 0x00, 0x01, 1, 0});
        QTest::newRow("router took everything")
            << true << sentRecord << "Configuration updated" << QColor(0, 255, 0) << QStringList{};
        // RTS 0x03 was sent and 0x01 came back. The one differing bit, 0x02, is COM1, so one
        // option is counted and named.
        QTest::newRow("router kept one option")
            << true << bytes({2, 0x01, 0x00, 0x01, 1, 0}) << "Router kept 1 option unchanged"
            << QColor(255, 0, 0)
            << QStringList{"Router did not take: COM1 RTS: sent on, router has off"};
        // Two differences make one debug line, joined by a semicolon. Values are given as the user
        // knows them, not as indexes: rate 2 against 1 reads as 19200 against 9600.
        QTest::newRow("router kept the speed and stop bits")
            << true << bytes({1, 0x03, 0x00, 0x01, 0, 0}) << "Router kept 2 options unchanged"
            << QColor(255, 0, 0)
            << QStringList{"Router did not take: baud rate: sent 19200 baud, router has 9600 "
                           "baud; stop bits: sent 2, router has 1"};
        // The record differs from the boxes, but with no save pending there is nothing to judge it
        // against, so it counts as a plain configuration and the strip stays green.
        QTest::newRow("update that answers no save")
            << false << bytes({1, 0x01, 0x00, 0x00, 0, 0}) << "Configuration received"
            << QColor(0, 255, 0) << QStringList{};
    }
    void updateReplyIsCheckedAgainstTheSave() {
        QFETCH(bool, saved);
        QFETCH(QByteArray, record);
        QFETCH(QString, strip);
        QFETCH(QColor, colour);
        QFETCH(QStringList, lines);

        PseudoTerminal router;
        WindowFixture w;
        QVERIFY(w.connectTo(router.slavePath()));
        w.fm.cbBaudRate->setItemIndex(2);
        w.fm.cbUsbRTS->setChecked(true);
        w.fm.cbCom1RTS->setChecked(true);
        w.fm.cbUsbListen->setChecked(true);
        w.fm.rgStopBits->setItemIndex(1);
        if (saved) {
            // A save goes out only once the router's configuration was read.
            QVERIFY(router.send("KT9CONFIG" + bytes({2, 0x03, 0x00, 0x01, 1, 0}) + ";"));
            QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, 10000);
            w.fm.btnSaveClick();
            // The command is 6 tag bytes, 6 record bytes and the ";", 13 in all. Reading it here
            // also makes sure the save is out before the update is sent; an update arriving
            // earlier would answer no save.
            QCOMPARE(router.receive(13, 10s),
                     QByteArray("KT9CMD") + bytes({2, 0x03, 0x00, 0x01, 1, 0}) + ";");
        }
        // Counted after the save, so that its own debug lines are left out. The + 1 further down
        // skips the line logged for the update message.
        const qsizetype before = w.debugLines().size();
        QVERIFY(router.send("KT9UPDATE" + record + ";"));
        QTRY_COMPARE_WITH_TIMEOUT(w.statusStrip(), strip, 10000);
        QCOMPARE(w.fm.LinkState(), lsConfigured);
        QCOMPARE(w.stripColour(), colour);
        QCOMPARE(w.debugLines().mid(before + 1), lines);
        // The controls show what the router has.
        QCOMPARE(shown(w.fm).rts, int(quint8(record[1])));
    }

    void stalledOutputIsReported() {
        WindowFixture w;
        // The signal is emitted by hand, so no port has to be blocked for real. Its handler runs
        // before emit returns, which is why the checks need no waiting.
        emit w.serial().outputStalled(13);
        QCOMPARE(w.statusStrip(), QStringLiteral("Port is not taking output"));
        QCOMPARE(w.stripColour(), QColor(255, 0, 0));
        QCOMPARE(w.debugLines().last(), QStringLiteral("Output stalled: 13 bytes pending"));
    }

    // The debug text keeps its newest lines: a port left open for days must
    // not grow the tool without bound.
    void debugTextKeepsTheNewestLines() {
        WindowFixture w;
        const int messages = 5000;
        for (int i = 0; i < messages; ++i)
            w.fm.HandleMessage(QByteArray("FA") + QByteArray::number(i));
        const QStringList lines = w.debugLines();
        // Fewer lines than messages means that old ones were dropped, and the starting line
        // "Memo1" must have gone with them.
        QVERIFY(lines.size() < messages);
        QVERIFY(!lines.contains("Memo1"));
        QCOMPARE(lines.last(), QStringLiteral("< Length: 6  Pos: 0  FA4999"));
        // The first line left must be exactly as many messages back as there are lines, so none is
        // missing in between. If 1000 were kept it would be FA4000, of length 4 digits + 2 = 6;
        // the length is computed because early numbers have fewer digits.
        QCOMPARE(lines.first(), QStringLiteral("< Length: %1  Pos: 0  FA%2")
                                    .arg(QString::number(messages - lines.size()).size() + 2)
                                    .arg(messages - lines.size()));
    }

    // The boxes show the record, COM3 isolated and listening included,
    // whatever they showed before: a Save with nothing touched sends the
    // router exactly what it reported.
    void shownRecordIsSavedBackUntouched_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("record");
        // COM3 isolated and listen-only, each combination, with other
        // options set so that a slipped bit shows.
        const auto com3 = [](bool isolated, bool listening) {
            // Only bit 0x08 of the listen mask and the isolation byte vary. The constant 0x02
            // beside them, and the different RTS and DTR masks 0x05 and 0x0A, would reveal a bit
            // moved to a neighbour or a mask put in the wrong place.
            return bytes({3, 0x05, 0x0A, quint8(0x02 | (listening ? 0x08 : 0)), 1, isolated});
        };
        const std::array<std::pair<const char*, QByteArray>, 4> states{{
            {"neither", com3(false, false)},
            {"listening", com3(false, true)},
            {"isolated", com3(true, false)},
            {"isolated and listening", com3(true, true)},
        }};
        // Each state is shown over each of the four, itself included, giving 16 rows. What the
        // boxes held before matters because a change of isolation can touch the COM3 box.
        for (const auto& [beforeName, before] : states)
            for (const auto& [recordName, record] : states)
                QTest::addRow("%s over %s", recordName, beforeName) << before << record;
    }
    void shownRecordIsSavedBackUntouched() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, record);
        PseudoTerminal router;
        WindowFixture w;
        QVERIFY(w.connectTo(router.slavePath()));
        QVERIFY(router.send("KT9CONFIG" + before + ";"));
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, 10000);
        const qsizetype shownBefore = w.debugLines().size();
        QVERIFY(router.send("KT9CONFIG" + record + ";"));
        // The link is already lsConfigured from the first record, and in the rows where both
        // records are equal no box changes. A new debug line is the one sign that the second
        // record has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(w.debugLines().size() > shownBefore, 10000);

        const bool isolated = record[5] == 1;
        const bool com3Listening = record[3] & 0x08;
        QCOMPARE(w.fm.cbIsolated->isChecked(), isolated);
        QCOMPARE(w.fm.cbCom3Listen->isChecked(), com3Listening);
        QCOMPARE(w.fm.cbCom3Listen->isEnabled(), !isolated);
        QCOMPARE(listenShown(w.fm), int(record[3]));

        w.fm.btnSave->click();
        // The bytes sent must equal the record just reported, not the one before it, so a save
        // without edits leaves the router as it was.
        QCOMPARE(router.receive(13, 10s), "KT9CMD" + record + ";");
    }

    // A record that holds COM3 isolated and listening shows both; the
    // user's clicks on "Isolated" still work the interlock.
    void userClickOnIsolatedWorksTheInterlockAfterARecord() {
        // Isolated and listening together is a state that clicks on "Isolated" cannot produce,
        // since checking it clears COM3 listen-only. A record can still bring it.
        WindowFixture w;
        w.fm.HandleMessage(QByteArray("KT9CONFIG") + bytes({1, 0, 0, 8, 0, 1}));
        QVERIFY(w.fm.cbCom3Listen->isChecked());
        // This click turns isolation off: the COM3 box is unlocked and keeps its check.
        w.fm.cbIsolated->click();
        QVERIFY(!w.fm.cbIsolated->isChecked());
        QVERIFY(w.fm.cbCom3Listen->isChecked());
        QVERIFY(w.fm.cbCom3Listen->isEnabled());
        // Turning isolation on by hand clears the COM3 box as well as locking it, unlike a record,
        // which leaves the reported bit in place.
        w.fm.cbIsolated->click();
        QVERIFY(!w.fm.cbCom3Listen->isChecked());
        QVERIFY(!w.fm.cbCom3Listen->isEnabled());
    }

    void isolatedBoxLocksCom3Listen() {
        WindowFixture w;
        w.fm.cbCom3Listen->setChecked(true);
        w.fm.cbIsolated->click();
        QVERIFY(!w.fm.cbCom3Listen->isChecked());
        QVERIFY(!w.fm.cbCom3Listen->isEnabled());
        // Ending isolation only unlocks the box. The check it had before the first click is not
        // restored; the user has to set it again.
        w.fm.cbIsolated->click();
        QVERIFY(!w.fm.cbCom3Listen->isChecked());
        QVERIFY(w.fm.cbCom3Listen->isEnabled());
    }
};

// Provides main() with the application object that the windows need, and runs the private slots,
// each once per row of its _data function where there is one.
QTEST_MAIN(ReplyHandlingTest)
#include "tst_replyhandling.moc"
