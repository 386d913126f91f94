// The error dialog: centred on the main window on every activation, modal
// while the main window's timer keeps ticking, and never growing.
#include "ErrorDlg.h"
#include "MainForm.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

// Builds a fresh TfmError on a fresh TfmMain in each case, so nothing carries over between them.
// ShowError returns only once the dialog has closed, so the cases that call it first queue a
// zero-delay single shot, which runs inside the dialog's own event loop to read labels, press keys
// or click OK. Checks placed after ShowError therefore see a closed dialog whose texts, geometry
// and result are still readable. Where the queued step could fail before closing the dialog, a
// second shot after 30 seconds closes it.
class ErrorDialogTest : public QObject {
    Q_OBJECT
  private slots:
    void dialogIsAsDesigned() {
        TfmMain fm;
        TfmError dialog(&fm);
        QCOMPARE(dialog.objectName(), QStringLiteral("fmError"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Error"));
        QCOMPARE(dialog.size(), QSize(320, 104));
        QCOMPARE(dialog.Label1->geometry(), QRect(12, 24, 293, 19));
        QCOMPARE(dialog.Label1->text(), QStringLiteral("Label1"));
        QCOMPARE(dialog.btnOk->geometry(), QRect(120, 64, 75, 30));
        // The caption belongs to the platform and may carry a mnemonic mark or other case, so only
        // the letters are compared.
        QVERIFY(dialog.btnOk->text().contains("OK", Qt::CaseInsensitive));
        QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        // Building the dialog must not show it; that is left to ShowError or show().
        QVERIFY(dialog.isHidden());
    }

    void activationCentresOnMainWindow_data() {
        QTest::addColumn<QPoint>("mainPosition");
        QTest::addColumn<bool>("widened");
        QTest::newRow("as laid out") << QPoint(40, 30) << false;
        QTest::newRow("odd position, debug area shown") << QPoint(77, 51) << true;
    }
    void activationCentresOnMainWindow() {
        QFETCH(QPoint, mainPosition);
        QFETCH(bool, widened);

        TfmMain fm;
        // Character 4 is what Ctrl+D produces. Widening happens before the dialog is placed, so
        // centring has to use the current width, not the designed one.
        if (widened)
            fm.CommListBoxKeyPress(QChar(4));
        fm.move(mainPosition);
        TfmError dialog(&fm);
        // Called directly on a hidden dialog first, which tests the arithmetic without depending
        // on a window system's activation.
        dialog.FormActivate();
        // Integer halves, truncated.
        const QPoint centred(fm.x() + fm.width() / 2 - 320 / 2, fm.y() + fm.height() / 2 - 104 / 2);
        // With the 521 by 445 window at (40, 30), x is 40 + 260 - 160 = 140 and y is 30 + 222 - 52
        // = 200. Rounding the halves up would miss by a pixel.
        QCOMPARE(dialog.pos(), centred);

        // Moved off the expected place, so that only a new centring on activation can bring it
        // back.
        dialog.move(0, 0);
        fm.show();
        dialog.show();
        QTRY_COMPARE(dialog.pos(), centred);
        dialog.move(5, 5);
        // The event queue takes ownership of a posted event, so it must come from the heap.
        // Delivery waits for the event loop, hence the retrying comparison after it.
        QApplication::postEvent(&dialog, new QEvent(QEvent::WindowActivate));
        QTRY_COMPARE(dialog.pos(), centred);
    }

    void showErrorIsModalWhileTicksGoOn() {
        TfmMain fm;
        TfmError dialog(&fm);
        fm.show();
        fm.Timer1->setInterval(20); // ticks quicker than the test waits
        QSignalSpy ticks(fm.Timer1, &QTimer::timeout);
        bool sawModal = false;
        // Runs once ShowError has entered its loop. If the wait inside fails, the macro leaves the
        // lambda before OK is clicked, and the 30 second shot has to end the dialog; the wait's 10
        // second limit keeps it well ahead of that.
        QTimer::singleShot(0, &dialog, [&] {
            sawModal = dialog.isVisible() && QApplication::activeModalWidget() == &dialog;
            // Drops ticks from before the dialog was up, so the count proves that the timer fires
            // under it.
            ticks.clear();
            // The tick has to keep running under the modal dialog.
            QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 2, 10000);
            dialog.btnOk->click();
        });
        // Never hang the suite if the dialog fails to close.
        QTimer::singleShot(30000, &dialog, &QDialog::reject);
        dialog.ShowError("Error opening /dev/ttyUSB7");
        QVERIFY(sawModal);
        QVERIFY(ticks.count() >= 2);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Label1->text(), QStringLiteral("Error opening /dev/ttyUSB7"));
    }

    // Closing shows nothing, so each case reads the dialog while it is up.
    void reasonShowsWholeOnTheSecondLine_data() {
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "no such device";
        QTest::newRow("busy") << "in use by kt9config (pid 4242)";
        QTest::newRow("permission, the longest reason")
            << "permission denied: add your user to the group dialout and log in again";
    }
    // The lambda copies what the open dialog shows into locals, which outlive it because ShowError
    // blocks this method. The comparisons wait until the dialog has closed, so a failed one cannot
    // leave it open.
    void reasonShowsWholeOnTheSecondLine() {
        QFETCH(QString, reason);
        TfmMain fm;
        TfmError dialog(&fm);
        QString firstLine, secondLine, tip, description;
        bool fits = false;
        QTimer::singleShot(0, &dialog, [&] {
            firstLine = dialog.Label1->text();
            secondLine = dialog.lblReason->text();
            tip = dialog.Label1->toolTip();
            description = QAccessible::queryAccessibleInterface(dialog.Label1)
                              ->text(QAccessible::Description);
            // Measures the wrapped text against the label's own size. The result may be larger
            // than the rectangle passed in, which is how a cut-off reason is noticed.
            const QRect needed = QFontMetrics(dialog.lblReason->font())
                                     .boundingRect(QRect(QPoint(), dialog.lblReason->size()),
                                                   Qt::AlignCenter | Qt::TextWordWrap, secondLine);
            fits = needed.height() <= dialog.lblReason->height() &&
                   needed.width() <= dialog.lblReason->width();
            dialog.btnOk->click();
        });
        QTimer::singleShot(30000, &dialog, &QDialog::accept); // never hang the suite
        dialog.ShowError("Error opening /dev/ttyUSB0", reason);
        QCOMPARE(firstLine, QStringLiteral("Error opening /dev/ttyUSB0"));
        QCOMPARE(secondLine, reason);
        QVERIFY(fits);
        QVERIFY(tip.contains(reason));
        QCOMPARE(description, reason);
        // Between the first line and OK, in a dialog that kept its size.
        QVERIFY(dialog.lblReason->geometry().top() >= dialog.Label1->geometry().bottom());
        QVERIFY(dialog.lblReason->geometry().bottom() < dialog.btnOk->geometry().top());
        QCOMPARE(dialog.size(), QSize(320, 104));
        QCOMPARE(dialog.btnOk->geometry(), QRect(120, 64, 75, 30));
        // Never shrunk out of reading, and there to copy.
        QVERIFY(dialog.lblReason->font().pixelSize() >= 11);
        // An exact match, so link interaction must be off as well.
        QCOMPARE(dialog.lblReason->textInteractionFlags(),
                 Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // The text keeps its designed place while the reason takes one line.
        QCOMPARE(dialog.Label1->geometry().height(), 19);
        // Compares two conditions with each other: a one-line reason has height 21 and leaves the
        // text at 24, while a taller reason must have moved the text away from 24. Either pairing
        // passes, a mix fails.
        QCOMPARE(dialog.Label1->geometry().top() == 24, dialog.lblReason->height() == 21);
    }

    void longPathIsElidedInItsMiddle() {
        TfmMain fm;
        TfmError dialog(&fm);
        const QString text = QStringLiteral(
            "Error opening /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
        // Queued before ShowError, because no statement after that call runs until the dialog is
        // closed.
        QTimer::singleShot(0, dialog.btnOk, &QPushButton::click);
        dialog.ShowError(text, "no such device");
        const QString shown = dialog.Label1->text();
        QVERIFY(shown.startsWith("Error opening /dev/"));
        QVERIFY(shown.endsWith("-if00-port0"));
        // U+2026 is the ellipsis. With both ends of the path checked above, it must stand
        // somewhere between them.
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(dialog.Label1->fontMetrics().horizontalAdvance(shown) <= dialog.Label1->width());
        QVERIFY(dialog.Label1->toolTip().contains(text));
    }

    // Device names are shown as the characters they are, never as markup.
    void markupInDeviceNamesStaysText() {
        TfmMain fm;
        TfmError dialog(&fm);
        const QString text = QStringLiteral("Error opening /tmp/<h1>kt9</h1>");
        const QString reason = QStringLiteral("in use by <b>x</b> (pid 1)");
        QTimer::singleShot(0, dialog.btnOk, &QPushButton::click);
        dialog.ShowError(text, reason);
        QCOMPARE(dialog.Label1->textFormat(), Qt::PlainText);
        QCOMPARE(dialog.lblReason->textFormat(), Qt::PlainText);
        // Reads the tool tip as rich text, as a tool tip would be drawn, and flattens it again.
        // Escaped tags come back as the characters typed, whereas a live <b> would vanish from the
        // plain text and fail the comparison.
        QTextDocument tip;
        tip.setHtml(dialog.Label1->toolTip());
        QCOMPARE(tip.toPlainText(), text + QLatin1Char('\n') + reason);
    }

    void dialogClosesOnlyThroughOk_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("onOk");
        QTest::newRow("Escape presses OK") << int(Qt::Key_Escape) << false;
        QTest::newRow("Enter") << int(Qt::Key_Return) << false;
        QTest::newRow("Space on OK") << int(Qt::Key_Space) << true;
        // Key 0 stands for no key at all and selects dialog.close() below.
        QTest::newRow("window manager close") << 0 << false;
    }
    void dialogClosesOnlyThroughOk() {
        QFETCH(int, key);
        QFETCH(bool, onOk);
        TfmMain fm;
        TfmError dialog(&fm);
        fm.show();
        QSignalSpy oks(dialog.btnOk, &QPushButton::clicked);
        QTimer::singleShot(0, &dialog, [&] {
            QTRY_VERIFY(dialog.isVisible());
            // Space is sent to the button itself, as it presses only the button that receives it;
            // Escape and Enter go to the dialog, which has to pass them on.
            if (key == 0)
                dialog.close();
            else
                QTest::keyClick(onOk ? static_cast<QWidget*>(dialog.btnOk) : &dialog, Qt::Key(key));
        });
        QTimer::singleShot(30000, &dialog, &QDialog::accept); // never hang the suite
        dialog.ShowError("Error opening /dev/ttyUSB7");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Exactly one click means that every route ends in the OK button, and that none of them
        // presses it twice.
        QCOMPARE(oks.count(), 1);
    }

    void longTextIsCutNotGrown() {
        TfmMain fm;
        TfmError dialog(&fm);
        QTimer::singleShot(0, dialog.btnOk, &QPushButton::click);
        // Two hundred letters without a space offer no place to break, so neither the label nor
        // the dialog may stretch to hold them.
        dialog.ShowError("Error opening " + QString(200, 'x'));
        QCOMPARE(dialog.size(), QSize(320, 104));
        QCOMPARE(dialog.Label1->geometry(), QRect(12, 24, 293, 19));
        QVERIFY(!dialog.Label1->wordWrap());
    }
};

QTEST_MAIN(ErrorDialogTest)
#include "tst_errordialog.moc"
