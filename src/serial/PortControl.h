#pragma once

#include <QtGlobal>

class QDeadlineTimer;
class QSerialPort;

namespace kt9 {

// Asserts or drops DTR and RTS. Pseudo-terminals have no modem lines; a
// failure to set them is not worth reporting and must not stay as the
// port's current error.
void setModemLines(QSerialPort& port, bool asserted);

// The end of every orderly close, once the output has left: unread input
// is discarded, DTR and RTS drop (a device may see that as the host
// leaving) and the device and its lock are released.
void releasePort(QSerialPort& port);

// Whether the device behind the open `port` hung up (USB adapter unplugged,
// pty master closed). A failed read alone does not say so: a read that
// finds nothing waiting fails too.
[[nodiscard]] bool hasHungUp(QSerialPort& port);

// Bytes the driver has taken and not yet sent down the line.
[[nodiscard]] qint64 outputInDriver(QSerialPort& port);

// Waits, blocking, until the driver has sent what it holds or `deadline`
// passes; true when it has. For exits and reopens, where a bound is set.
[[nodiscard]] bool waitForDriverOutput(QSerialPort& port, const QDeadlineTimer& deadline);

// Waits until the last bytes the driver passed on have left the adapter
// too. Called once the driver holds none: closing the port puts back the
// speed it had before it was opened, and a speed changed under bytes still
// in the adapter's transmit buffer garbles them.
void drainAdapter(QSerialPort& port);

// Drops what the driver still holds for the line, so that closing the port
// does not wait for a device that stopped taking it.
void discardDriverOutput(QSerialPort& port);

} // namespace kt9
