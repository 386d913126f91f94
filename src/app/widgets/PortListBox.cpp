#include "PortListBox.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {
// The character a key press types, as a terminal would see it.
QChar typedCharacter(const QKeyEvent* event) {
    const bool control = event->modifiers().testFlag(Qt::ControlModifier);
    if (control && event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
        return QChar(event->key() - Qt::Key_A + 1);
    const QString text = event->text();
    return text.size() == 1 ? text.front() : QChar();
}
} // namespace

PortListBox::PortListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
}

int PortListBox::itemIndex() const {
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void PortListBox::setItemIndex(int row) {
    if (row < 0 || row >= count()) {
        clearSelection();
        setCurrentRow(-1);
        return;
    }
    setCurrentRow(row);
}

void PortListBox::setEntries(const QStringList& entries) {
    clear();
    addItems(entries);
    clearSelection();
    setCurrentRow(-1);
}

void PortListBox::mousePressEvent(QMouseEvent* event) {
    QListWidget::mousePressEvent(event);
    m_pressed = event->button() == Qt::LeftButton;
}

// One click event per click: a press that changes the selection and its
// release are one user action.
void PortListBox::mouseReleaseEvent(QMouseEvent* event) {
    QListWidget::mouseReleaseEvent(event);
    if (m_pressed && event->button() == Qt::LeftButton) {
        m_pressed = false;
        emit userClicked();
    }
}

void PortListBox::keyPressEvent(QKeyEvent* event) {
    const int before = itemIndex();
    const QChar typed = typedCharacter(event);
    QListWidget::keyPressEvent(event);
    if (!typed.isNull())
        emit keyTyped(typed);
    if (itemIndex() != before)
        emit userClicked();
}
