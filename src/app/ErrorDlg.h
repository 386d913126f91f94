#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// A small modal dialog that shows one line of error text, centred on the
// main window every time it is activated.
class TfmError : public QDialog {
    Q_OBJECT
public:
    // mainWindow is the window the dialog belongs to and centres on.
    explicit TfmError(QWidget* mainWindow);

    QLabel* Label1;
    QPushButton* btnOk;

public slots:
    // Shows the text and waits until the user closes the dialog; the main
    // window's timer keeps running meanwhile.
    void ShowError(const QString& text);
    void FormActivate();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* m_mainWindow;
};
