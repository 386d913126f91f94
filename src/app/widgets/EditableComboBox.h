#pragma once

#include <QComboBox>

// An editable combo box whose state is the index of the item its text names:
// -1 when the user has typed something that is not one of the items.
class EditableComboBox : public QComboBox {
    Q_OBJECT
  public:
    explicit EditableComboBox(QWidget* parent = nullptr) : QComboBox(parent) {
        setEditable(true);
        // Typed text never becomes a new item, and is never completed into
        // one: "1" must stay "1", not turn into "19200".
        setInsertPolicy(QComboBox::NoInsert);
        setCompleter(nullptr);
    }

    [[nodiscard]] int itemIndex() const {
        return findText(currentText(), Qt::MatchFixedString | Qt::MatchCaseSensitive);
    }
    void setItemIndex(int index) {
        // Setting the text it already shows still re-lays out the editor.
        if (index == currentIndex() && currentText() == itemText(index))
            return;
        setCurrentIndex(index);
        setEditText(itemText(index));
    }
};
