#pragma once

#include <QLabel>

// The coloured message strip. Its text always says what the colour says, and
// a screen reader announces it: it is a notification to assistive
// technology, and each new message (or an old one shown again) raises a name
// change event once the strip is visible.
class StatusStrip : public QLabel {
    Q_OBJECT
  public:
    explicit StatusStrip(const QString& text, QWidget* parent = nullptr);

    // Shows the message on the colour, in black or white text, whichever
    // reads better on it.
    // A message wider than the strip is cut in its middle (a long path
    // keeps its start and end); a screen reader hears it whole.
    void showMessage(const QString& text, const QColor& background);
    // The message whole, and whether the strip shows it cut.
    [[nodiscard]] const QString& message() const { return m_message; }
    [[nodiscard]] bool isElided() const { return text() != m_message; }

  signals:
    // Raised with the accessibility event, so the announcement can be
    // followed without a screen reader attached (Qt drops accessibility
    // events while none is).
    void announced(const QString& text);

  private:
    QString m_message;
};
