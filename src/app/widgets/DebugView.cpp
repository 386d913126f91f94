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

DebugView::DebugView(QWidget* parent) : QPlainTextEdit(parent) {}

void DebugView::appendLines(QStringList lines) {
    if (lines.isEmpty())
        return;
    if (isVisible()) {
        addToDocument(std::move(lines));
        return;
    }
    m_pending.append(std::move(lines));
    keepNewest(m_pending, maximumBlockCount());
}

QStringList DebugView::lines() const {
    QStringList all = toPlainText().split(QLatin1Char('\n'));
    all.append(m_pending);
    keepNewest(all, maximumBlockCount());
    return all;
}

void DebugView::showEvent(QShowEvent* event) {
    addToDocument(std::exchange(m_pending, {}));
    QPlainTextEdit::showEvent(event);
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
