#pragma once

#include <QLabel>

// A label that shows as much of its text as its width allows, cut in the
// middle: a long device path keeps its start and its end. The tooltip and
// a screen reader have the text whole, and what more there is to say.
class ElidedLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // `more` goes below the text in the tooltip and is the accessible
    // description.
    void setFullText(const QString& text, const QString& more = {});
    [[nodiscard]] const QString& fullText() const { return m_text; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void elide();

    QString m_text;
};
