// What the window's first frame leaves until after: the button glyphs, which
// load the icon theme, arrive once the window has painted, without moving the
// captions; the error dialog keeps the platform's own OK caption.
#include "ErrorDlg.h"
#include "MainForm.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>

namespace {
constexpr int kPaintTimeoutMs = 10000;

QImage imageOf(const QIcon& icon, QSize size) {
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool isBlank(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}
} // namespace

class FirstFrameTest : public QObject {
    Q_OBJECT
  private slots:
    void buttonGlyphArrivesOnceTheWindowHasPainted_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("glyph");
        QTest::newRow("Save") << "btnSave" << int(QStyle::SP_DialogOkButton);
        QTest::newRow("Close App") << "btnExit" << int(QStyle::SP_DialogCloseButton);
    }

    void buttonGlyphArrivesOnceTheWindowHasPainted() {
        QFETCH(QString, button);
        QFETCH(int, glyph);
        TfmMain fm;
        auto* shown = fm.findChild<QPushButton*>(button);
        QVERIFY(shown != nullptr);
        const QSize iconSize = shown->iconSize();
        const QImage expected = imageOf(
            shown->style()->standardIcon(QStyle::StandardPixmap(glyph), nullptr, shown), iconSize);
        QVERIFY(!isBlank(expected));

        // Before: an icon that takes the glyph's room and draws nothing.
        QVERIFY(!shown->icon().isNull());
        QVERIFY(isBlank(imageOf(shown->icon(), iconSize)));
        const QSize laidOut = shown->sizeHint();

        fm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fm));
        QTRY_COMPARE_WITH_TIMEOUT(imageOf(shown->icon(), iconSize), expected, kPaintTimeoutMs);
        QCOMPARE(shown->sizeHint(), laidOut);
    }

    void errorDialogKeepsThePlatformsOkCaption() {
        TfmMain fm;
        TfmError dialog(&fm);
        const QDialogButtonBox box(QDialogButtonBox::Ok);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.btnOk->text(), box.button(QDialogButtonBox::Ok)->text());
        QVERIFY(dialog.btnOk->styleSheet().isEmpty());
        QVERIFY(dialog.styleSheet().isEmpty());
    }
};

QTEST_MAIN(FirstFrameTest)
#include "tst_firstframe.moc"
