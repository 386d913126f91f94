// The port list and port selection, against real pseudo-terminals and the
// simulated router.
#include "PseudoTerminal.h"
#include "SimulatorProcess.h"
#include "WindowFixture.h"
#include "widgets/EditableComboBox.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using kt9::test::PseudoTerminal;
using kt9::test::SimulatorProcess;
using kt9::test::WindowFixture;
using namespace std::chrono_literals;

namespace {
QStringList entries(const TfmMain& fm) {
    QStringList texts;
    for (int row = 0; row < fm.CommListBox->count(); ++row)
        texts << fm.CommListBox->item(row)->text();
    return texts;
}
} // namespace

class PortSelectionTest : public QObject {
    Q_OBJECT
private slots:
    void listStartsWithDisableThenPortsThenExtras() {
        WindowFixture w;
        QCOMPARE(w.fm.CommListBox->count(), 0);
        w.listPorts({"/tmp/kt9-a", "/tmp/kt9-b"});
        const QStringList shown = entries(w.fm);
        QCOMPARE(shown.first(), QStringLiteral("Disable"));
        QCOMPARE(shown.mid(1), w.fm.PortList);
        QCOMPARE(shown.mid(shown.size() - 2), (QStringList{"/tmp/kt9-a", "/tmp/kt9-b"}));
        QCOMPARE(w.fm.CommListBox->itemIndex(), -1);
    }

    void listIsRebuiltOnlyWhenCountChanges() {
        WindowFixture w;
        w.listPorts({"/tmp/kt9-a", "/tmp/kt9-b"});
        const QStringList before = entries(w.fm);
        w.fm.CommListBox->setItemIndex(1);

        w.listPorts({"/tmp/kt9-c", "/tmp/kt9-d"});
        QCOMPARE(entries(w.fm), before);
        QCOMPARE(w.fm.CommListBox->itemIndex(), 1);
        QVERIFY(w.fm.PortList.contains("/tmp/kt9-c"));

        w.listPorts({"/tmp/kt9-c"});
        QCOMPARE(entries(w.fm).last(), QStringLiteral("/tmp/kt9-c"));
        QCOMPARE(w.fm.CommListBox->count(), before.size() - 1);
        QCOMPARE(w.fm.CommListBox->itemIndex(), -1);
    }

    void portOpensAtAutoOrChosenSpeed_data() {
        QTest::addColumn<bool>("autoSearch");
        QTest::addColumn<QString>("speedText");
        QTest::addColumn<int>("expected");
        QTest::newRow("auto opens at 57600") << true << "4800" << int(B57600);
        QTest::newRow("chosen 38400") << false << "38400" << int(B38400);
        QTest::newRow("chosen 115200") << false << "115200" << int(B115200);
        QTest::newRow("typed text that is no speed falls back to 9600")
            << false << "12345" << int(B9600);
    }
    void portOpensAtAutoOrChosenSpeed() {
        QFETCH(bool, autoSearch);
        QFETCH(QString, speedText);
        QFETCH(int, expected);

        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        WindowFixture w;
        w.fm.cbAuto->setChecked(autoSearch);
        w.fm.cbBaudRate->setEditText(speedText);
        w.fm.SearchStep = 4;
        QVERIFY(w.connectTo(pty.slavePath()));
        QCOMPARE(int(pty.slaveOutputSpeed().value_or(0)), expected);
        QCOMPARE(w.fm.lblPort->text(), "Using " + pty.slavePath());
        QCOMPARE(w.fm.lblPort->toolTip(), w.fm.lblPort->text()); // the path outgrows the label
        QCOMPARE(w.fm.SelectedPort, pty.slavePath());
        QCOMPARE(w.fm.LinkState, qint32(lsSearching));
        QCOMPARE(w.fm.SearchStep, 0);
    }

    void clickingOpenPortAgainReopensIt() {
        PseudoTerminal pty;
        WindowFixture w;
        QVERIFY(w.connectTo(pty.slavePath()));
        QCOMPARE(int(pty.slaveOutputSpeed().value_or(0)), int(B9600));
        w.fm.LinkState = lsConfigured;
        w.fm.SearchStep = 3;
        // Only an open picks up the speed box, so the new speed proves a reopen.
        w.fm.cbBaudRate->setItemIndex(2);
        QVERIFY(w.clickPort(pty.slavePath()));
        QVERIFY(w.fm.Serial->isActive());
        QCOMPARE(int(pty.slaveOutputSpeed().value_or(0)), int(B19200));
        QCOMPARE(w.fm.LinkState, qint32(lsSearching));
        QCOMPARE(w.fm.SearchStep, 0);
    }

    void disableClosesAndKeepsSearchState() {
        PseudoTerminal pty;
        WindowFixture w;
        QVERIFY(w.connectTo(pty.slavePath()));
        w.fm.SearchStep = 2;
        QVERIFY(w.clickPort("Disable"));
        QVERIFY(!w.fm.Serial->isActive());
        QCOMPARE(w.fm.lblPort->text(), QStringLiteral("Disabled"));
        QCOMPARE(w.fm.lblPort->toolTip(), QStringLiteral("Disabled"));
        QCOMPARE(w.fm.SelectedPort, QStringLiteral("Disable"));
        QCOMPARE(w.fm.LinkState, qint32(lsSearching));
        QCOMPARE(w.fm.SearchStep, 2);
        QVERIFY(pty.slaveDescriptors().isEmpty());
    }

    void missingDeviceShowsErrorAndKeepsState() {
        PseudoTerminal pty;
        WindowFixture w;
        const QString missing = QStringLiteral("/dev/kt9-no-such-port");
        w.listPorts({pty.slavePath(), missing});
        QVERIFY(w.clickPort(pty.slavePath()));
        w.fm.LinkState = lsConfigured;

        QString shownText;
        QTimer::singleShot(0, &w.dialog, [&] {
            QTRY_VERIFY(w.dialog.isVisible());
            shownText = w.dialog.Label1->text();
            w.dialog.btnOk->click();
        });
        QTimer::singleShot(30000, &w.dialog, &QDialog::reject); // never hang the suite
        QVERIFY(w.clickPort(missing));
        QCOMPARE(shownText, "Error opening " + missing);
        QVERIFY(!w.fm.Serial->isActive());
        QCOMPARE(w.fm.lblPort->text(), "Using " + pty.slavePath());
        QCOMPARE(w.fm.LinkState, qint32(lsConfigured));
    }

    void vanishedDeviceIsReleased() {
        WindowFixture w;
        {
            SimulatorProcess router;
            QVERIFY(router.start());
            QVERIFY(w.connectTo(router.device()));
            router.kill();
            QTRY_COMPARE_WITH_TIMEOUT(w.fm.lblPort->text(), QStringLiteral("Disabled"), 10000);
            QVERIFY(!w.fm.Serial->isActive());
            w.fm.Timer1Timer(); // a tick with the device gone must not bring it back
            QVERIFY(!w.fm.Serial->isActive());
        }
        SimulatorProcess replacement;
        QVERIFY(replacement.start());
        w.listPorts({});
        QVERIFY(w.connectTo(replacement.device()));
        w.fm.btnReadClick();
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState, qint32(lsConfigured), 10000);
    }

    void messageSplitAcrossReadsIsHandledOnce() {
        PseudoTerminal pty;
        WindowFixture w;
        QVERIFY(w.connectTo(pty.slavePath()));
        QVERIFY(pty.send("KT9VER1."));
        QTRY_COMPARE(w.fm.RxLine(), QByteArray("KT9VER1."));
        QVERIFY(w.fm.StatusPanel->text().isEmpty());
        QVERIFY(pty.send("07;KT9VER"));
        QTRY_COMPARE(w.fm.StatusPanel->text(), QStringLiteral("Firmware: 1.07"));
        QTRY_COMPARE(w.fm.RxLine(), QByteArray("KT9VER"));
        QCOMPARE(w.debugLines().filter("Length:").size(), 1);
    }

    void pollRadioDiscardsMessages() {
        PseudoTerminal pty;
        WindowFixture w;
        QVERIFY(w.connectTo(pty.slavePath()));
        w.fm.cbPollRadio->setChecked(true);
        QVERIFY(pty.send("KT9CONFIG\x02\x05\x0a;FA0"));
        QTRY_COMPARE(w.fm.RxLine(), QByteArray("FA0"));
        QCOMPARE(w.fm.LinkState, qint32(lsSearching));
        QVERIFY(!w.fm.cbUsbRTS->isChecked());
        QCOMPARE(w.debugLines(), QStringList{"Memo1"});
    }

    void userPicksRunClickHandlerOncePerAction() {
        // No error dialog here: the entries name no real device, and a failed
        // open only warns.
        TfmMain fm;
        fm.Timer1->stop();
        qputenv("KT9_EXTRA_PORTS", "/tmp/kt9-a,/tmp/kt9-b");
        fm.RefreshPortList();
        fm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fm));
        PortListBox* list = fm.CommListBox;
        QSignalSpy clicks(list, &PortListBox::userClicked);

        list->setItemIndex(1);
        QCOMPARE(clicks.count(), 0);

        const int last = list->count() - 1;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(last)).center());
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(list->itemIndex(), last);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(last)).center());
        QCOMPARE(clicks.count(), 2);

        list->setFocus();
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(clicks.count(), 3);
        QCOMPARE(list->itemIndex(), last - 1);
        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(clicks.count(), 4);
        QTest::keyClick(list, Qt::Key_Up); // already at the top: no change, no click
        QCOMPARE(clicks.count(), 4);
        QCOMPARE(fm.SelectedPort, QStringLiteral("Disable"));
    }
};

QTEST_MAIN(PortSelectionTest)
#include "tst_portselection.moc"
