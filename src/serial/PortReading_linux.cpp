#include "PortReading.h"

#include <QSerialPort>
#include <QSocketNotifier>

namespace kt9 {

void keepReading(QSerialPort&) {}

void takeWaitingInput(QSerialPort& port) {
    // What it reads is announced through readyRead, as the event loop would.
    // Finding nothing is no error.
    if (!port.waitForReadyRead(0))
        port.clearError();
}

void takeWaitingInputOnTick(QSerialPort& port) {
    takeWaitingInput(port);
}

// QSerialPort reads through a read notifier it owns as a child; it switches
// it back on whenever its buffer is read.
QSocketNotifier* readSwitchOf(QSerialPort& port) {
    for (QSocketNotifier* notifier :
         port.findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly)) {
        if (notifier->type() == QSocketNotifier::Read && notifier->isEnabled())
            return notifier;
    }
    return nullptr;
}

} // namespace kt9
