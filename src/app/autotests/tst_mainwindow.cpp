// The main window as the user first sees it: controls, captions, initial
// states, the status strip's countdown, the debug area and the Enter key.
#include "ErrorDlg.h"
#include "MainForm.h"
#include "RouterLink.h"
#include "Version.h"
#include "widgets/DebugView.h"
#include "widgets/EditableComboBox.h"
#include "widgets/PortListBox.h"
#include "widgets/RadioGroup.h"
#include "widgets/StatusStrip.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

namespace {
// No designed side is negative, and QRect hands a width or height of -1 back unchanged, so it can
// mark the sides a row leaves unchecked.
constexpr int kAuto = -1; // sized to its caption

// Reads the label's background from its palette, which also works while the strip is hidden.
QColor stripColour(const TfmMain& fm) {
    return fm.lblDataRcvd->palette().color(QPalette::Window);
}
} // namespace

// Inspects TfmMain from outside, with a new window in each case, reaching its controls through
// public members or by object name. The font set in initTestCase is shared by all cases, because
// the designed geometry holds only with it. Cases about layout, initial state and message counting
// never show the window and call its methods directly, whereas the keyboard cases must show it
// first, and those that depend on focus also wait until it is active.
class MainWindowTest : public QObject {
    Q_OBJECT
  private slots:
    // The layout as drawn, pixel for pixel, holds a font as small as the one
    // it was drawn for (Tahoma at 8 points; this style's check boxes are a
    // little wider than the design's); tst_captionfit checks that the
    // platform's default font and larger ones are shown whole.
    void initTestCase() {
        // Set before any window is built, so that captions sized to their text are laid out with
        // it.
        QFont designFont = QApplication::font();
        designFont.setPixelSize(10);
        QApplication::setFont(designFont);
    }

    void windowIsFixedAndTitled() {
        TfmMain fm;
        QCOMPARE(fm.objectName(), QStringLiteral("fmMain"));
        QCOMPARE(fm.windowTitle(), "KT-9 Configuration v" + QLatin1String(kt9::kVersion));
        QCOMPARE(fm.size(), QSize(521, 445));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(fm.minimumSize(), fm.maximumSize());
        QVERIFY(fm.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!fm.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(fm.StatusBar1->height(), 23);
        QCOMPARE(fm.StatusPanel->alignment(), Qt::AlignCenter);
        QVERIFY(fm.StatusPanel->text().isEmpty());
    }

    void controlsAreLaidOutAsDesigned_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parentName");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");

        const QString client = QStringLiteral("ClientArea");
        // The name serves both as the row's tag and as the object name to look up. A row without a
        // caption expects an empty one.
        auto row = [](const char* name, const QString& parent, QRect geometry,
                      const QString& caption = {}) {
            QTest::newRow(name) << QString::fromLatin1(name) << parent << geometry << caption;
        };
        row("CommPanel", client, {8, 8, 184, 360}, "Communications");
        row("lblPort", "CommPanel", {16, 32, 152, 24}, "Disabled");
        row("CommListBox", "CommPanel", {16, 64, 152, 288});
        row("BCDPanel1", client, {200, 8, 312, 408}, "Router Configuration");
        row("Label1", "BCDPanel1", {16, 28, kAuto, kAuto}, "Baud rate:");
        row("cbBaudRate", "BCDPanel1", {80, 24, 100, kAuto});
        row("cbAuto", "BCDPanel1", {200, 24, kAuto, kAuto}, "Auto");
        row("rgStopBits", "BCDPanel1", {16, 48, 274, 41}, "");
        row("Panel1", "BCDPanel1", {16, 112, 282, 32});
        row("Panel2", "BCDPanel1", {16, 152, 282, 32});
        row("Panel3", "BCDPanel1", {16, 192, 282, 32});
        row("Panel4", "BCDPanel1", {16, 232, 282, 56});
        row("Label2", "Panel1", {8, 8, kAuto, kAuto}, "USB");
        row("Label3", "Panel2", {8, 8, kAuto, kAuto}, "COM1");
        row("Label4", "Panel3", {8, 8, kAuto, kAuto}, "COM2");
        row("Label5", "Panel4", {8, 8, kAuto, kAuto}, "COM3");
        row("cbUsbRTS", "Panel1", {80, 8, kAuto, kAuto}, "RTS");
        row("cbCom1DTR", "Panel2", {136, 8, kAuto, kAuto}, "DTR");
        row("cbCom2Listen", "Panel3", {200, 8, kAuto, kAuto}, "Listen only");
        row("cbCom3RTS", "Panel4", {80, 8, kAuto, kAuto}, "RTS");
        row("cbCom3DTR", "Panel4", {136, 8, kAuto, kAuto}, "DTR");
        row("cbCom3Listen", "Panel4", {200, 8, kAuto, kAuto}, "Listen only");
        row("cbIsolated", "Panel4", {200, 32, kAuto, kAuto}, "Isolated");
        row("btnDefaults", "BCDPanel1", {16, 299, 75, 25}, "Defaults");
        row("btnRead", "BCDPanel1", {117, 299, 75, 25}, "Read");
        row("btnSave", "BCDPanel1", {217, 299, 75, 30}, "Save");
        row("btnRestart", "BCDPanel1", {96, 336, 96, 25}, "Restart KT-9");
        row("lblDataRcvd", "BCDPanel1", {16, 376, 276, 18}, "lblDataRcvd");
        // Placed at x 528, outside the 521 pixels shown at first; the window has to widen before
        // it can be seen.
        row("Memo1", client, {528, 16, 400, 280});
        row("cbPollRadio", client, {584, 304, kAuto, kAuto}, "cbPollRadio");
        row("btnExit", client, {40, 376, 115, 30}, "Close App");
    }
    void controlsAreLaidOutAsDesigned() {
        QFETCH(QString, name);
        QFETCH(QString, parentName);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);

        TfmMain fm;
        // Searches the whole tree below the window, so nested controls are found by name alone;
        // the parent is then checked separately.
        auto* widget = fm.findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        QCOMPARE(widget->parentWidget()->objectName(), parentName);
        // Positions are relative to the parent, so they mean something only together with the
        // parent check before.
        QCOMPARE(widget->pos(), geometry.topLeft());
        if (geometry.width() != kAuto)
            QCOMPARE(widget->width(), geometry.width());
        if (geometry.height() != kAuto)
            QCOMPARE(widget->height(), geometry.height());
        // Stays null for a control that is no label, button or group box. QString treats null and
        // empty as equal, so such a control matches a row without a caption.
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(widget))
            shown = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            shown = button->text();
        else if (auto* frame = qobject_cast<QGroupBox*>(widget))
            shown = frame->title();
        QCOMPARE(shown, caption);
    }

    void controlsStartInTheirInitialState() {
        TfmMain fm;
        QCOMPARE(fm.cbBaudRate->count(), 6);
        const QStringList speeds{"4800", "9600", "19200", "38400", "57600", "115200"};
        for (int i = 0; i < speeds.size(); ++i)
            QCOMPARE(fm.cbBaudRate->itemText(i), speeds[i]);
        // Index 1 is 9600 in the list above.
        QCOMPARE(fm.cbBaudRate->itemIndex(), 1);
        QVERIFY(fm.cbBaudRate->isEditable());
        QVERIFY(!fm.cbAuto->isChecked());
        // Index -1 means that neither button is chosen, although both exist.
        QCOMPARE(fm.rgStopBits->itemIndex(), -1);
        QCOMPARE(fm.rgStopBits->button(0)->text(), QStringLiteral("1 Stop bit"));
        QCOMPARE(fm.rgStopBits->button(1)->text(), QStringLiteral("2 Stop Bits"));
        QVERIFY(fm.lblDataRcvd->isHidden());
        QCOMPARE(stripColour(fm), QColor(Qt::green));
        QCOMPARE(fm.Memo1->toPlainText(), QStringLiteral("Memo1"));
        QVERIFY(!fm.cbPollRadio->isChecked());
        QVERIFY(fm.btnSave->isDefault());
        // The search is recursive, so it covers the check boxes in the nested panels and
        // cbPollRadio too.
        for (QCheckBox* box : fm.findChildren<QCheckBox*>())
            QVERIFY2(!box->isChecked() && box->isEnabled(), qPrintable(box->objectName()));
        // The debug area lies beyond the right edge, hidden, until Ctrl+D.
        QVERIFY(fm.Memo1->x() >= fm.width());
        QVERIFY(fm.cbPollRadio->x() >= fm.width());
        QVERIFY(fm.Memo1->isHidden());
        QVERIFY(fm.cbPollRadio->isHidden());
    }

    void stateStartsIdleWithTimerRunning() {
        TfmMain fm;
        QVERIFY(fm.SelectedPort.isEmpty());
        QVERIFY(fm.PortList.isEmpty());
        // Building the window does not fill the list; cases that need entries call RefreshPortList
        // themselves.
        QCOMPARE(fm.CommListBox->count(), 0);
        QCOMPARE(fm.Link->session().framer().count(), quint16(0));
        QVERIFY(fm.RxLine().isEmpty());
        QCOMPARE(fm.MsgTicks, 0);
        QCOMPARE(fm.SearchStep(), 0);
        QCOMPARE(fm.LinkState(), lsIdle);
        // The timer already runs after construction, so cases that a tick could disturb stop it
        // first.
        QVERIFY(fm.Timer1->isActive());
        QCOMPARE(fm.Timer1->interval(), 1000);
    }

    // Follows Qt's focus chain without showing the window, so the hidden debug controls are part
    // of it. The next case presses real Tab keys instead.
    void tabOrderFollowsTheFrames() {
        TfmMain fm;
        const QStringList expected{
            "CommListBox",  "cbBaudRate",   "cbUsbRTS",     "cbUsbDTR",     "cbUsbListen",
            "cbCom1RTS",    "cbCom1DTR",    "cbCom1Listen", "cbCom2RTS",    "cbCom2DTR",
            "cbCom2Listen", "cbCom3RTS",    "cbCom3DTR",    "cbCom3Listen", "cbIsolated",
            "btnSave",      "rgStopBits/0", "rgStopBits/1", "btnRead",      "btnRestart",
            "cbAuto",       "btnDefaults",  "Memo1",        "cbPollRadio",  "btnExit"};
        QStringList chain;
        QWidget* widget = fm.CommListBox;
        // The chain is a ring, so the walk ends on coming back to the first control. The limit of
        // 60 names ends it if that never happens.
        do {
            // Leaves out widgets that Tab does not stop at and those that hand their focus to
            // another widget.
            if (widget->focusPolicy() & Qt::TabFocus && !widget->focusProxy()) {
                // Radio buttons are told apart by pointer and named by their index. A nameless
                // child of the speed box counts as the speed box itself.
                if (widget == fm.rgStopBits->button(0))
                    chain << "rgStopBits/0";
                else if (widget == fm.rgStopBits->button(1))
                    chain << "rgStopBits/1";
                else if (!widget->objectName().isEmpty())
                    chain << widget->objectName();
                else if (widget->parentWidget() == fm.cbBaudRate)
                    chain << "cbBaudRate";
            }
            widget = widget->nextInFocusChain();
        } while (widget != fm.CommListBox && chain.size() < 60);
        // The speed box and its inner editor can both add the same name, so repeats are folded and
        // the first place is kept.
        chain.removeDuplicates();
        // Only the first 25 names are compared; anything later in the chain is ignored.
        QCOMPARE(chain.mid(0, expected.size()), expected);
    }

    // Tab from the first control visits the designed order and comes back
    // round; the debug area joins it once Ctrl+D has brought it into view.
    void tabVisitsDesignedOrderAndComesBackRound_data() {
        QTest::addColumn<bool>("debugAreaShown");
        QTest::newRow("debug area out of sight") << false;
        QTest::newRow("debug area shown") << true;
    }
    void tabVisitsDesignedOrderAndComesBackRound() {
        QFETCH(bool, debugAreaShown);
        TfmMain fm;
        fm.Timer1->stop();
        if (debugAreaShown)
            fm.CommListBoxKeyPress(QChar(4));
        fm.show();
        // Keyboard focus goes only to an active window, so being exposed would not be enough here.
        QVERIFY(QTest::qWaitForWindowActive(&fm));
        fm.CommListBox->setFocus();
        QTRY_VERIFY(fm.CommListBox->hasFocus());

        // The stop bit group appears once, as Tab enters a radio group as a single stop; the focus
        // chain above lists both of its buttons.
        QStringList expected{
            "CommListBox", "cbBaudRate",   "cbUsbRTS",   "cbUsbDTR",  "cbUsbListen",  "cbCom1RTS",
            "cbCom1DTR",   "cbCom1Listen", "cbCom2RTS",  "cbCom2DTR", "cbCom2Listen", "cbCom3RTS",
            "cbCom3DTR",   "cbCom3Listen", "cbIsolated", "btnSave",   "rgStopBits",   "btnRead",
            "btnRestart",  "cbAuto",       "btnDefaults"};
        if (debugAreaShown)
            expected << "Memo1"
                     << "cbPollRadio";
        // The first control again at the end, to prove that Tab wraps round.
        expected << "btnExit"
                 << "CommListBox";

        // The control that holds the focus, by the name of the designed control.
        auto focused = [&] {
            // Climbs from the focused widget to the nearest ancestor with a name, so a nameless
            // inner editor or radio button is reported as the control that holds it.
            for (QWidget* widget = QApplication::focusWidget(); widget;
                 widget = widget->parentWidget())
                if (!widget->objectName().isEmpty())
                    return widget->objectName();
            return QString();
        };
        // The starting control is already recorded, so there is one press fewer than names: 22
        // presses for 23 names, or 24 for 25 with the debug area.
        QStringList visited{focused()};
        for (qsizetype press = 1; press < expected.size(); ++press) {
            // The target is looked up anew for each press, because the previous one moved the
            // focus.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << focused();
        }
        QCOMPARE(visited, expected);
        // Tab must leave the debug text without typing a tab character into it.
        QVERIFY(fm.Memo1->toPlainText() == QStringLiteral("Memo1"));
    }

    void statusMessageShowsUntilTheFourthTick() {
        TfmMain fm;
        fm.ShowMessage("Configuration received", Qt::green);
        // The count of 3 is used up by the first three calls, which leave the strip showing; the
        // fourth finds nothing left and hides it.
        QCOMPARE(fm.MsgTicks, 3);
        for (int tick = 1; tick <= 3; ++tick) {
            fm.ExpireMessage();
            // Asks for hidden rather than visible, because a child of a window that was never
            // shown is not visible in any case.
            QVERIFY2(!fm.lblDataRcvd->isHidden(), qPrintable(QString::number(tick)));
        }
        fm.ExpireMessage();
        QVERIFY(fm.lblDataRcvd->isHidden());
    }

    void newerMessageReplacesTextColourAndCount() {
        TfmMain fm;
        fm.ShowMessage("Searching for KT-9 at 4800 baud", Qt::yellow);
        fm.ExpireMessage();
        fm.ExpireMessage();
        // Two calls have already been spent on the first message. If the old count carried on, the
        // second call after this one would hide the strip, so surviving three proves a fresh
        // count.
        fm.ShowMessage("No KT-9 found", Qt::red);
        QCOMPARE(fm.lblDataRcvd->text(), QStringLiteral("No KT-9 found"));
        QCOMPARE(stripColour(fm), QColor(Qt::red));
        for (int tick = 1; tick <= 3; ++tick)
            fm.ExpireMessage();
        QVERIFY(!fm.lblDataRcvd->isHidden());
        fm.ExpireMessage();
        QVERIFY(fm.lblDataRcvd->isHidden());
    }

    void ctrlDInPortListRevealsDebugArea() {
        TfmMain fm;
        fm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fm));
        // A plain letter must not reveal anything, which shows that the next key press is what
        // widens the window.
        QTest::keyClick(fm.CommListBox, Qt::Key_X);
        QCOMPARE(fm.width(), 521);
        QTest::keyClick(fm.CommListBox, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(fm.width(), 950);
        QCOMPARE(fm.height(), 445);
        // Memo1 spans 528 to 927, inside the new width of 950.
        QVERIFY(fm.Memo1->geometry().right() < fm.width());
        QVERIFY(fm.cbPollRadio->geometry().right() < fm.width());
        QVERIFY(fm.Memo1->isVisible());
        QVERIFY(fm.cbPollRadio->isVisible());
        // The key reveals and does not toggle: a second press leaves the width at 950.
        QTest::keyClick(fm.CommListBox, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(fm.width(), 950);
    }

    // Each row names the control with the focus, whether Save is clicked, and which other control
    // reacts. Memo1 expects neither, as it keeps Enter for itself.
    void enterReachesSaveUnlessFocusTakesIt_data() {
        QTest::addColumn<QString>("focused");
        QTest::addColumn<bool>("saveClicked");
        QTest::addColumn<QString>("clickedInstead");
        QTest::newRow("check box") << "cbUsbRTS" << true << "";
        QTest::newRow("port list picks the highlighted entry instead")
            << "CommListBox" << false << "CommListBox";
        QTest::newRow("speed box") << "cbBaudRate" << true << "";
        QTest::newRow("save itself") << "btnSave" << true << "";
        QTest::newRow("another button") << "btnRead" << false << "btnRead";
        QTest::newRow("debug text") << "Memo1" << false << "";
    }
    void enterReachesSaveUnlessFocusTakesIt() {
        QFETCH(QString, focused);
        QFETCH(bool, saveClicked);
        QFETCH(QString, clickedInstead);

        TfmMain fm;
        // Keeps ticks from changing the window between setting the focus and pressing Enter.
        fm.Timer1->stop();
        fm.CommListBoxKeyPress(QChar(4)); // bring the debug text into view
        fm.show();
        QVERIFY(QTest::qWaitForWindowActive(&fm));
        QSignalSpy saves(fm.btnSave, &QPushButton::clicked);
        QSignalSpy reads(fm.btnRead, &QPushButton::clicked);
        QSignalSpy picks(fm.CommListBox, &PortListBox::userClicked);
        // Nothing here unsets the variable, so it stays in force for the cases that run later in
        // this process.
        qputenv("KT9_EXTRA_PORTS", "/tmp/kt9-no-such-port");
        fm.RefreshPortList();
        // Makes row 0 current without selecting it, so a pick can only come from the Enter key.
        // That row is the Disable entry, as the last check shows.
        fm.CommListBox->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        auto* target = fm.findChild<QWidget*>(focused);
        QVERIFY(target);
        target->setFocus();
        // For the speed box the focus may sit in its inner editor, so a focused descendant counts
        // as well.
        QTRY_VERIFY(target->hasFocus() || target->isAncestorOf(QApplication::focusWidget()));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Exact counts also catch an Enter that reaches two controls or clicks one twice.
        QCOMPARE(saves.count(), saveClicked ? 1 : 0);
        QCOMPARE(reads.count(), clickedInstead == "btnRead" ? 1 : 0);
        QCOMPARE(picks.count(), clickedInstead == "CommListBox" ? 1 : 0);
        if (clickedInstead == "CommListBox")
            QCOMPARE(fm.SelectedPort, QStringLiteral("Disable"));
    }

    // The package's icon, built in: a window manager that maps no desktop
    // file still shows it (_NET_WM_ICON).
    void windowHasThePackagesIcon() {
        TfmMain fm;
        const QIcon icon = fm.windowIcon();
        QVERIFY(!icon.isNull());
        // The inner parentheses keep the macro from splitting its argument at the commas in the
        // braces. The order of the sizes matters in this comparison.
        QCOMPARE(icon.availableSizes(), (QList<QSize>{QSize(48, 48), QSize(128, 128)}));
        const QImage drawn = icon.pixmap(QSize(48, 48)).toImage();
        QCOMPARE(drawn.size(), QSize(48, 48));
        // An opaque or partly opaque centre shows that the image was really decoded and drawn, not
        // merely given the right size.
        QVERIFY(drawn.pixelColor(24, 24).alpha() > 0);
    }
};

// Supplies main() with a QApplication, which widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
