#pragma once

class QSerialPort;

namespace kt9 {

// Asserts or drops DTR and RTS. Pseudo-terminals have no modem lines; a
// failure to set them is not worth reporting and must not stay as the
// port's current error.
void setModemLines(QSerialPort& port, bool asserted);

// The end of every orderly close: unread input is discarded, DTR and RTS
// drop (a device may see that as the host leaving) and the device and its
// lock are released.
void releasePort(QSerialPort& port);

// Whether the device behind `descriptor` hung up (USB adapter unplugged,
// pty master closed). A failed read alone does not say so: a read that
// finds nothing waiting fails too.
[[nodiscard]] bool hasHungUp(int descriptor);

} // namespace kt9
