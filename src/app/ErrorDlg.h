#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// A small modal dialog that shows one line of error text, and on a second
// line why it happened, centred on the main window every time it is
// activated. It closes only through OK.
class TfmError : public QDialog {
    Q_OBJECT
  public:
    // mainWindow is the window the dialog belongs to and centres on.
    explicit TfmError(QWidget* mainWindow);

    QLabel* Label1;
    QLabel* lblReason;
    QPushButton* btnOk;

  public slots:
    // Shows the text (and the reason, when there is one) and waits until the
    // user closes the dialog; the main window's timer keeps running meanwhile.
    void ShowError(const QString& text, const QString& reason = {});
    void FormActivate();
    // Escape and the window manager's close end the dialog as OK does: OK is
    // its only choice.
    void reject() override;

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void showReason(const QString& reason);

    QWidget* m_mainWindow;
};
