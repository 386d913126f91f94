#include "PortListBox.h"

#include "PlainText.h"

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

bool isEnter(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}
} // namespace

PortListBox::PortListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A long path keeps its start and its end; the tooltip has it whole.
    setTextElideMode(Qt::ElideMiddle);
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
    const QString current = currentItem() ? currentItem()->text() : QString();
    clear();
    addItems(entries);
    clearSelection();
    // The current row is where Enter and the arrow keys start: it stays on
    // the entry last picked (the open port), or Qt would put it on the first
    // entry when the list next takes the focus, and Enter would pick that.
    setCurrentRow(current.isEmpty() ? -1 : int(entries.indexOf(current)),
                  QItemSelectionModel::NoUpdate);
}

QStringList PortListBox::entries() const {
    QStringList texts;
    texts.reserve(count());
    for (int row = 0; row < count(); ++row)
        texts << item(row)->text();
    return texts;
}

void PortListBox::setEntryDescription(int row, const QString& description) {
    QListWidgetItem* entry = item(row);
    if (!entry)
        return;
    entry->setToolTip(plainToolTip(description));
    entry->setData(Qt::AccessibleDescriptionRole, description);
}

void PortListBox::keepSelection(int before) {
    if (before >= 0 && before < count() && itemIndex() < 0)
        setCurrentRow(before);
}

void PortListBox::mousePressEvent(QMouseEvent* event) {
    // Only a left click picks: another button would move the selection and
    // the current row, unseen by the click handler, for Enter to act on.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const int before = itemIndex();
    QListWidget::mousePressEvent(event);
    keepSelection(before);
    m_pressed = event->button() == Qt::LeftButton;
}

// One click event per click: a press that changes the selection and its
// release are one user action.
void PortListBox::mouseReleaseEvent(QMouseEvent* event) {
    const int before = itemIndex();
    QListWidget::mouseReleaseEvent(event);
    keepSelection(before);
    if (m_pressed && event->button() == Qt::LeftButton) {
        m_pressed = false;
        emit userClicked();
    }
}

void PortListBox::keyPressEvent(QKeyEvent* event) {
    const int before = itemIndex();
    const QChar typed = typedCharacter(event);
    if (isEnter(event)) {
        // Enter picks the highlighted entry as a click on it would, and is
        // taken here so that it never reaches the window's default button.
        event->accept();
        const int highlighted = currentRow();
        if (highlighted < 0)
            return;
        if (highlighted != before)
            setCurrentRow(highlighted);
        emit userClicked();
        return;
    }
    QListWidget::keyPressEvent(event);
    keepSelection(before);
    if (!typed.isNull())
        emit keyTyped(typed);
    if (itemIndex() != before)
        emit userClicked();
}
