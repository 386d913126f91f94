#include "CaptionWidth.h"

#include <QGroupBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace {
// Between a button's icon and its text, as the common styles draw them.
constexpr int kIconSpacing = 4;

int buttonCaptionWidth(const QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    if (button->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    // The frame and margins around the contents stay as they are.
    const QRect contents =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    int needed = button->fontMetrics().size(Qt::TextShowMnemonic, button->text()).width();
    if (!button->icon().isNull())
        needed += button->iconSize().width() + kIconSpacing;
    // And the style's margin, so that a grown caption does not touch the frame.
    needed += button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
    return button->width() - contents.width() + needed;
}
} // namespace

int captionWidth(const QWidget* control) {
    if (const auto* button = qobject_cast<const QPushButton*>(control))
        return buttonCaptionWidth(button);
    if (const auto* box = qobject_cast<const QGroupBox*>(control))
        return box->minimumSizeHint().width();
    return control->sizeHint().width();
}
