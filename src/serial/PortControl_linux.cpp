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

} // namespace kt9
