// The bare window linked with Qt Serial Port, listing the ports before it
// shows: what any Qt serial tool pays to show itself with its port list.
#include "BareWindow.h"

#include <QApplication>
#include <QSerialPortInfo>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    BareWindow window;
    window.list->addItem(QStringLiteral("Disable"));
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts())
        window.list->addItem(port.portName());
    window.show();
    return QApplication::exec();
}
