// The port list and port selection, against real pseudo-terminals and the
// simulated router.
#include "PseudoTerminal.h"
#include "SimulatorProcess.h"
#include "WindowFixture.h"
#include "widgets/EditableComboBox.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

using kt9::test::PseudoTerminal;
using kt9::test::SimulatorProcess;
using kt9::test::WindowFixture;
using namespace std::chrono_literals;

namespace {
// Reads the rows from the widget itself, so a test sees what the user sees. `PortList` is no
// substitute, as it leaves out the "Disable" row.
QStringList entries(const TfmMain& fm) {
    QStringList texts;
    for (int row = 0; row < fm.CommListBox->count(); ++row)
        texts << fm.CommListBox->item(row)->text();
    return texts;
}
} // namespace

// Each test builds its own window and drives it by hand: it lists or connects a port, feeds bytes
// through a pseudo-terminal or the simulator, and calls `Timer1Timer()` for a tick. Where a
// pseudo-terminal is declared before the window it outlives it, so the window lets go of the port
// first. A `_data` slot feeds the test of the same name, which then runs once per row.
class PortSelectionTest : public QObject {
    Q_OBJECT
  private slots:
    void listStartsWithDisableThenPortsThenExtras() {
        WindowFixture w;
        QCOMPARE(w.fm.CommListBox->count(), 0);
        w.listPorts({"/tmp/kt9-a", "/tmp/kt9-b"});
        const QStringList shown = entries(w.fm);
        QCOMPARE(shown.first(), QStringLiteral("Disable"));
        // `PortList` holds the names without "Disable", so row n of the list is entry n - 1 of
        // `PortList`.
        QCOMPARE(shown.mid(1), w.fm.PortList);
        // The machine's own ports may stand between "Disable" and the extra names, so only the
        // last two rows have a known text.
        QCOMPARE(shown.mid(shown.size() - 2), (QStringList{"/tmp/kt9-a", "/tmp/kt9-b"}));
        // Filling the list must not pick a port: nothing is selected until the user does so.
        QCOMPARE(w.fm.CommListBox->itemIndex(), -1);
    }

    void listIsRebuiltWheneverNamesDiffer_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("same names: left alone, selection kept")
            << QStringList{"/tmp/kt9-a", "/tmp/kt9-b"} << QStringList{"/tmp/kt9-a", "/tmp/kt9-b"}
            << false;
        // Two names before and two after: comparing only the number of ports would miss this
        // change and leave a dead name in the list.
        QTest::newRow("port replaced under the same count")
            << QStringList{"/tmp/kt9-a", "/tmp/kt9-b"} << QStringList{"/tmp/kt9-a", "/tmp/kt9-c"}
            << true;
        QTest::newRow("port unplugged")
            << QStringList{"/tmp/kt9-a", "/tmp/kt9-b"} << QStringList{"/tmp/kt9-a"} << true;
        QTest::newRow("port plugged in")
            << QStringList{"/tmp/kt9-a"} << QStringList{"/tmp/kt9-a", "/tmp/kt9-b"} << true;
    }
    void listIsRebuiltWheneverNamesDiffer() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(bool, rebuilt);

        WindowFixture w;
        w.listPorts(before);
        // The selection is the probe for a rebuild: a rebuilt list drops it to -1, an untouched
        // one keeps row 1. Every `before` has at least one name, so row 1 exists next to
        // "Disable".
        w.fm.CommListBox->setItemIndex(1);
        // The tick itself keeps the list current.
        qputenv("KT9_EXTRA_PORTS", after.join(QLatin1Char(',')).toLocal8Bit());
        // The new names must be in the environment before this call, since it is the tick that has
        // to notice them.
        w.fm.Timer1Timer();
        const QStringList shown = entries(w.fm);
        QCOMPARE(shown.mid(shown.size() - after.size()), after);
        // The comparison of the last rows would pass with stale rows further up. The total catches
        // those: one row for each name in `PortList` plus one for "Disable".
        QCOMPARE(shown.size(), w.fm.PortList.size() + 1);
        QCOMPARE(w.fm.CommListBox->itemIndex(), rebuilt ? -1 : 1);
    }

    void portOpensAtAutoOrChosenSpeed_data() {
        QTest::addColumn<bool>("autoSearch");
        QTest::addColumn<QString>("speedText");
        QTest::addColumn<int>("expected");
        // The box says 4800 here on purpose: with the automatic search on, its text must have no
        // say in the speed.
        QTest::newRow("auto opens at 57600") << true << "4800" << int(B57600);
        QTest::newRow("chosen 38400") << false << "38400" << int(B38400);
        QTest::newRow("chosen 115200") << false << "115200" << int(B115200);
        QTest::newRow("typed with spaces around it") << false << " 4800 " << int(B4800);
    }
    void portOpensAtAutoOrChosenSpeed() {
        QFETCH(bool, autoSearch);
        QFETCH(QString, speedText);
        QFETCH(int, expected);

        PseudoTerminal pty;
        QVERIFY(pty.isValid());
        WindowFixture w;
        // Both controls are set before the connect, because the speed is picked up when the port
        // opens.
        w.fm.cbAuto->setChecked(autoSearch);
        w.fm.cbBaudRate->setEditText(speedText);
        QVERIFY(w.connectTo(pty.slavePath()));
        // The speed is read back from the terminal, not from the window. The B constants are
        // termios codes and need not equal the baud figure, so the comparison is made between
        // codes. If no speed can be read, 0 takes its place and matches none of the expected
        // values.
        QCOMPARE(int(pty.slaveOutputSpeed().value_or(0)), expected);
        QCOMPARE(w.fm.lblPort->text(), "Using " + pty.slavePath());
        QCOMPARE(w.fm.lblPort->toolTip(), w.fm.lblPort->text()); // the path outgrows the label
        QCOMPARE(w.fm.SelectedPort, pty.slavePath());
        QCOMPARE(w.fm.LinkState(), lsSearching);
        QCOMPARE(w.fm.SearchStep(), 0);
    }

    void clickingOpenPortAgainReopensIt() {
        PseudoTerminal pty;
        WindowFixture w;
        QVERIFY(w.connectTo(pty.slavePath()));
        // With neither control touched, the port opens at 9600. This is the value the reopen below
        // has to change.
        QCOMPARE(int(pty.slaveOutputSpeed().value_or(0)), int(B9600));
        w.fm.Timer1Timer();
        QCOMPARE(pty.receive(7, 10s), QByteArray("KT9GET;"));
        // The length is given because the message contains zero bytes, at which a plain C string
        // would end: 9 letters, 3 data bytes and the semicolon make 13.
        QVERIFY(pty.send(QByteArray("KT9CONFIG\x01\x00\x00;", 13)));
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, 10000);
        QCOMPARE(w.fm.SearchStep(), 2); // 9600, the second speed
        // Only an open picks up the speed box, so the new speed proves a reopen.
        w.fm.cbBaudRate->setItemIndex(2);
        QVERIFY(w.clickPort(pty.slavePath()));
        QVERIFY(w.fm.Link->isOpen());
        QCOMPARE(int(pty.slaveOutputSpeed().value_or(0)), int(B19200));
        // The reopen has thrown away what was learnt before: the state went from `lsConfigured`
        // back to searching and the step from 2 to 0. Both had moved off their starting values
        // first, or this would prove nothing.
        QCOMPARE(w.fm.LinkState(), lsSearching);
        QCOMPARE(w.fm.SearchStep(), 0);
    }

    void disableClosesAndKeepsSearchState() {
        PseudoTerminal pty;
        WindowFixture w;
        w.fm.cbAuto->setChecked(true);
        QVERIFY(w.connectTo(pty.slavePath()));
        // Two ticks with no answer move the search from step 0 to step 2, which gives the close
        // below a value to preserve.
        w.fm.Timer1Timer();
        w.fm.Timer1Timer();
        QCOMPARE(w.fm.SearchStep(), 2);
        QVERIFY(w.clickPort("Disable"));
        QVERIFY(!w.fm.Link->isOpen());
        QCOMPARE(w.fm.lblPort->text(), QStringLiteral("Disabled"));
        QCOMPARE(w.fm.lblPort->toolTip(), QStringLiteral("Disabled"));
        QCOMPARE(w.fm.SelectedPort, QStringLiteral("Disable"));
        QCOMPARE(w.fm.LinkState(), lsSearching);
        // Closing differs from opening here: an open sets the step back to 0, while "Disable"
        // leaves it where it was.
        QCOMPARE(w.fm.SearchStep(), 2);
        // The window saying "Disabled" is not enough. A descriptor still open on the slave side
        // would keep the device in use.
        QVERIFY(pty.slaveDescriptors().isEmpty());
    }

    void missingDeviceShowsErrorAndKeepsState() {
        PseudoTerminal pty;
        WindowFixture w;
        const QString missing = QStringLiteral("/dev/kt9-no-such-port");
        w.listPorts({pty.slavePath(), missing});
        QVERIFY(w.clickPort(pty.slavePath()));
        // The window has to be configured before the failure. In its starting state, a wrongly
        // reset link state would look the same as a kept one.
        QVERIFY(pty.send(QByteArray("KT9CONFIG\x01\x00\x00;", 13)));
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, 10000);

        QString shownText;
        // Queued before the click, because the click does not return until the error dialog is
        // closed; the timer fires inside the dialog's own event loop. A failing `QTRY_VERIFY` only
        // leaves this lambda, so the dialog would then stay open until the second timer below
        // rejects it.
        QTimer::singleShot(0, &w.dialog, [&] {
            QTRY_VERIFY(w.dialog.isVisible());
            shownText = w.dialog.Label1->text();
            w.dialog.btnOk->click();
        });
        // The dialog is the context object of both timers, so one still pending when the fixture
        // goes out of scope is dropped and cannot run with references to dead locals.
        QTimer::singleShot(30000, &w.dialog, &QDialog::reject); // never hang the suite
        QVERIFY(w.clickPort(missing));
        QCOMPARE(shownText, "Error opening " + missing);
        QVERIFY(!w.fm.Link->isOpen());
        // The previous port was closed before the open failed.
        QCOMPARE(w.fm.lblPort->text(), QStringLiteral("Disabled"));
        // Only a successful open starts a new search. The failed one leaves the link state of the
        // previous port.
        QCOMPARE(w.fm.LinkState(), lsConfigured);
        // Nothing is open: "Disable" is what the list highlights.
        QCOMPARE(w.fm.CommListBox->itemIndex(), 0);
    }

    // The program builds its error dialog for the first error, not at start.
    void errorDialogIsMadeForTheFirstError() {
        WindowFixture w;
        // The fixture's dialog has to be detached first, otherwise the window would already have
        // one to show and no need to make its own.
        w.fm.setErrorDialog(nullptr);
        w.fm.makeErrorDialogWhenNeeded();
        // The fixture's own dialog is a child of the window too.
        const auto made = [&w] {
            // The search is repeated on each call, so the result follows dialogs made later. The
            // fixture's dialog is taken out because it would be counted as one made by the window.
            QList<TfmError*> dialogs = w.fm.findChildren<TfmError*>();
            dialogs.removeOne(&w.dialog);
            return dialogs;
        };
        // Asking for a dialog when needed must not create it yet.
        QVERIFY(made().isEmpty());
        const QString missing = QStringLiteral("/dev/kt9-no-such-port");
        w.listPorts({missing});

        QStringList shown;
        // Shared by both errors. It appends to `shown`, so the size of that list tells how many
        // times a dialog was read and closed.
        const auto closeIt = [&] {
            // The size is tested first, since `constFirst()` needs a list that is not empty and
            // the dialog may not exist when the timer fires. The window is the timer's context for
            // the same reason.
            QTRY_VERIFY(made().size() == 1 && made().constFirst()->isVisible());
            shown << made().constFirst()->Label1->text();
            made().constFirst()->btnOk->click();
        };
        QTimer::singleShot(0, &w.fm, closeIt);
        QTimer::singleShot(30000, &w.fm, [&] { // never hang the suite
            for (TfmError* dialog : made())
                dialog->reject();
        });
        QVERIFY(w.clickPort(missing));
        QCOMPARE(shown, QStringList{"Error opening " + missing});
        QVERIFY(!w.dialog.isVisible());
        // A second error is shown by the same dialog.
        QTimer::singleShot(0, &w.fm, closeIt);
        QVERIFY(w.clickPort(missing));
        QCOMPARE(shown.size(), 2);
        // Two errors shown but one dialog found: the second error reused it instead of adding
        // another child to the window.
        QCOMPARE(made().size(), 1);
    }

    // The dialog says why, and the debug text keeps the same reason.
    void failedOpenSaysWhy() {
        WindowFixture w;
        const QString missing = QStringLiteral("/dev/kt9-no-such-port");
        w.listPorts({missing});
        QString firstLine, secondLine;
        QTimer::singleShot(0, &w.dialog, [&] {
            QTRY_VERIFY(w.dialog.isVisible());
            firstLine = w.dialog.Label1->text();
            secondLine = w.dialog.lblReason->text();
            w.dialog.btnOk->click();
        });
        QTimer::singleShot(30000, &w.dialog, &QDialog::accept); // never hang the suite
        QVERIFY(w.clickPort(missing));
        // The expected reason is taken from the link after the failure, so the test does not
        // depend on the system's wording. It must not be empty, or the comparison with the label
        // could pass with nothing shown.
        const QString reason = w.fm.Link->reason();
        QVERIFY(!reason.isEmpty());
        QCOMPARE(firstLine, "Error opening " + missing);
        QCOMPARE(secondLine, reason);
        // The debug text joins the dialog's two lines into one, with a colon between them.
        QCOMPARE(w.debugLines().last(), "Error opening " + missing + ": " + reason);
    }

    void closeErrorIsReported() {
        WindowFixture w;
        QString firstLine, secondLine;
        // Reported from the event loop, never from inside the link's close.
        emit w.serial().closeFailed("/dev/ttyUSB3", "the device did not take 13 bytes");
        // The signal has been emitted and the handler has returned, yet no dialog may be up.
        // Opening one at this point would run a nested event loop in the middle of the close.
        QVERIFY(w.dialog.isHidden());
        // This reads the labels at once, without waiting for the dialog to be visible, so it
        // counts on the report having been queued ahead of it.
        QTimer::singleShot(0, &w.dialog, [&] {
            firstLine = w.dialog.Label1->text();
            secondLine = w.dialog.lblReason->text();
            w.dialog.btnOk->click();
        });
        QTimer::singleShot(30000, &w.dialog, &QDialog::accept); // never hang the suite
        // No click starts the event loop in this test. The waiting comparison does, and so lets
        // the queued report and the timer above run.
        QTRY_COMPARE(firstLine, QStringLiteral("Error closing /dev/ttyUSB3"));
        QCOMPARE(secondLine, QStringLiteral("the device did not take 13 bytes"));
        QCOMPARE(w.debugLines().last(),
                 QStringLiteral("Error closing /dev/ttyUSB3: the device did not take 13 bytes"));
    }

    void longPathCaptionIsElidedInItsMiddle() {
        PseudoTerminal pty;
        QTemporaryDir dir;
        // The name is long enough to need cutting and has a tag in it, so one path tests both the
        // eliding and that markup in a file name is shown as text.
        const QString path = dir.filePath("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0-<b>kt9");
        // The link gives the pseudo-terminal a second, long name. Opening that name reaches the
        // same device.
        QVERIFY(QFile::link(pty.slavePath(), path));
        WindowFixture w;
        QVERIFY(w.connectTo(path));
        const QString caption = "Using " + path;
        const QString shown = w.fm.lblPort->text();
        // Both ends of the path survive the cut, as the end is what tells similar device names
        // apart.
        QVERIFY(shown.startsWith("Using /"));
        QVERIFY(shown.endsWith("<b>kt9"));
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(w.fm.lblPort->fontMetrics().horizontalAdvance(shown) <= w.fm.lblPort->width());
        // With automatic format detection the label could take the tag in the path for rich text.
        QCOMPARE(w.fm.lblPort->textFormat(), Qt::PlainText);
        // The tooltip is rendered as HTML and turned back into plain text. An unescaped tag would
        // be swallowed in that step and the result would no longer equal the caption.
        QTextDocument tip;
        tip.setHtml(w.fm.lblPort->toolTip());
        QCOMPARE(tip.toPlainText(), caption);
        // A screen reader must get the whole path, not the shortened text painted on the label.
        QCOMPARE(QAccessible::queryAccessibleInterface(w.fm.lblPort)->text(QAccessible::Name),
                 caption);
        QCOMPARE(w.fm.lblPort->accessibleDescription(), caption);

        // The list cuts it in the middle too, and has it whole beside.
        QCOMPARE(w.fm.CommListBox->textElideMode(), Qt::ElideMiddle);
        // Extra ports come last, so the last row is the long path.
        const QListWidgetItem* entry = w.fm.CommListBox->item(w.fm.CommListBox->count() - 1);
        QCOMPARE(entry->text(), path);
        QVERIFY(entry->data(Qt::AccessibleDescriptionRole).toString().contains(path));
        tip.setHtml(entry->toolTip());
        QVERIFY(tip.toPlainText().contains(path));

        // So does the strip.
        const QString message = "Re-attached to " + path;
        w.fm.ShowMessage(message, QColor(0, 255, 0));
        QVERIFY(w.fm.lblDataRcvd->isElided());
        QVERIFY(w.fm.lblDataRcvd->text().endsWith("<b>kt9"));
        QCOMPARE(w.fm.lblDataRcvd->accessibleDescription(), message);
        QCOMPARE(QAccessible::queryAccessibleInterface(w.fm.lblDataRcvd)->text(QAccessible::Name),
                 message);
        tip.setHtml(w.fm.lblDataRcvd->toolTip());
        QCOMPARE(tip.toPlainText(), message);
    }

    // Down, Down, Enter right after start: Enter picks the highlighted entry
    // again, and no save goes out with a blank configuration.
    void enterInTheListPicksTheEntryNeverSave() {
        PseudoTerminal pty;
        WindowFixture w;
        w.listPorts({pty.slavePath()});
        w.fm.show();
        QVERIFY(QTest::qWaitForWindowActive(&w.fm));
        w.fm.CommListBox->setFocus();
        // The End key moves to the last row, and moving by key picks the entry just as a click
        // does, so the port is open before Enter is pressed.
        QTest::keyClick(w.fm.CommListBox, Qt::Key_End);
        QCOMPARE(w.fm.SelectedPort, pty.slavePath());
        // Only an open picks up the speed box, so the new speed proves a reopen.
        w.fm.cbBaudRate->setItemIndex(2);
        QTest::keyClick(w.fm.CommListBox, Qt::Key_Return);
        QVERIFY(w.fm.Link->isOpen());
        QCOMPARE(int(pty.slaveOutputSpeed().value_or(0)), int(B19200));
        // The debug text still has only its initial line, so Enter neither saved nor logged a
        // refusal to save.
        QCOMPARE(w.debugLines(), QStringList{"Memo1"});
        w.fm.btnReadClick();
        // Bytes arrive in the order they were sent. Had Enter sent a save, these first seven bytes
        // would belong to it and not to the read request.
        QCOMPARE(pty.receive(7, 10s), QByteArray("KT9GET;"));
    }

    void userActionNeverEmptiesTheSelection_data() {
        QTest::addColumn<bool>("onBlank");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("click on the blank part") << true << int(Qt::NoModifier);
        QTest::newRow("Ctrl+click on the blank part") << true << int(Qt::ControlModifier);
        QTest::newRow("Ctrl+click on the selected entry") << false << int(Qt::ControlModifier);
    }
    void userActionNeverEmptiesTheSelection() {
        QFETCH(bool, onBlank);
        QFETCH(int, modifiers);
        // No error dialog: the entries name no real device, and a failed open
        // only warns.
        TfmMain fm;
        // With the timer stopped, no tick can refresh the list or move the search on between the
        // steps of the test.
        fm.Timer1->stop();
        qputenv("KT9_EXTRA_PORTS", "/tmp/kt9-a");
        fm.RefreshPortList();
        fm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fm));
        PortListBox* list = fm.CommListBox;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(0)).center());
        QCOMPARE(list->itemIndex(), 0);

        const QRect last = list->visualItemRect(list->item(list->count() - 1));
        // For the blank case the target is four pixels above the lower edge of the viewport, in
        // line with the last entry. The check below makes sure that no entry reaches that far
        // down; if one did, the click would pick it and the row would test something else.
        const QPoint target = onBlank ? QPoint(last.center().x(), list->viewport()->height() - 4)
                                      : list->visualItemRect(list->item(0)).center();
        QVERIFY(!onBlank || !list->itemAt(target));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers),
                          target);
        // In an ordinary list Ctrl+click on the selected entry deselects it. Here the selection
        // has to stay, or the list would no longer show which choice is in force.
        QCOMPARE(list->itemIndex(), 0);
        QCOMPARE(fm.SelectedPort, QStringLiteral("Disable"));
    }

    // Typed text that names no speed is no speed: it is never completed
    // into one, the port is not opened at a made-up speed, and the open
    // port stays open and highlighted.
    void typedTextNamingNoSpeedOpensNothing() {
        PseudoTerminal pty;
        WindowFixture w;
        w.fm.show();
        QVERIFY(QTest::qWaitForWindowActive(&w.fm));
        QVERIFY(w.connectTo(pty.slavePath()));
        // The other port is added after this one, so the row number stays valid when the list is
        // rebuilt. The rebuild does clear the selection, so finding this row highlighted later
        // shows that the refused click put it back.
        const int openRow = w.fm.CommListBox->itemIndex();
        w.listPorts({pty.slavePath(), QStringLiteral("/tmp/kt9-other")});
        w.fm.cbBaudRate->setFocus();
        w.fm.cbBaudRate->lineEdit()->selectAll();
        // "1" begins both 19200 and 115200, so a box that completes typed text would turn it into
        // a speed.
        QTest::keyClicks(w.fm.cbBaudRate->lineEdit(), "1");
        QCOMPARE(w.fm.cbBaudRate->currentText(), QStringLiteral("1"));
        QCOMPARE(w.fm.cbBaudRate->itemIndex(), -1);

        // A true result here says nothing about the port having been opened. The lines below show
        // that the old one is still in use at its old speed.
        QVERIFY(w.clickPort(QStringLiteral("/tmp/kt9-other")));
        QVERIFY(w.fm.Link->isOpen());
        QCOMPARE(w.fm.SelectedPort, pty.slavePath());
        QCOMPARE(w.fm.CommListBox->itemIndex(), openRow);
        QCOMPARE(int(pty.slaveOutputSpeed().value_or(0)), int(B9600));
        QCOMPARE(w.statusStrip(),
                 QStringLiteral("Baud rate: pick one of 4800 … 115200: port not opened"));
        QCOMPARE(w.stripColour(), QColor(255, 0, 0));
        QCOMPARE(w.debugLines().last(),
                 QStringLiteral("Baud rate: pick one of 4800 … 115200: port not opened"));
        // "Disable" needs no speed.
        QVERIFY(w.clickPort(QStringLiteral("Disable")));
        QVERIFY(!w.fm.Link->isOpen());
    }

    // What Enter in the rate box sends once the router's configuration is
    // in: the rate index of a speed the text names, or nothing at all.
    void typedSpeedIsSavedOnlyWhenItNamesOne_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("rateIndex"); // -1: nothing sent
        QTest::addColumn<QString>("strip");
        const QString refused =
            QStringLiteral("Baud rate: pick one of 4800 … 115200: nothing saved");
        const QString updated = QStringLiteral("Configuration updated");
        QTest::newRow("fast") << "fast" << -1 << refused;
        // This and "115200x" start with a valid speed and go on, so they catch a match on the
        // beginning of the text only.
        QTest::newRow("96000") << "96000" << -1 << refused;
        QTest::newRow("empty") << "" << -1 << refused;
        QTest::newRow(" 19200 ") << " 19200 " << 2 << updated;
        QTest::newRow("115200x") << "115200x" << -1 << refused;
        QTest::newRow("4800") << "4800" << 0 << updated;
    }
    void typedSpeedIsSavedOnlyWhenItNamesOne() {
        QFETCH(QString, typed);
        QFETCH(int, rateIndex);
        QFETCH(QString, strip);

        SimulatorProcess router;
        QVERIFY(router.start());
        WindowFixture w;
        w.fm.show();
        QVERIFY(QTest::qWaitForWindowActive(&w.fm));
        QVERIFY(w.connectTo(router.device()));
        // This tick sends the first read request. The configuration has to be in before anything
        // is typed, as the save is tested on a configured link.
        w.fm.Timer1Timer();
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, 10000);

        w.fm.cbBaudRate->setFocus();
        w.fm.cbBaudRate->lineEdit()->selectAll();
        // The selected text is deleted by a key of its own because of the empty row: typing
        // nothing would leave the old speed in the box.
        QTest::keyClick(w.fm.cbBaudRate->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(w.fm.cbBaudRate->lineEdit(), typed);
        QTest::keyClick(w.fm.cbBaudRate->lineEdit(), Qt::Key_Return);
        if (rateIndex >= 0) {
            // The doubled backslash puts a real backslash in the text, because the simulator
            // reports a command's data bytes in written-out form. For " 19200 " the index is 2,
            // padded to two hex digits, so the text looked for is KT9CMD\x02.
            const QString sent = QStringLiteral("KT9CMD\\x%1").arg(rateIndex, 2, 16, QChar(u'0'));
            QTRY_VERIFY_WITH_TIMEOUT(!router.commands().filter(sent).isEmpty(), 10000);
            QTRY_COMPARE_WITH_TIMEOUT(w.statusStrip(), strip, 10000);
            QCOMPARE(w.fm.cbBaudRate->itemIndex(), rateIndex);
            return;
        }
        // A refusal needs no answer from the router, so the message must be there at once and no
        // waiting comparison is used.
        QCOMPARE(w.statusStrip(), strip);
        QCOMPARE(w.stripColour(), QColor(255, 0, 0));
        QCOMPARE(w.debugLines().last(), strip);
        // Nothing went out before the request that follows.
        w.fm.btnReadClick();
        QVERIFY(router.waitForCommand(QStringLiteral("KT9GET;"), 2));
        // The first request came from the tick and the second from the button. A command sent by
        // Enter would stand between them, so the exact list proves that there was none.
        QCOMPARE(router.commands(), (QStringList{"KT9GET;", "KT9GET;"}));
    }

    // The status bar's second field says what the link is doing until that
    // changes, long after the strip has gone; the caption over the options
    // says they are no configuration read on the port now open.
    void stateFieldFollowsTheLink() {
        PseudoTerminal pty;
        WindowFixture w;
        const QString path = pty.slavePath();
        QCOMPARE(w.fm.lblLinkState->fullText(), QStringLiteral("Disabled: no port open"));
        QVERIFY(w.connectTo(path));
        QCOMPARE(w.fm.lblLinkState->fullText(), path + " at 9600 baud: searching for a KT-9");
        QCOMPARE(w.fm.lblNotRead->fullText(), QStringLiteral("Nothing read from this port yet"));
        // Two messages in one write: 11 bytes for the version and 13 for the configuration make
        // 24. The length is needed for the zero bytes.
        QVERIFY(pty.send(QByteArray("KT9VER1.07;KT9CONFIG\x03\x00\x00;", 24)));
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.lblLinkState->fullText(),
                                  path + " at 9600 baud: configuration read", 10000);
        QVERIFY(w.fm.lblNotRead->isHidden());
        QCOMPARE(w.fm.cbUsbRTS->accessibleDescription(), QString());
        QCOMPARE(w.fm.StatusPanel->text(), QStringLiteral("Firmware: 1.07"));
        for (int tick = 0; tick < 5; ++tick)
            w.fm.Timer1Timer();
        QCOMPARE(w.statusStrip(), QString()); // the strip expired; the field stays
        QCOMPARE(w.fm.lblLinkState->fullText(), path + " at 9600 baud: configuration read");

        // Another port with nothing on it: nothing of the router stays current.
        PseudoTerminal empty;
        w.fm.cbAuto->setChecked(true);
        QVERIFY(w.connectTo(empty.slavePath()));
        QCOMPARE(w.fm.StatusPanel->text(), QString());
        // The window is not shown in this test, so `isVisible()` would be false for every child.
        // `isVisibleTo()` asks whether the label would appear if the window did.
        QVERIFY(w.fm.lblNotRead->isVisibleTo(&w.fm));
        QCOMPARE(w.fm.cbUsbRTS->accessibleDescription(),
                 QStringLiteral("Nothing read from this port yet"));
        // Seven ticks without an answer are enough for the automatic search to run out of speeds
        // and report that nothing was found.
        for (int tick = 0; tick < 7; ++tick)
            w.fm.Timer1Timer();
        QCOMPARE(w.fm.lblLinkState->fullText(), empty.slavePath() + ": no KT-9 found");
        QCOMPARE(w.fm.lblLinkState->accessibleDescription(),
                 QStringLiteral("no answer at any speed: check the port and the cable"));
        QVERIFY(w.clickPort(QStringLiteral("Disable")));
        QCOMPARE(w.fm.lblLinkState->fullText(), QStringLiteral("Disabled: no port open"));
        QCOMPARE(w.fm.lblNotRead->fullText(),
                 QStringLiteral("No port open: nothing read from a router"));
    }

    void vanishedDeviceIsReleased() {
        WindowFixture w;
        {
            // The router lives in an inner scope and the window outside it: the same window has to
            // survive the loss of one device and then work with another.
            SimulatorProcess router;
            QVERIFY(router.start());
            QVERIFY(w.connectTo(router.device()));
            router.kill();
            QTRY_COMPARE_WITH_TIMEOUT(w.fm.lblPort->text(), QStringLiteral("Disabled"), 10000);
            QVERIFY(!w.fm.Link->isOpen());
            w.fm.Timer1Timer(); // a tick with the device gone must not bring it back
            QVERIFY(!w.fm.Link->isOpen());
        }
        SimulatorProcess replacement;
        QVERIFY(replacement.start());
        w.listPorts({});
        QVERIFY(w.connectTo(replacement.device()));
        // Reaching the configured state with the replacement shows that the link really works
        // again, not just that the port could be opened.
        w.fm.btnReadClick();
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, 10000);
    }

    void messageSplitAcrossReadsIsHandledOnce() {
        PseudoTerminal pty;
        WindowFixture w;
        QVERIFY(w.connectTo(pty.slavePath()));
        QVERIFY(pty.send("KT9VER1."));
        // Text without its closing semicolon waits in `RxLine()`. Waiting for it here also makes
        // sure that the first part was read on its own, before the second is sent.
        QTRY_COMPARE(w.fm.RxLine(), QByteArray("KT9VER1."));
        QVERIFY(w.fm.StatusPanel->text().isEmpty());
        // This write ends one message and starts the next: "KT9VER1." and "07" become the version,
        // and the second "KT9VER" stays behind as the new unfinished text.
        QVERIFY(pty.send("07;KT9VER"));
        QTRY_COMPARE(w.fm.StatusPanel->text(), QStringLiteral("Firmware: 1.07"));
        QTRY_COMPARE(w.fm.RxLine(), QByteArray("KT9VER"));
        // `mid(1)` skips the initial line. Exactly one line may follow, and its length of 10
        // counts KT9VER1.07 without the semicolon.
        QCOMPARE(w.debugLines().mid(1), QStringList{"< Length: 10  Pos: 0  KT9VER1.07"});
    }

    void pollRadioDiscardsMessages() {
        PseudoTerminal pty;
        WindowFixture w;
        QVERIFY(w.connectTo(pty.slavePath()));
        w.fm.cbPollRadio->setChecked(true);
        // "FA0" has no semicolon and serves as a marker. Once it is in `RxLine()`, the
        // configuration in front of it has been consumed, so the checks that nothing changed
        // cannot pass merely by running too early.
        QVERIFY(pty.send("KT9CONFIG\x02\x05\x0a;FA0"));
        QTRY_COMPARE(w.fm.RxLine(), QByteArray("FA0"));
        QCOMPARE(w.fm.LinkState(), lsSearching);
        QVERIFY(!w.fm.cbUsbRTS->isChecked());
        QCOMPARE(w.debugLines(), QStringList{"Memo1"});
    }

    void userPicksRunClickHandlerOncePerAction() {
        // Ports that open: a failed open would move the highlight to "Disable".
        PseudoTerminal first;
        PseudoTerminal second;
        TfmMain fm;
        fm.Timer1->stop();
        qputenv("KT9_EXTRA_PORTS", (first.slavePath() + u',' + second.slavePath()).toLocal8Bit());
        fm.RefreshPortList();
        fm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fm));
        PortListBox* list = fm.CommListBox;
        QSignalSpy clicks(list, &PortListBox::userClicked);

        // A selection made by the program is not a user action. If it counted, restoring the
        // highlight in code would open a port.
        list->setItemIndex(1);
        QCOMPARE(clicks.count(), 0);

        const int last = list->count() - 1;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(last)).center());
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(list->itemIndex(), last);
        // The same row again: the selection does not change, but the click must still count,
        // because that is how an open port is reopened.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(last)).center());
        QCOMPARE(clicks.count(), 2);

        list->setFocus();
        QTest::keyClick(list, Qt::Key_Up);
        // A move by arrow key runs the handler once as well, and here opens the port one row up.
        QCOMPARE(clicks.count(), 3);
        QCOMPARE(list->itemIndex(), last - 1);
        QTest::keyClick(list, Qt::Key_Home);
        QCOMPARE(clicks.count(), 4);
        QTest::keyClick(list, Qt::Key_Up); // already at the top: no change, no click
        QCOMPARE(clicks.count(), 4);
        QCOMPARE(fm.SelectedPort, QStringLiteral("Disable"));
    }
};

// The generated main creates the application object that widgets need. The class is defined in a
// .cpp file, so its moc output has to be included after it.
QTEST_MAIN(PortSelectionTest)
#include "tst_portselection.moc"
