/*
 * Keeps the whole text in m_text and gives the label only a cut copy, remade whenever the text is
 * set or the label is resized.
 */
#include "ElidedLabel.h"

#include "PlainText.h"

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // The layout gives it its width; its text never asks for more.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text, const QString& more) {
    m_text = text;
    setAccessibleName(text);
    setAccessibleDescription(more);
    setToolTip(plainToolTip(more.isEmpty() ? text : text + QLatin1Char('\n') + more));
    elide();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideMiddle, contentsRect().width());
    // Setting a label's text can start a new layout, so an unchanged cut is left alone.
    if (shown != text())
        setText(shown);
}
