/*
 * Makes room for captions in a layout of fixed positions, and puts off loading a button's glyph
 * until it has been painted. The row and column functions take the gaps to keep from where the
 * controls stand, so controls have to be placed before they are called; both move controls to the
 * right and never to the left. The glyph part is separate: a watcher owned by the button replaces
 * a blank icon with the style's.
 */
#include "DesignLayout.h"

#include "widgets/CaptionWidth.h"

#include <QEvent>
#include <QIconEngine>
#include <QPixmap>
#include <climits>

namespace designlayout {

namespace {
// An icon that takes its room and draws nothing. Not a blank pixmap: drawing
// a pixmap icon loads the image format plugins.
class BlankIconEngine : public QIconEngine {
  public:
    void paint(QPainter*, const QRect&, QIcon::Mode, QIcon::State) override {}
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        QPixmap blank(size);
        blank.fill(Qt::transparent);
        return blank;
    }
    QIconEngine* clone() const override { return new BlankIconEngine; }
    bool isNull() override { return false; }
};

// Watches a button for its first paint and then asks the style for its glyph,
// in a queued call: the frame that paint belongs to is on screen by then.
class GlyphAfterFirstPaint : public QObject {
  public:
    // The button is the parent, so if it goes before its first paint the watcher goes too, and
    // with it any queued call.
    GlyphAfterFirstPaint(QAbstractButton* button, QStyle::StandardPixmap glyph)
        : QObject(button), m_button(button), m_glyph(glyph) {
        button->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_button && event->type() == QEvent::Paint) {
            // Removed at the first paint, so later paints do not queue the call again.
            m_button->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_button->setIcon(m_button->style()->standardIcon(m_glyph, nullptr, m_button));
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

  private:
    QAbstractButton* m_button;
    QStyle::StandardPixmap m_glyph;
};
} // namespace

void setStandardIconAfterFirstPaint(QAbstractButton* button, QStyle::StandardPixmap glyph) {
    button->setIcon(QIcon(new BlankIconEngine));
    new GlyphAfterFirstPaint(button, glyph);
}

QPushButton* placeButton(const DesignScale& px, QWidget* parent, const char* name, QRect geometry,
                         const QString& caption) {
    auto* button = place<QPushButton>(px, parent, name, geometry, caption);
    // A focused button takes Enter itself, as on a dialog.
    button->setAutoDefault(true);
    return button;
}

int rightOf(const QWidget* widget) {
    return widget->x() + widget->width();
}

int gapToKeep(int laidOut, int leastGap) {
    return laidOut >= 0 ? laidOut : leastGap;
}

void widenRow(std::initializer_list<QWidget*> row, int leastGap) {
    // Gaps are taken before anything moves. With a gap of 6, a control grown to end at 70 puts the
    // next one at 76.
    std::vector<int> gaps;
    for (auto next = row.begin() + 1; next < row.end(); ++next)
        gaps.push_back(std::max((*next)->x() - rightOf(*(next - 1)), leastGap));
    for (auto control = row.begin(); control < row.end(); ++control) {
        QWidget* widget = *control;
        if (control != row.begin()) {
            const int least = rightOf(*(control - 1)) + gaps[size_t(control - row.begin() - 1)];
            widget->move(std::max(widget->x(), least), widget->y());
        }
        widget->resize(std::max(widget->width(), captionWidth(widget)), widget->height());
    }
}

void alignColumns(const std::vector<std::vector<QWidget*>>& columns, int leastGap) {
    for (size_t column = 1; column < columns.size(); ++column) {
        int left = 0;
        int least = 0;
        int gap = INT_MAX;
        for (size_t row = 0; row < columns[column].size(); ++row) {
            // Where the column on the left is shorter, further rows are measured against its last
            // control.
            const QWidget* before =
                columns[column - 1][std::min(row, columns[column - 1].size() - 1)];
            left = std::max(left, columns[column][row]->x());
            least = std::max(least, rightOf(before));
            gap = std::min(gap, columns[column][row]->x() - rightOf(before));
        }
        // With neighbours ending at 50 and 60, a column at 64 and leastGap 6, the smallest gap is
        // 4, so the column moves to 66.
        left = std::max(left, least + std::max(gap, leastGap));
        for (QWidget* control : columns[column])
            control->move(left, control->y());
    }
}

} // namespace designlayout
