#include "DebugView.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <utility>

namespace {
// Keeps the newest `bound` entries of the list; a bound of 0 keeps all.
void keepNewest(QStringList& lines, qsizetype bound) {
    if (bound > 0 && lines.size() > bound)
        lines.remove(0, lines.size() - bound);
}
} // namespace

DebugView::DebugView(QWidget* parent) : QPlainTextEdit(parent) {
    m_layoutTimer.setSingleShot(true);
    m_layoutTimer.setInterval(kLayoutInterval);
    connect(&m_layoutTimer, &QTimer::timeout, this, [this] {
        // Hidden meanwhile: the lines wait for the view to be shown.
        if (isVisible())
            addPendingLines();
    });
}

void DebugView::appendLines(QStringList lines) {
    if (lines.isEmpty())
        return;
    m_pending.append(std::move(lines));
    keepNewest(m_pending, maximumBlockCount());
    if (isVisible() && !m_layoutTimer.isActive())
        m_layoutTimer.start();
}

QStringList DebugView::lines() const {
    QStringList all = toPlainText().split(QLatin1Char('\n'));
    all.append(m_pending);
    keepNewest(all, maximumBlockCount());
    return all;
}

void DebugView::showEvent(QShowEvent* event) {
    addPendingLines();
    QPlainTextEdit::showEvent(event);
}

void DebugView::addPendingLines() {
    m_layoutTimer.stop();
    addToDocument(std::exchange(m_pending, {}));
}

void DebugView::addToDocument(QStringList lines) {
    if (lines.isEmpty())
        return;
    // Lines the view would drop at once are not added at all.
    const qsizetype kept = maximumBlockCount();
    keepNewest(lines, kept);
    // The oldest lines go first, cut by position: the document's own trim
    // walks them block by block and lays out each one it drops.
    QTextDocument* log = document();
    const qsizetype excess = log->blockCount() + lines.size() - kept;
    if (kept > 0 && excess > 0) {
        QTextCursor oldest(log);
        if (excess < log->blockCount())
            oldest.setPosition(log->findBlockByNumber(int(excess)).position(),
                               QTextCursor::KeepAnchor);
        else
            oldest.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        oldest.removeSelectedText();
    }
    appendPlainText(lines.join(QLatin1Char('\n')));
}
