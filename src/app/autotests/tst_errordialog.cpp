// The error dialog: centred on the main window on every activation, modal
// while the main window's timer keeps ticking, and never growing.
#include "ErrorDlg.h"
#include "MainForm.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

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
        QVERIFY(dialog.btnOk->text().contains("OK", Qt::CaseInsensitive));
        QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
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
        if (widened)
            fm.CommListBoxKeyPress(QChar(4));
        fm.move(mainPosition);
        TfmError dialog(&fm);
        dialog.FormActivate();
        // Integer halves, truncated.
        const QPoint centred(fm.x() + fm.width() / 2 - 320 / 2, fm.y() + fm.height() / 2 - 104 / 2);
        QCOMPARE(dialog.pos(), centred);

        dialog.move(0, 0);
        fm.show();
        dialog.show();
        QTRY_COMPARE(dialog.pos(), centred);
        dialog.move(5, 5);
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
        QTimer::singleShot(0, &dialog, [&] {
            sawModal = dialog.isVisible() && QApplication::activeModalWidget() == &dialog;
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

    void longTextIsCutNotGrown() {
        TfmMain fm;
        TfmError dialog(&fm);
        QTimer::singleShot(0, dialog.btnOk, &QPushButton::click);
        dialog.ShowError("Error opening " + QString(200, 'x'));
        QCOMPARE(dialog.size(), QSize(320, 104));
        QCOMPARE(dialog.Label1->geometry(), QRect(12, 24, 293, 19));
        QVERIFY(!dialog.Label1->wordWrap());
    }
};

QTEST_MAIN(ErrorDialogTest)
#include "tst_errordialog.moc"
