// The yardstick for kt9config's start-up: a plain Qt window with the same
// kinds of controls (25 check boxes, a list, a combo box, a plain-text edit
// and a one-second timer that does nothing) and nothing behind them.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

class BareWindow : public QMainWindow {
  public:
    static constexpr int kCheckBoxes = 25;

    BareWindow() {
        auto* client = new QWidget(this);
        auto* layout = new QHBoxLayout(client);
        list = new QListWidget(client);
        layout->addWidget(list);
        auto* controls = new QVBoxLayout;
        auto* combo = new QComboBox(client);
        combo->addItems({QStringLiteral("9600"), QStringLiteral("57600")});
        controls->addWidget(combo);
        auto* boxes = new QGridLayout;
        for (int box = 0; box < kCheckBoxes; ++box)
            boxes->addWidget(new QCheckBox(QStringLiteral("Option %1").arg(box + 1), client),
                             box / 5, box % 5);
        controls->addLayout(boxes);
        controls->addWidget(new QPlainTextEdit(QStringLiteral("Text"), client));
        layout->addLayout(controls);
        setCentralWidget(client);
        // The idle benchmark finds the window by it.
        setWindowTitle(QStringLiteral("Bare Qt window"));
        auto* timer = new QTimer(this);
        timer->setInterval(1000);
        timer->start();
    }

    QListWidget* list = nullptr;
};
