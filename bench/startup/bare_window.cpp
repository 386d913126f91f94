// A bare Qt window: what any Qt Widgets program pays to show itself.
#include "BareWindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    BareWindow window;
    window.list->addItem(QStringLiteral("Disable"));
    window.show();
    return QApplication::exec();
}
