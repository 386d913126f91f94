#pragma once

#include <QListWidget>

// A list box whose click event means "the user picked an entry": it fires on
// a mouse click and on a selection change made with the keyboard, once per
// user action, and never when code sets the selection or the entries.
class PortListBox : public QListWidget {
    Q_OBJECT
public:
    explicit PortListBox(QWidget* parent = nullptr);

    // The selected row, or -1 when nothing is selected.
    [[nodiscard]] int itemIndex() const;
    void setItemIndex(int row);
    // Replaces the entries and leaves nothing selected.
    void setEntries(const QStringList& entries);

signals:
    void userClicked();
    // The character typed, with Ctrl+letter as its control code (Ctrl+D is 4).
    void keyTyped(QChar key);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_pressed = false;
};
