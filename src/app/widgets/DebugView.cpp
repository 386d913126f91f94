#include "DebugView.h"

#include "Version.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QFileDialog>
#include <QMenu>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <utility>

namespace {
// Keeps the newest `bound` entries of the list; a bound of 0 keeps all.
template <typename List> void keepNewest(List& lines, qsizetype bound) {
    if (bound > 0 && lines.size() > bound)
        lines.remove(0, lines.size() - bound);
}

// The same, once the list holds twice the bound: a stream that adds a few
// lines at a time moves the whole list once per bound, not once per read.
template <typename List> void keepNewestLazily(List& lines, qsizetype bound) {
    if (bound > 0 && lines.size() > 2 * bound)
        keepNewest(lines, bound);
}

const QString kClockFormat = QStringLiteral("HH:mm:ss.zzz");

// "+01:00": the zone the clock times are in, as an offset from UTC.
QString utcOffset(const QDateTime& moment) {
    const int minutes = moment.offsetFromUtc() / 60;
    return QStringLiteral("%1%2:%3")
        .arg(minutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(std::abs(minutes) / 60, 2, 10, QLatin1Char('0'))
        .arg(std::abs(minutes) % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

DebugView::DebugView(QWidget* parent)
    : QPlainTextEdit(parent), m_saveLog(new QAction(tr("Save log…"), this)) {
    m_sincePortOpened.start();
    m_saveLog->setObjectName(QStringLiteral("actSaveLog"));
    // Only while the view is shown, as an action of a visible widget.
    m_saveLog->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    m_saveLog->setShortcutContext(Qt::WindowShortcut);
    m_saveLog->setStatusTip(tr("Write the debug log's lines, with their times, to a file"));
    m_saveLog->setToolTip(m_saveLog->statusTip());
    addAction(m_saveLog);
    connect(m_saveLog, &QAction::triggered, this, &DebugView::chooseLogFile);
    m_layoutTimer.setSingleShot(true);
    connect(&m_layoutTimer, &QTimer::timeout, this, [this] {
        // Hidden meanwhile: the lines wait for the view to be shown.
        if (isVisible())
            addPendingLines();
    });
}

void DebugView::appendLines(QStringList lines) {
    if (lines.isEmpty())
        return;
    const Stamp now{QDateTime::currentMSecsSinceEpoch(), m_sincePortOpened.elapsed()};
    for (const QString& line : lines)
        m_times.insert(m_times.size(), line.count(QLatin1Char('\n')) + 1, now);
    keepNewestLazily(m_times, maximumBlockCount());
    m_pending.append(std::move(lines));
    keepNewestLazily(m_pending, maximumBlockCount());
    if (!isVisible() || m_layoutTimer.isActive())
        return;
    // The rest of this read's lines come in the same turn of the event loop.
    const qint64 since =
        m_sinceLayout.isValid() ? m_sinceLayout.elapsed() : kLayoutInterval.count();
    m_layoutTimer.start(
        std::chrono::milliseconds(std::max<qint64>(0, kLayoutInterval.count() - since)));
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
    if (!m_pending.isEmpty())
        m_sinceLayout.start();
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

void DebugView::markPortOpened() {
    m_sincePortOpened.restart();
}

QStringList DebugView::timedLines() const {
    QStringList all = lines();
    // The times belong to the newest lines; older ones were there before any
    // line was added.
    const qsizetype untimed = std::max<qsizetype>(0, all.size() - m_times.size());
    const qsizetype skippedTimes = std::max<qsizetype>(0, m_times.size() - all.size());
    for (qsizetype line = untimed; line < all.size(); ++line) {
        const Stamp& stamp = m_times[line - untimed + skippedTimes];
        all[line] = QStringLiteral("%1  +%2 s  %3")
                        .arg(QDateTime::fromMSecsSinceEpoch(stamp.clock).toString(kClockFormat))
                        .arg(double(stamp.sinceOpened) / 1000.0, 0, 'f', 3)
                        .arg(all[line]);
    }
    return all;
}

QStringList DebugView::header() const {
    const QDateTime now = QDateTime::currentDateTime();
    const QString port = m_describePort ? m_describePort() : QString();
    return {QStringLiteral("KT-9 Configuration %1 debug log").arg(QLatin1String(kt9::kVersion)),
            QStringLiteral("Saved %1 %2 UTC%3 (%4)")
                .arg(now.toString(QStringLiteral("yyyy-MM-dd")), now.toString(kClockFormat),
                     utcOffset(now), now.timeZoneAbbreviation()),
            QStringLiteral("Port: %1").arg(port.isEmpty() ? QStringLiteral("no port open") : port),
            QStringLiteral("Each line: clock time, time since the port was opened, then \"> \" "
                           "sent to the router, \"< \" received from it, or a note"),
            QString()};
}

bool DebugView::saveLog(const QString& path) {
    const QByteArray text =
        ((header() + timedLines()).join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        // Said where the user is looking: the view is shown to be saved.
        appendLines({QStringLiteral("Log not saved to %1: %2").arg(path, file.errorString())});
        emit logSaveFailed(path, file.errorString());
        return false;
    }
    appendLines({QStringLiteral("Log saved to %1").arg(path)});
    emit logSaved(path);
    return true;
}

void DebugView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    menu->setObjectName(QStringLiteral("mnuDebugLog"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    menu->addAction(m_saveLog);
    menu->popup(event->globalPos());
}

void DebugView::chooseLogFile() {
    auto* dialog = new QFileDialog(this, tr("Save log"), QString(), tr("Log files (*.log *.txt)"));
    dialog->setObjectName(QStringLiteral("dlgLogFile"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("log"));
    dialog->selectFile(QStringLiteral("kt9config.log"));
    connect(dialog, &QFileDialog::fileSelected, this, &DebugView::saveLog, Qt::QueuedConnection);
    dialog->open();
}
