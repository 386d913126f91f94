#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>

class QAction;

// The debug log: a plain-text view that keeps its newest lines only (its
// maximum block count). Laying out and painting a line costs far more than
// making it, and an edit of the document costs about a millisecond whatever
// it adds: lines wait in a list bounded the same way and go into the
// document in one edit, at once after a quiet spell, then at most one edit
// per kLayoutInterval while they keep coming (a stream of replies at line
// rate would otherwise lay it out after every read), and not at all while
// the view is hidden, only when it is shown. What it holds, seen or not, is
// always what adding each line on its own, in order, gives.
//
// Each line keeps the clock time it was added and its time since the port
// was last opened (or since the view was made, before any port), so that a
// log saved for a support request shows what happened when and lines up with
// anything else the support person has. The times go into the file only,
// after a header naming the program, the moment and the port: the view reads
// as before.
class DebugView : public QPlainTextEdit {
    Q_OBJECT
  public:
    // A stream scrolls by faster than it can be read: one edit a second
    // shows where it is, and the log holds every line to read afterwards.
    static constexpr std::chrono::milliseconds kLayoutInterval{1000};

    explicit DebugView(QWidget* parent = nullptr);

    // Adds the lines after the newest, dropping the oldest beyond the bound.
    void appendLines(QStringList lines);
    // Every line the log holds, oldest first, including those not yet laid out.
    [[nodiscard]] QStringList lines() const;
    [[nodiscard]] qsizetype pendingLineCount() const { return m_pending.size(); }

    // Lines added from now on carry their time since this call.
    void markPortOpened();
    // What the header says of the port as the log is saved, in English
    // ("ttyUSB0 (/dev/ttyUSB0) at 9600 baud"); none: "no port open".
    void setPortDescription(std::function<QString()> describe) {
        m_describePort = std::move(describe);
    }
    // The saved log's first lines: the program and its version, the date and
    // clock time with its zone, the port and its speed, what a line holds.
    [[nodiscard]] QStringList header() const;
    // lines(), each with its clock time and its time since the port was
    // opened in front ("14:02:11.123  +12.345 s  line"); a line the view held
    // before any was added (its first caption) has none.
    [[nodiscard]] QStringList timedLines() const;
    // Writes header() and timedLines() to the file, whole or not at all.
    // Only on the user's word: the window writes no file of its own accord.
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
    // Since the last edit of the document; invalid before the first.
    QElapsedTimer m_sinceLayout;
    struct Stamp {
        qint64 clock = 0;       // ms since the epoch
        qint64 sinceOpened = 0; // ms since m_sincePortOpened started
    };
    // One per line, newest last, bounded as the lines are.
    QList<Stamp> m_times;
    QElapsedTimer m_sincePortOpened;
    std::function<QString()> m_describePort;
    QAction* m_saveLog;
};
