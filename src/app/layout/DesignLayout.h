#pragma once

// The window's layout is drawn in pixels at 96 dpi for a font of 8 to 9
// points. These helpers place controls at those positions scaled to the
// window's font, and make room where a caption needs more than the layout
// gives (a larger font, a translation).

#include <QPushButton>
#include <QRect>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace designlayout {

// The layout's pixels hold lines of text this high, a font of 8 to 9 points
// at 96 dpi. A taller font scales the whole layout by the ratio, as a screen
// with more dots per inch would.
inline constexpr qreal kDesignLineHeight = 14.0;
// The least room between a control whose caption has grown and the next one,
// or the edge of its frame.
inline constexpr int kLeastGap = 6;

// From the layout's pixels to the window's, for the window's font.
class DesignScale {
  public:
    explicit DesignScale(const QWidget* window)
        : m_factor(std::max(1.0, window->fontMetrics().height() / kDesignLineHeight)) {}

    [[nodiscard]] int operator()(int length) const { return qRound(length * m_factor); }
    [[nodiscard]] QPoint operator()(QPoint point) const {
        return {(*this)(point.x()), (*this)(point.y())};
    }
    [[nodiscard]] QSize operator()(QSize size) const {
        return {(*this)(size.width()), (*this)(size.height())};
    }
    [[nodiscard]] QRect operator()(QRect rect) const {
        return {(*this)(rect.topLeft()), (*this)(rect.size())};
    }

  private:
    qreal m_factor;
};

template <typename Widget, typename... Args>
Widget* place(const DesignScale& px, QWidget* parent, const char* name, QRect geometry,
              Args&&... args) {
    auto* widget = new Widget(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(px(geometry));
    return widget;
}

// Check boxes and plain labels size themselves to their caption.
template <typename Widget>
Widget* placeCaptioned(const DesignScale& px, QWidget* parent, const char* name, QPoint topLeft,
                       const QString& caption) {
    auto* widget = new Widget(caption, parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->adjustSize();
    widget->move(px(topLeft));
    return widget;
}

QPushButton* placeButton(const DesignScale& px, QWidget* parent, const char* name, QRect geometry,
                         const QString& caption);

// Gives a button the style's standard glyph (the platform theme's where it
// has one) once the button has first been painted. Looking a glyph up loads
// the icon theme, which can take longer than building the whole window and
// would hold its first frame back. Until then the button holds a blank icon
// of the glyph's size, so that its caption is laid out and drawn where it
// stays.
void setStandardIconAfterFirstPaint(QAbstractButton* button, QStyle::StandardPixmap glyph);

[[nodiscard]] int rightOf(const QWidget* widget);
// The margin to keep between a control and the edge of its frame: as laid
// out, or `leastGap` where the control reaches beyond the edge already.
[[nodiscard]] int gapToKeep(int laidOut, int leastGap);
// Widens the controls of a row to what their captions need, left to right,
// and moves each one along as far as needed to keep the gap as laid out, and
// at least `leastGap`, after the one before it.
void widenRow(std::initializer_list<QWidget*> row, int leastGap);
// Lines up the columns of the port rows: each column starts where its widest
// neighbour on the left leaves it room, keeping the gap as laid out and at
// least `leastGap`.
void alignColumns(const std::vector<std::vector<QWidget*>>& columns, int leastGap);

// What a frame keeps right of each of its controls, as laid out, inside its
// own border: when they grow or move, it grows to keep that much.
class RightMargins {
  public:
    template <typename Controls>
    RightMargins(const QWidget* frame, const Controls& controls, int leastGap)
        : m_border(frame->width() - frame->contentsRect().right() - 1) {
        const int inner = frame->contentsRect().right() + 1;
        for (QWidget* control : controls)
            m_margins.emplace_back(control, gapToKeep(inner - rightOf(control), leastGap));
    }
    RightMargins(const QWidget* frame, std::initializer_list<QWidget*> controls, int leastGap)
        : RightMargins(frame, std::vector<QWidget*>(controls), leastGap) {}

    [[nodiscard]] int widthToHold(int width) const {
        for (const auto& [control, margin] : m_margins)
            width = std::max(width, rightOf(control) + margin + m_border);
        return width;
    }

  private:
    int m_border;
    std::vector<std::pair<QWidget*, int>> m_margins;
};
} // namespace designlayout
