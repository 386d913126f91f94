#include "PortControl.h"

#include <QSerialPort>
#include <cerrno>
#include <poll.h>
#include <termios.h>

namespace kt9 {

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
    setModemLines(port, false);
    port.close();
    port.clearError();
}

bool hasHungUp(int descriptor) {
    if (descriptor < 0) {
        return true;
    }
    pollfd state{descriptor, 0, 0};
    if (::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        return true;
    }
    termios settings{};
    return ::tcgetattr(descriptor, &settings) != 0 && (errno == EIO || errno == EBADF);
}

} // namespace kt9
