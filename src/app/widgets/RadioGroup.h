#pragma once

#include <QGroupBox>

class QButtonGroup;
class QRadioButton;

// A frame of radio buttons laid out in columns whose state is one index:
// -1 while nothing is chosen.
class RadioGroup : public QGroupBox {
    Q_OBJECT
  public:
    RadioGroup(const QStringList& items, int columns, QWidget* parent = nullptr);

    [[nodiscard]] int itemIndex() const;
    void setItemIndex(int index);
    [[nodiscard]] QRadioButton* button(int index) const;
    // The width at which every column shows its buttons' captions whole.
    [[nodiscard]] int widthForCaptions() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QButtonGroup* m_group;
    int m_columns;
};
