// Every caption of the main window is shown whole: at the platform's default
// font and at 125 %, 150 % and 200 % of it, in English and in German, the text of
// each control fits the rectangle the style draws it in, and each control lies
// inside its parent. The room is measured the way the style paints (the
// contents rectangle beside a check box's indicator, inside a button's frame,
// a group box's title rectangle), not by the size hints the window is built
// from.
#include "MainForm.h"
#include "Translations.h"
#include "widgets/EditableComboBox.h"
#include "widgets/StatusStrip.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <optional>

namespace {
// The longest text the status strip shows while the window searches.
const QString kLongestSearchMessage = QStringLiteral("Searching for KT-9 at 115200 baud");
// A line edit keeps this much space on either side of its text.
constexpr int kLineEditTextMargin = 2;
// Between a button's icon and its text.
constexpr int kButtonIconSpacing = 4;

QString describe(const QWidget* widget, const QString& text) {
    return QStringLiteral("%1 (\"%2\")").arg(widget->objectName(), text);
}

QRect shownTextRoom(const QAbstractButton* button, QStyle::SubElement contents) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (const auto* push = qobject_cast<const QPushButton*>(button)) {
        if (push->isDefault())
            option.features |= QStyleOptionButton::DefaultButton;
        if (push->autoDefault())
            option.features |= QStyleOptionButton::AutoDefaultButton;
    }
    return button->style()->subElementRect(contents, &option, button);
}

QSize textSize(const QWidget* widget, const QString& text) {
    return widget->fontMetrics().size(Qt::TextShowMnemonic, text);
}

// The rectangle a control's caption needs against the one it is given.
struct Fit {
    QSize needed;
    QSize room;
};

Fit fitOfButton(const QAbstractButton* button) {
    QSize needed = textSize(button, button->text());
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(button))
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(button))
        contents = QStyle::SE_RadioButtonContents;
    else if (!button->icon().isNull())
        needed.rwidth() += button->iconSize().width() + kButtonIconSpacing;
    return {needed, shownTextRoom(button, contents).size()};
}

Fit fitOfLabel(const QLabel* label) {
    const int margin = label->margin();
    return {textSize(label, label->text()),
            label->contentsRect().adjusted(margin, margin, -margin, -margin).size()};
}

// A group box's title, as wide as the style makes it, lies within the box.
bool titleFits(const QGroupBox* box) {
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect title =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    return box->rect().contains(title);
}

// Every item of the speed box fits the field that shows it.
bool itemsFit(const QComboBox* box, QString* widest) {
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, box);
    for (int i = 0; i < box->count(); ++i) {
        const QSize needed = textSize(box, box->itemText(i));
        if (needed.width() + 2 * kLineEditTextMargin > field.width() ||
            needed.height() > field.height()) {
            *widest = box->itemText(i);
            return false;
        }
    }
    return true;
}

// Controls of the window itself, not the inner parts of Qt's composite
// widgets (scroll bars, viewports, the combo box's editor).
bool isOwnControl(const QWidget* widget) {
    const QString name = widget->objectName();
    if (name.startsWith(QLatin1String("qt_")))
        return false;
    return !name.isEmpty() || qobject_cast<const QRadioButton*>(widget);
}
} // namespace

class CaptionFitTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { m_defaultFont = QApplication::font(); }
    void cleanup();

    void everyCaptionIsShownWhole_data();
    void everyCaptionIsShownWhole();

  private:
    QFont m_defaultFont;
};

void CaptionFitTest::cleanup() {
    QApplication::setFont(m_defaultFont);
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

void CaptionFitTest::everyCaptionIsShownWhole_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<qreal>("scale");
    for (const char* locale : {"en_US", "de_DE"}) {
        QTest::addRow("%s, default font", locale) << QString::fromLatin1(locale) << 1.0;
        QTest::addRow("%s, font at 125 %%", locale) << QString::fromLatin1(locale) << 1.25;
        QTest::addRow("%s, font at 150 %%", locale) << QString::fromLatin1(locale) << 1.5;
        QTest::addRow("%s, font at 200 %%", locale) << QString::fromLatin1(locale) << 2.0;
    }
}

void CaptionFitTest::everyCaptionIsShownWhole() {
    QFETCH(QString, locale);
    QFETCH(qreal, scale);

    kt9::installTranslations(*qApp, QLocale(locale));
    QFont font = m_defaultFont;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    else
        font.setPixelSize(qRound(font.pixelSize() * scale));
    QApplication::setFont(font);

    TfmMain fm;
    fm.Timer1->stop();
    // Everything the window can show at once: the debug area, and the
    // status strip with its longest search message.
    fm.CommListBoxKeyPress(QChar(4)); // Ctrl+D
    fm.ShowMessage(kLongestSearchMessage, Qt::yellow);
    fm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fm));

    // Every misfit is listed, not only the first.
    QStringList misfits;
    int checked = 0;
    for (QWidget* widget : fm.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&fm) || !isOwnControl(widget))
            continue;
        const QWidget* parent = widget->parentWidget();
        if (!parent->contentsRect().contains(widget->geometry()))
            misfits << QStringLiteral("%1 at %2,%3 %4x%5 leaves %6 (%7x%8)")
                           .arg(widget->objectName())
                           .arg(widget->x())
                           .arg(widget->y())
                           .arg(widget->width())
                           .arg(widget->height())
                           .arg(parent->objectName())
                           .arg(parent->contentsRect().width())
                           .arg(parent->contentsRect().height());

        std::optional<Fit> fit;
        QString text;
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            text = button->text();
            fit = fitOfButton(button);
        } else if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            text = label->text();
            fit = fitOfLabel(label);
        } else if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
            if (!box->title().isEmpty()) {
                ++checked;
                if (!titleFits(box))
                    misfits << QStringLiteral("title of ") + describe(box, box->title());
            }
        } else if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
            QString widest;
            ++checked;
            if (!itemsFit(combo, &widest))
                misfits << QStringLiteral("item of ") + describe(combo, widest);
        }
        if (!fit || text.isEmpty())
            continue;
        ++checked;
        if (fit->needed.width() > fit->room.width() || fit->needed.height() > fit->room.height())
            misfits << QStringLiteral("%1 needs %2x%3, has %4x%5")
                           .arg(describe(widget, text))
                           .arg(fit->needed.width())
                           .arg(fit->needed.height())
                           .arg(fit->room.width())
                           .arg(fit->room.height());
    }
    QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(QLatin1String("\n    "))));
    // Every captioned control of the window was looked at: 2 frame titles,
    // 22 buttons, check boxes and radio buttons, 7 labels with the strip,
    // and the speed box.
    QVERIFY2(checked >= 32, qPrintable(QString::number(checked)));
}

QTEST_MAIN(CaptionFitTest)
#include "tst_captionfit.moc"
