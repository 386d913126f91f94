#include "PortControl.h"

#include <QSerialPort>
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

namespace kt9 {

bool hasHungUp(QSerialPort& port) {
    const int descriptor = port.handle();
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

// TIOCOUTQ counts the bytes in the tty's and the driver's buffers; a
// pseudo-terminal hands its output on at once and always reports 0.
qint64 outputInDriver(QSerialPort& port) {
    int queued = 0;
    if (port.handle() < 0 || ::ioctl(port.handle(), TIOCOUTQ, &queued) != 0) {
        return 0;
    }
    return queued;
}

// The driver holds nothing: what tcdrain() waits for is the UART's FIFO or
// the USB adapter's buffer, a few characters' time. A pseudo-terminal
// returns at once; a vanished device fails at once.
void drainAdapter(QSerialPort& port) {
    const int descriptor = port.handle();
    if (descriptor < 0) {
        return;
    }
    while (::tcdrain(descriptor) != 0 && errno == EINTR) {
    }
}

} // namespace kt9
