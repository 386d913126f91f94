// What the window does with each message from the router: the firmware
// version, the debug line, framing errors and configuration records.
#include "WindowFixture.h"
#include "Bytes.h"
#include "widgets/EditableComboBox.h"
#include "widgets/RadioGroup.h"

#include <QCheckBox>
#include <QTest>

using kt9::test::WindowFixture;
using kt9::test::bytes;

namespace {

int maskOf(std::initializer_list<QCheckBox*> boxes) {
    int mask = 0;
    int bit = 1;
    for (QCheckBox* box : boxes) {
        if (box->isChecked())
            mask |= bit;
        bit <<= 1;
    }
    return mask;
}

struct Shown {
    int rate, rts, dtr, listen, stopBits;
    bool extendedVisible, isolated, com3ListenEnabled;
};

Shown shown(const TfmMain& fm) {
    return {fm.cbBaudRate->itemIndex(),
            maskOf({fm.cbUsbRTS, fm.cbCom1RTS, fm.cbCom2RTS, fm.cbCom3RTS}),
            maskOf({fm.cbUsbDTR, fm.cbCom1DTR, fm.cbCom2DTR, fm.cbCom3DTR}),
            maskOf({fm.cbUsbListen, fm.cbCom1Listen, fm.cbCom2Listen, fm.cbCom3Listen}),
            fm.rgStopBits->itemIndex(),
            !fm.cbUsbListen->isHidden() && !fm.rgStopBits->isHidden() && !fm.cbIsolated->isHidden(),
            fm.cbIsolated->isChecked(),
            fm.cbCom3Listen->isEnabled()};
}
} // namespace

class ReplyHandlingTest : public QObject {
    Q_OBJECT
private slots:
    void versionReplyShowsInStatusBar_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("status");
        QTest::newRow("version") << QByteArray("KT9VER1.07") << "Firmware: 1.07";
        QTest::newRow("tag alone") << QByteArray("KT9VER") << "Firmware: ";
        QTest::newRow("taken from right after the tag wherever it stands")
            << QByteArray("xxKT9VER2.0") << "Firmware: 2.0";
    }
    void versionReplyShowsInStatusBar() {
        QFETCH(QByteArray, message);
        QFETCH(QString, status);
        WindowFixture w;
        w.fm.HandleMessage(message);
        QCOMPARE(w.fm.StatusPanel->text(), status);
        QCOMPARE(w.fm.LinkState, qint32(lsIdle));
    }

    void everyMessageGetsDebugLineWithAllItsBytes() {
        WindowFixture w;
        w.fm.HandleMessage(QByteArray("KT9CONFIG") + bytes({0, 0, 0x0F, 0, 1, 0}));
        w.fm.HandleMessage("FA00");
        QCOMPARE(w.debugLines().mid(1), (QStringList{
                                            "Length: 15  Pos: 1  KT9CONFIG\\x00\\x00\\x0f\\x00\\x01\\x00",
                                            "Length: 4  Pos: 0  FA00"}));
    }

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
        QTest::newRow("short record hides the extended options")
            << config + bytes({2, 5, 0x0A}) << received << 2 << 5 << 0x0A << 0 << -1 << false
            << false << true;
        QTest::newRow("extended record, isolation wins over COM3 listen-only")
            << config + bytes({2, 5, 0x0A, 9, 1, 1}) << received << 2 << 5 << 0x0A << 0x01 << 1
            << true << true << false;
        QTest::newRow("extended record, not isolated")
            << config + bytes({5, 0x0F, 0, 0x0C, 0, 0}) << received << 5 << 0x0F << 0 << 0x0C << 0
            << true << false << true;
        QTest::newRow("rate and stop bits out of range leave their controls")
            << config + bytes({6, 1, 2, 4, 2, 2}) << received << 1 << 1 << 2 << 4 << -1 << true
            << false << true;
        QTest::newRow("high mask bits ignored")
            << config + bytes({0, 0xF3, 0xF0, 0xF8, 0, 0}) << received << 0 << 3 << 0 << 8 << 0
            << true << false << true;
        QTest::newRow("update reply")
            << QByteArray("KT9UPDATE") + bytes({3, 0, 0, 0, 1, 0}) << "Configuration updated" << 3
            << 0 << 0 << 0 << 1 << true << false << true;
        QTest::newRow("tag alone changes no control")
            << config << received << 1 << 0 << 0 << 0 << -1 << true << false << true;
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

        WindowFixture w;
        w.fm.LinkState = lsSearching;
        w.fm.HandleMessage(message);
        QCOMPARE(w.statusStrip(), strip);
        QCOMPARE(w.stripColour(), QColor(0, 255, 0));
        QCOMPARE(w.fm.LinkState, qint32(lsConfigured));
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

    void extendedThenShortInOneRead() {
        WindowFixture w;
        const QByteArray read = QByteArray("KT9CONFIG") + bytes({1, 1, 1, 1, 1, 0}) + ";" +
                                QByteArray("KT9CONFIG") + bytes({3, 2, 2}) + ";";
        w.fm.Rx.receive(read, false, [&](const QByteArray& m) { w.fm.HandleMessage(m); });
        const Shown now = shown(w.fm);
        QCOMPARE(now.rate, 3);
        QCOMPARE(now.rts, 2);
        QVERIFY(!now.extendedVisible);
        // Hidden controls keep the state the first record gave them.
        QCOMPARE(now.listen, 1);
        QCOMPARE(now.stopBits, 1);
    }

    void unchangedIsolationKeepsCom3ListenBit() {
        WindowFixture w;
        w.fm.HandleMessage(QByteArray("KT9CONFIG") + bytes({1, 0, 0, 0, 0, 1}));
        QVERIFY(!w.fm.cbCom3Listen->isEnabled());
        w.fm.HandleMessage(QByteArray("KT9CONFIG") + bytes({1, 0, 0, 8, 0, 1}));
        QVERIFY(w.fm.cbCom3Listen->isChecked());
        QVERIFY(!w.fm.cbCom3Listen->isEnabled());
    }

    void junkBeforeConfigIsFramingError() {
        WindowFixture w;
        w.fm.LinkState = lsSearching;
        w.fm.Rx.receive(QByteArray("\x81\x82KT9CONFIG") + bytes({3, 1, 1}) + ";KT9VER9;", false,
                        [&](const QByteArray& m) { w.fm.HandleMessage(m); });
        QCOMPARE(w.debugLines().mid(1),
                 (QStringList{"Length: 14  Pos: 3  \\x81\\x82KT9CONFIG\\x03\\x01\\x01",
                              "Framing error"}));
        QCOMPARE(w.fm.LinkState, qint32(lsSearching));
        QVERIFY(w.statusStrip().isEmpty());
        QCOMPARE(w.fm.cbBaudRate->itemIndex(), 1);
        QVERIFY(!w.fm.cbUsbRTS->isChecked());
        QVERIFY(w.fm.RxLine().isEmpty());
        // The rest of that read is dropped with the ring.
        QVERIFY(w.fm.StatusPanel->text().isEmpty());
    }

    void isolatedBoxLocksCom3Listen() {
        WindowFixture w;
        w.fm.cbCom3Listen->setChecked(true);
        w.fm.cbIsolated->click();
        QVERIFY(!w.fm.cbCom3Listen->isChecked());
        QVERIFY(!w.fm.cbCom3Listen->isEnabled());
        w.fm.cbIsolated->click();
        QVERIFY(!w.fm.cbCom3Listen->isChecked());
        QVERIFY(w.fm.cbCom3Listen->isEnabled());
    }
};

QTEST_MAIN(ReplyHandlingTest)
#include "tst_replyhandling.moc"
