#include "PortControl.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <chrono>
#include <thread>

namespace kt9 {

namespace {
// A byte takes about 1 ms at 9600 baud: looking more often gains nothing.
constexpr std::chrono::milliseconds kDriverOutputPoll{1};
} // namespace

void setModemLines(QSerialPort& port, bool asserted) {
    // Each step may find the device gone, and the port closed under us.
    if (port.isOpen() && !port.setDataTerminalReady(asserted) && port.isOpen()) {
        port.clearError();
    }
    if (port.isOpen() && !port.setRequestToSend(asserted) && port.isOpen()) {
        port.clearError();
    }
}

void releasePort(QSerialPort& port) {
    if (!port.isOpen()) {
        return;
    }
    port.clear(QSerialPort::Input);
    if (outputInDriver(port) == 0) {
        drainAdapter(port);
    }
    setModemLines(port, false);
    port.close();
    port.clearError();
}

bool waitForDriverOutput(QSerialPort& port, const QDeadlineTimer& deadline) {
    while (port.isOpen() && outputInDriver(port) > 0) {
        if (deadline.hasExpired()) {
            return false;
        }
        std::this_thread::sleep_for(kDriverOutputPoll);
    }
    return true;
}

// Only when the driver says it holds some: on a pseudo-terminal, which
// always says none, a flush would also take back what the other side has
// yet to read.
void discardDriverOutput(QSerialPort& port) {
    if (port.isOpen() && outputInDriver(port) > 0 && !port.clear(QSerialPort::Output) &&
        port.isOpen()) {
        port.clearError();
    }
}

} // namespace kt9
