#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>
#include <chrono>

class QAction;

// The debug log: a plain-text view that keeps its newest lines only (its
// maximum block count). Laying out and painting a line costs far more than
// making it: lines wait in a list bounded the same way and go into the
// document in one edit, at most kLayoutInterval apart while the view is
// shown (a stream of replies at line rate would otherwise repaint it after
// every read) and not at all while it is hidden, only when it is shown. What
// it holds, seen or not, is always what adding each line on its own, in
// order, gives.
//
// Each line keeps the time it was added, since the port was last opened (or
// since the view was made, before any port), so that a log saved for a
// support request shows what happened when. The times go into the file only:
// the view reads as before.
class DebugView : public QPlainTextEdit {
    Q_OBJECT
  public:
    // Ten edits a second keep up with a stream as far as the eye can; each
    // lays out and paints the lines in sight, at most twenty or so.
    static constexpr std::chrono::milliseconds kLayoutInterval{100};

    explicit DebugView(QWidget* parent = nullptr);

    // Adds the lines after the newest, dropping the oldest beyond the bound.
    void appendLines(QStringList lines);
    // Every line the log holds, oldest first, including those not yet laid out.
    [[nodiscard]] QStringList lines() const;
    [[nodiscard]] qsizetype pendingLineCount() const { return m_pending.size(); }

    // Lines added from now on carry their time since this call.
    void markPortOpened();
    // lines(), each with its time in front ("+12.345 s  line"); a line the
    // view held before any was added (its first caption) has none.
    [[nodiscard]] QStringList timedLines() const;
    // Writes timedLines() to the file, whole or not at all. Only on the
    // user's word: the window writes no file of its own accord.
    bool saveLog(const QString& path);
    // "Save log…", Ctrl+Shift+L while the view is shown; in its context menu.
    [[nodiscard]] QAction* saveLogAction() const { return m_saveLog; }

  signals:
    void logSaved(const QString& path);
    void logSaveFailed(const QString& path, const QString& reason);

  protected:
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void addPendingLines();
    void addToDocument(QStringList lines);
    void chooseLogFile();

    QStringList m_pending;
    QTimer m_layoutTimer;
    // Milliseconds since m_sincePortOpened started, one per line, newest
    // last, bounded as the lines are.
    QList<qint64> m_times;
    QElapsedTimer m_sincePortOpened;
    QAction* m_saveLog;
};
