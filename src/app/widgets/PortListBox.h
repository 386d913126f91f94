#pragma once

#include <QListWidget>

// A list box whose click event means "the user picked an entry": it fires on
// a mouse click, on a selection change made with the keyboard and on Enter,
// once per user action, and never when code sets the selection or the
// entries. Once an entry is selected, no user action leaves the list without
// a selection, and only a left click, the keyboard or code moves the
// selection and the current row.
class PortListBox : public QListWidget {
    Q_OBJECT
  public:
    explicit PortListBox(QWidget* parent = nullptr);

    // The selected row, or -1 when nothing is selected.
    [[nodiscard]] int itemIndex() const;
    void setItemIndex(int row);
    // Replaces the entries and leaves nothing selected; the current row
    // stays on the entry of the same name.
    void setEntries(const QStringList& entries);
    [[nodiscard]] QStringList entries() const;
    // What a screen reader and the tooltip say about an entry beyond its text.
    void setEntryDescription(int row, const QString& description);

  signals:
    void userClicked();
    // The character typed, with Ctrl+letter as its control code (Ctrl+D is 4).
    void keyTyped(QChar key);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // A click on the blank part of the list or a Ctrl+click on the selected
    // entry would leave nothing selected: put the selection back.
    void keepSelection(int before);

    bool m_pressed = false;
};
