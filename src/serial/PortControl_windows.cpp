#include "PortControl.h"

#include <QSerialPort>
#include <windows.h>

namespace kt9 {

// Qt reports a removed device (ERROR_DEVICE_REMOVED, ERROR_OPERATION_ABORTED,
// a handle gone bad) as a resource error; a port whose state can no longer
// be read is gone too.
bool hasHungUp(QSerialPort& port) {
    if (port.error() == QSerialPort::ResourceError) {
        return true;
    }
    const HANDLE handle = port.handle();
    if (handle == INVALID_HANDLE_VALUE) {
        return true;
    }
    DWORD errors = 0;
    COMSTAT status{};
    return ::ClearCommError(handle, &errors, &status) == 0;
}

// What the driver holds; bytes still in QSerialPort's own buffer count as
// the output queue's.
qint64 outputInDriver(QSerialPort& port) {
    DWORD errors = 0;
    COMSTAT status{};
    if (port.handle() == INVALID_HANDLE_VALUE ||
        !::ClearCommError(port.handle(), &errors, &status)) {
        return 0;
    }
    return status.cbOutQue;
}

// Windows has no call that waits for the UART's FIFO: FlushFileBuffers
// returns once the driver has handed its bytes to the hardware, which
// outputInDriver() already says.
void drainAdapter(QSerialPort& port) {
    Q_UNUSED(port);
}

} // namespace kt9
