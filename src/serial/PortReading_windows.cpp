#include "PortReading.h"

#include <QSerialPort>
#include <QTimer>
#include <chrono>

namespace kt9 {

namespace {

// Well under the time a reply takes to arrive, and far apart enough to cost
// nothing while the port is idle.
constexpr std::chrono::milliseconds kReadInterval{20};
constexpr char kReaderName[] = "kt9ReadTimer";

} // namespace

// QSerialPort starts an overlapped ReadFile only after WaitCommEvent reports
// a received byte, or when its buffer is read or resized. Setting the read
// buffer to the size it has is the public way to start a read without taking
// anything from the buffer; the read completes at once (Qt sets the port's
// read timeouts so) and what it brought is announced by readyRead as usual.
// A read already running makes this do nothing.
void keepReading(QSerialPort& port) {
    if (port.findChild<QTimer*>(QLatin1String(kReaderName), Qt::FindDirectChildrenOnly)) {
        return;
    }
    auto* timer = new QTimer(&port);
    timer->setObjectName(QLatin1String(kReaderName));
    timer->setInterval(kReadInterval);
    QObject::connect(timer, &QTimer::timeout, &port, [&port] {
        if (port.isOpen()) {
            port.setReadBufferSize(port.readBufferSize());
        }
    });
    timer->start();
}

void takeWaitingInput(QSerialPort& port) {
    port.setReadBufferSize(port.readBufferSize());
}

QSocketNotifier* readSwitchOf(QSerialPort&) {
    return nullptr;
}

} // namespace kt9
