#pragma once

#include <QByteArray>
#include <QObject>
#include <chrono>

class QSocketNotifier;
class QTimer;

namespace kt9 {

// Output waiting for a serial device, written without ever blocking: what
// the driver does not take now goes out when the descriptor becomes
// writable, driven by the event loop. Bytes leave in the order queued.
class OutputQueue : public QObject {
    Q_OBJECT
  public:
    // A device that takes nothing must not grow memory; a whole
    // configuration exchange is a few dozen bytes.
    static constexpr qint64 kCapacity = 64 * 1024;
    // How long pending output may make no progress before it counts as
    // stalled.
    static constexpr std::chrono::milliseconds kStallTime{2000};

    // `descriptor` stays owned by the caller and must outlive the queue.
    explicit OutputQueue(int descriptor, QObject* parent = nullptr);

    // Queues `bytes` and hands the driver what it takes at once. False when
    // they would overflow the queue; nothing of them is queued then.
    [[nodiscard]] bool enqueue(const QByteArray& bytes);
    [[nodiscard]] qint64 pending() const { return m_pending.size(); }
    // Hands the driver what it takes now, without waiting.
    void sendAvailable();
    // Waits, blocking, until everything is sent or `bound` passes.
    [[nodiscard]] bool sendAll(std::chrono::milliseconds bound);
    // Drops what is pending and stops watching the descriptor.
    void discard();

  signals:
    // Some output went out; `pending` is what is left.
    void progressed(qint64 pending);
    void stalled(qint64 pending);
    // The driver refused output with this system error.
    void failed(int errorNumber);

  private:
    void writeOnce();
    void updateWatch();

    int m_descriptor;
    QByteArray m_pending;
    QSocketNotifier* m_writable;
    QTimer* m_stallTimer;
    bool m_failed = false;
};

} // namespace kt9
