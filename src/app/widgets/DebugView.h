#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>
#include <chrono>

// The debug log: a plain-text view that keeps its newest lines only (its
// maximum block count). Laying out and painting a line costs far more than
// making it: lines wait in a list bounded the same way and go into the
// document in one edit, at most kLayoutInterval apart while the view is
// shown (a stream of replies at line rate would otherwise repaint it after
// every read) and not at all while it is hidden, only when it is shown. What
// it holds, seen or not, is always what adding each line on its own, in
// order, gives.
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

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void addPendingLines();
    void addToDocument(QStringList lines);

    QStringList m_pending;
    QTimer m_layoutTimer;
};
