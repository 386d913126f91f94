#pragma once

#include "PortProblem.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

class QSerialPort;

namespace kt9 {

class ClosingPort;
class OutputQueue;
class ReadPause;

// The one class that touches QSerialPort, below RouterLink (the programs'
// one door to the port, and the only user of this class). Its rules:
// - open() reports failure, with a reason in words, and leaves the link
//   closed. It refuses a device that another process (or another link)
//   holds, whatever name opens it (DeviceClaim: on Linux the canonical path
//   and a lock, on Windows the COM port's one owner);
// - nothing waits on the device: write() queues the bytes, hands the driver
//   what it takes at once and returns; the rest goes out in order from the
//   event loop. A write on a closed link does nothing. Output that makes no
//   progress for a while is reported once per stall (outputStalled);
// - readAll() fails (nullopt) on a closed link;
// - close() returns at once and the link counts as closed from then on: no
//   more dataAvailable, and nothing written afterwards reaches the device.
//   Output queued before it still goes out for a bounded time in the
//   background, and the driver sends it down the line; only then is the
//   input discarded, DTR and RTS drop and the device is released. Output
//   the device never took is dropped, also from the driver, so that the
//   release never waits for a wedged adapter, and reported (closeFailed);
// - a write that does not fit the output queue (a device that stopped
//   taking output) is dropped whole and reported (outputDropped);
// - dataAvailable is never emitted from inside write() or close(): it is
//   delivered from the event loop, so the receive handler never nests in a
//   handler that writes;
// - when the open device vanishes (hangs up) the link releases it at once
//   and emits deviceLost once, unless another port has been opened since;
//   a read that merely finds nothing is no loss;
// - destroying the link sends what is pending, within a bound, and releases
//   every device it still holds.
// Line settings are 8N1 without flow control; DTR and RTS are asserted while
// the port is open.
class SerialLink : public QObject {
    Q_OBJECT
  public:
    // How long the link keeps sending at exit before giving up on a device.
    static constexpr std::chrono::milliseconds kExitSendBound{2000};
    // How long a reopened device's earlier output may still take, blocking.
    static constexpr std::chrono::milliseconds kReopenSendBound{100};

    explicit SerialLink(QObject* parent = nullptr);
    ~SerialLink() override;

    // `device` is the path byte for byte as the system names it.
    [[nodiscard]] bool open(const QByteArray& device);
    [[nodiscard]] bool open(const QString& device);
    void close();
    [[nodiscard]] bool isActive() const;
    [[nodiscard]] QString deviceName() const;
    // Description of the last failure, naming the port.
    [[nodiscard]] QString errorString() const;
    // Why the last open() or close() failed, and that reason in words
    // without the port's name ("no such device", "in use by kt9sim (pid 42)").
    [[nodiscard]] PortProblem problem() const { return m_problem; }
    [[nodiscard]] QString reason() const { return m_reason; }

    // Takes effect at once on an open port, else at the next open. False
    // when the open port refused the speed (reason() says why); the port
    // keeps the speed it had.
    [[nodiscard]] bool setBaudRate(qint32 baud);
    [[nodiscard]] qint32 baudRate() const;

    // After each dataAvailable the link reads nothing more for this long,
    // so that bytes trickling in are announced together; zero (the default)
    // announces them as they come.
    void setReadPause(std::chrono::milliseconds pause);
    [[nodiscard]] std::chrono::milliseconds readPause() const;

    void write(const QByteArray& bytes);
    [[nodiscard]] std::optional<QByteArray> readAll();
    // Reads what waits in the driver now, cutting a read pause short, and
    // announces it (dataAvailable) before returning: for a caller about to
    // change the speed, so that bytes heard at the old speed are taken first.
    void takeWaitingInput();
    // takeWaitingInput() from the owner's once-a-second tick, for an owner
    // that ticks for as long as the port is open: a port that needs looking
    // at while idle (Windows, see keepReading) leaves it to these calls
    // rather than wake the program on a timer of its own.
    void takeWaitingInputOnTick();

    // What destroying the link does: sends what is pending, lets the driver
    // send it down the line, drops the lines and releases every device the
    // link holds, blocking for at most kExitSendBound. For a program that
    // ends without destroying the link (a Windows session end).
    void shutDown();

    // Output written and not yet taken by the driver.
    [[nodiscard]] qint64 pendingOutput() const;
    // Blocks until the driver has taken all pending output or `bound`
    // passes; for programs without a window to keep responsive.
    [[nodiscard]] bool flushPendingOutput(std::chrono::milliseconds bound);

  signals:
    void dataAvailable();
    void deviceLost();
    // The device has taken none of the pending output for a while.
    void outputStalled(qint64 pendingBytes);
    // A write of `bytes` was dropped: the device is not taking output and
    // the queue has no room for it.
    void outputDropped(qint64 bytes);
    // The port failed to send output while the device is still there.
    void writeFailed(const QString& reason);
    // A port being closed could not hand over its pending output in time.
    void closeFailed(const QString& device, const QString& reason);

  private:
    [[nodiscard]] bool openDevice(const QByteArray& device);
    [[nodiscard]] bool fail(PortProblem problem, const QString& reason);
    void attachPort();
    void endClosingPorts(const QByteArray& deviceKey);
    void releaseLostDevice();
    void reportDroppedOutput(const QString& device, qint64 bytes);

    QSerialPort* m_port = nullptr;
    QMetaObject::Connection m_announcement;
    OutputQueue* m_output = nullptr;
    ReadPause* m_readPause;
    // Bumped on every open and close: announcements queued for an earlier
    // port are dropped.
    quint64 m_generation = 0;
    qint32 m_baudRate = 9600;
    // Names the open device whatever name opened it.
    QByteArray m_deviceKey;
    // The device given to the last open(), as given.
    QString m_deviceName;
    QString m_errorString;
    PortProblem m_problem = PortProblem::None;
    QString m_reason;
};

} // namespace kt9
