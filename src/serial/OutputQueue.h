#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>

class QDeadlineTimer;
class QSerialPort;
class QSocketNotifier;
class QTimer;

namespace kt9 {

// Output waiting for a serial device, written without ever blocking: what
// the driver does not take now goes out when the device can take more,
// driven by the event loop. Bytes leave in the order queued. How bytes are
// handed over is the system's: Linux writes to the port's descriptor when it
// is writable; Windows hands them to QSerialPort's own overlapped writes.
class OutputQueue : public QObject {
    Q_OBJECT
  public:
    // A device that takes nothing must not grow memory; a whole
    // configuration exchange is a few dozen bytes.
    static constexpr qint64 kCapacity = 64 * 1024;
    // How long pending output may make no progress before it counts as
    // stalled.
    static constexpr std::chrono::milliseconds kStallTime{2000};

    // `port` is open, stays owned by the caller and must outlive the queue.
    explicit OutputQueue(QSerialPort& port, QObject* parent = nullptr);

    // Queues `bytes` and hands the driver what it takes at once. False when
    // they would overflow the queue; nothing of them is queued then.
    [[nodiscard]] bool enqueue(const QByteArray& bytes);
    // Output queued that the driver has not taken yet.
    [[nodiscard]] qint64 pending() const;
    // Hands the driver what it takes now, without waiting.
    void sendAvailable();
    // Waits, blocking, until everything is sent or `bound` passes.
    [[nodiscard]] bool sendAll(std::chrono::milliseconds bound);
    // Drops what is pending and stops watching the device.
    void discard();

  signals:
    // Some output went out; `pending` is what is left.
    void progressed(qint64 pending);
    void stalled(qint64 pending);
    // The driver refused output; `reason` is the system's words.
    void failed(const QString& reason);

  private:
    // One file per system: the start of watching the device, one round of
    // handing output over, waiting (blocking) until the device can take
    // more, and switching the watch on or off.
    void watchDevice();
    void writeOnce();
    [[nodiscard]] bool waitUntilWritable(const QDeadlineTimer& deadline);
    void setWatching(bool watching);

    void updateWatch();
    void noteProgress();
    void fail(const QString& reason);

    QSerialPort& m_port;
    QByteArray m_pending;
    QSocketNotifier* m_writable = nullptr; // Linux: the descriptor's write readiness
    QTimer* m_stallTimer;
    bool m_failed = false;
};

} // namespace kt9
