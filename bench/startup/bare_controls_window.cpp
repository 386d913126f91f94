// The bare window with every kind of control kt9config shows, and nothing
// behind them: group boxes, captions, radio buttons, an editable combo box,
// push buttons with the style's glyphs and a status bar with a second field,
// beside the bare window's list, check boxes and text. What Qt itself costs
// for those kinds, the yardstick for kt9config's memory. Like kt9config, it
// hands the heap's free pages back once started, so that the two differ by
// what kt9config holds, not by what it returned.
#include "BareWindow.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <chrono>
#include <malloc.h>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    BareWindow window;
    window.list->addItem(QStringLiteral("Disable"));

    auto* group = new QGroupBox(QStringLiteral("Group"), window.centralWidget());
    auto* rows = new QVBoxLayout(group);
    rows->addWidget(new QLabel(QStringLiteral("Caption"), group));
    auto* editable = new QComboBox(group);
    editable->setEditable(true);
    editable->addItems({QStringLiteral("9600"), QStringLiteral("57600")});
    rows->addWidget(editable);
    rows->addWidget(new QRadioButton(QStringLiteral("One"), group));
    rows->addWidget(new QRadioButton(QStringLiteral("Two"), group));
    for (const QStyle::StandardPixmap glyph :
         {QStyle::SP_DialogOkButton, QStyle::SP_DialogCloseButton}) {
        auto* button = new QPushButton(QStringLiteral("Button"), group);
        button->setIcon(button->style()->standardIcon(glyph, nullptr, button));
        rows->addWidget(button);
    }
    window.centralWidget()->layout()->addWidget(group);

    window.statusBar()->addWidget(new QLabel(QStringLiteral("Status")), 1);
    window.statusBar()->addPermanentWidget(new QLabel(QStringLiteral("State")));
    window.show();
    QTimer::singleShot(std::chrono::seconds{2}, [] { ::malloc_trim(0); });
    return QApplication::exec();
}
