#pragma once

class QSerialPort;
class QSocketNotifier;

namespace kt9 {

// Makes sure readyRead comes for every byte that arrives on the open `port`.
// Linux: QSerialPort's own read notifier does. Windows: Qt waits for a comm
// event before it reads, and some drivers (Wine's, for a COM port mapped to
// a pseudo-terminal) never report one; a fallback asks the driver whether
// input waits and starts a read only then, often for a moment after traffic
// and once a second when idle (or on the owner's tick, see
// takeWaitingInputOnTick), and stops with the port.
void keepReading(QSerialPort& port);

// Takes into the port's buffer what the driver holds now, without waiting,
// so that it is announced before the caller changes the port's speed.
// Linux: a zero-time poll of the descriptor. Windows: Qt's waits need the
// overlapped machinery that Wine does not drive for a pseudo-terminal, and
// crash there; a read is started when input waits, and what it brings comes
// later.
void takeWaitingInput(QSerialPort& port);

// takeWaitingInput from an owner that does it once a second for as long as
// the port is open (the window's tick). Windows: the fallback's idle look is
// then this call, so an idle open port wakes the program on the tick alone,
// not on a second timer of its own; it looks on its own again when the
// ticks stop.
void takeWaitingInputOnTick(QSerialPort& port);

// The switch that lets QSerialPort read, to hold reads back for a moment;
// nullptr where the port has none (a port that is not open, or Windows,
// whose reads are overlapped requests with no switch to turn off).
[[nodiscard]] QSocketNotifier* readSwitchOf(QSerialPort& port);

} // namespace kt9
