// Every text of the window stays readable under a light and a dark desktop
// theme: the status strip's black or white text against its lime, yellow and
// red, and every other enabled control's text against its background, at a
// contrast ratio of at least 4.5:1 (WCAG 2, level AA).
#include "ErrorDlg.h"
#include "MainForm.h"
#include "widgets/StatusStrip.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <cmath>

namespace {

constexpr double kLeastContrast = 4.5;

// The colours the window shows its messages on.
const QColor kLime(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);

double relativeLuminance(const QColor& colour) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a dark desktop theme gives the application: light text on dark
// windows, fields and buttons.
QPalette darkPalette() {
    QPalette dark;
    const QColor window(0x2b, 0x2b, 0x2b);
    const QColor base(0x1e, 0x1e, 0x1e);
    const QColor text(0xe6, 0xe6, 0xe6);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3c));
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::ToolTipBase, base);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x62, 0xa8));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
    return dark;
}

QPalette lightPalette() {
    QPalette light;
    light.setColor(QPalette::Window, QColor(0xef, 0xef, 0xef));
    light.setColor(QPalette::WindowText, Qt::black);
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    light.setColor(QPalette::Button, QColor(0xef, 0xef, 0xef));
    light.setColor(QPalette::ButtonText, Qt::black);
    return light;
}

QPalette paletteNamed(const QString& name) {
    return name == QLatin1String("dark") ? darkPalette() : lightPalette();
}

} // namespace

class ThemeContrastTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { m_systemPalette = QApplication::palette(); }
    void cleanup() { QApplication::setPalette(m_systemPalette); }

    void stripTextStandsOutFromItsColour_data();
    void stripTextStandsOutFromItsColour();
    void everyOtherTextStandsOut_data();
    void everyOtherTextStandsOut();

  private:
    QPalette m_systemPalette;
};

void ThemeContrastTest::stripTextStandsOutFromItsColour_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("switchedWhileRunning");
    QTest::addColumn<QColor>("colour");

    const std::array<std::pair<const char*, QColor>, 3> colours{
        {{"lime", kLime}, {"yellow", kYellow}, {"red", kRed}}};
    for (const char* theme : {"light", "dark"}) {
        for (const auto& [name, colour] : colours) {
            QTest::addRow("%s on a %s theme", name, theme)
                << QString::fromLatin1(theme) << false << colour;
            QTest::addRow("%s on a %s theme chosen while running", name, theme)
                << QString::fromLatin1(theme) << true << colour;
        }
    }
}

// The strip's text is drawn in its palette's WindowText on its Window, in
// whichever colour group the window is in.
void ThemeContrastTest::stripTextStandsOutFromItsColour() {
    QFETCH(QString, theme);
    QFETCH(bool, switchedWhileRunning);
    QFETCH(QColor, colour);

    if (!switchedWhileRunning)
        QApplication::setPalette(paletteNamed(theme));
    TfmMain fm;
    fm.Timer1->stop();
    fm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fm));
    if (switchedWhileRunning) {
        fm.ShowMessage(QStringLiteral("Configuration received"), kLime);
        QApplication::setPalette(paletteNamed(theme));
    }
    fm.ShowMessage(QStringLiteral("Searching for KT-9 at 115200 baud"), colour);

    const QPalette strip = fm.lblDataRcvd->palette();
    QCOMPARE(strip.color(QPalette::Window), colour);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        const double ratio = contrast(strip.color(group, QPalette::WindowText),
                                      strip.color(group, QPalette::Window));
        qInfo("contrast %.2f:1 (text %s)", ratio,
              qPrintable(strip.color(group, QPalette::WindowText).name()));
        QVERIFY2(ratio >= kLeastContrast, qPrintable(QString::number(ratio, 'f', 2)));
    }
    // And the strip is drawn in those colours: the pixel at its edge is its
    // background.
    const QImage image = fm.lblDataRcvd->grab().toImage();
    QCOMPARE(QColor(image.pixel(1, 1)), colour);
}

void ThemeContrastTest::everyOtherTextStandsOut_data() {
    QTest::addColumn<QString>("theme");
    QTest::newRow("light theme") << QStringLiteral("light");
    QTest::newRow("dark theme") << QStringLiteral("dark");
}

// Controls take their colours from the theme: none has a colour of its own
// that a theme could leave unreadable. Disabled controls are left out, as
// the guidelines leave them out.
void ThemeContrastTest::everyOtherTextStandsOut() {
    QFETCH(QString, theme);

    QApplication::setPalette(paletteNamed(theme));
    TfmMain fm;
    TfmError dialog(&fm);
    fm.Timer1->stop();
    fm.CommListBoxKeyPress(QChar(4)); // Ctrl+D: the debug area too
    fm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fm));

    QStringList unreadable;
    int checked = 0;
    QList<QWidget*> widgets = fm.findChildren<QWidget*>();
    widgets += dialog.findChildren<QWidget*>();
    for (const QWidget* widget : widgets) {
        if (widget == fm.lblDataRcvd || !widget->isEnabled() ||
            !widget->isVisibleTo(widget->window()) || widget->objectName().isEmpty() ||
            widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        const QPalette palette = widget->palette();
        const double ratio = contrast(palette.color(widget->foregroundRole()),
                                      palette.color(widget->backgroundRole()));
        ++checked;
        if (ratio < kLeastContrast)
            unreadable
                << QStringLiteral("%1: %2:1").arg(widget->objectName()).arg(ratio, 0, 'f', 2);
    }
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QLatin1String(", "))));
    QVERIFY2(checked >= 30, qPrintable(QString::number(checked)));
}

QTEST_MAIN(ThemeContrastTest)
#include "tst_themecontrast.moc"
