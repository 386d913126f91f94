#pragma once

#include <QPlainTextEdit>
#include <QStringList>

// The debug log: a plain-text view that keeps its newest lines only (its
// maximum block count). Laying out a line costs far more than making it, and
// the view spends most of its life hidden, so lines added while it cannot be
// seen wait in a list bounded the same way and go into the document in one
// edit when it is shown. What it holds, seen or not, is always what adding
// each line on its own, in order, gives.
class DebugView : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit DebugView(QWidget* parent = nullptr);

    // Adds the lines after the newest, dropping the oldest beyond the bound.
    void appendLines(QStringList lines);
    // Every line the log holds, oldest first, including those not yet laid out.
    [[nodiscard]] QStringList lines() const;
    [[nodiscard]] qsizetype pendingLineCount() const { return m_pending.size(); }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void addToDocument(QStringList lines);

    QStringList m_pending;
};
