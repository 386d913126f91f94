#include "RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <algorithm>

namespace {
// Room kept inside the frame left of the first column and right of the last.
constexpr QMargins kColumnPadding(8, 0, 4, 0);
} // namespace

RadioGroup::RadioGroup(const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(parent), m_group(new QButtonGroup(this)), m_columns(std::max(columns, 1)) {
    for (int i = 0; i < items.size(); ++i)
        m_group->addButton(new QRadioButton(items[i], this), i);
}

int RadioGroup::itemIndex() const {
    return m_group->checkedId();
}

void RadioGroup::setItemIndex(int index) {
    if (QAbstractButton* chosen = m_group->button(index)) {
        chosen->setChecked(true);
        return;
    }
    // An exclusive group cannot be emptied by unchecking its checked button.
    m_group->setExclusive(false);
    for (QAbstractButton* button : m_group->buttons())
        button->setChecked(false);
    m_group->setExclusive(true);
}

QRadioButton* RadioGroup::button(int index) const {
    return qobject_cast<QRadioButton*>(m_group->button(index));
}

int RadioGroup::widthForCaptions() const {
    int widest = 0;
    for (const QAbstractButton* button : m_group->buttons())
        widest = std::max(widest, button->sizeHint().width());
    const int frame = width() - contentsRect().width();
    return frame + kColumnPadding.left() + kColumnPadding.right() + m_columns * widest;
}

// Buttons fill the columns row by row, each cell the same size.
void RadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    const QList<QAbstractButton*> buttons = m_group->buttons();
    const int rows = (static_cast<int>(buttons.size()) + m_columns - 1) / m_columns;
    const QRect area = contentsRect().marginsRemoved(kColumnPadding);
    const int cellWidth = area.width() / m_columns;
    const int cellHeight = rows > 0 ? area.height() / rows : 0;
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setGeometry(area.left() + (i % m_columns) * cellWidth,
                                area.top() + (i / m_columns) * cellHeight, cellWidth, cellHeight);
}
