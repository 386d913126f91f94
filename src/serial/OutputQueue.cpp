/*
 * Queues output up to a fixed capacity and times stalls, leaving the writing to each system's
 * writeOnce(). Progress and errors come back through noteProgress() and fail(); updateWatch() then
 * stops the watch and timer once nothing is pending or a write has failed. A failure is final:
 * m_failed is never reset, so enqueue() refuses from then on.
 */
#include "OutputQueue.h"

#include <QDeadlineTimer>
#include <QTimer>

namespace kt9 {

OutputQueue::OutputQueue(QSerialPort& port, QObject* parent)
    : QObject(parent), m_port(port), m_stallTimer(new QTimer(this)) {
    m_stallTimer->setSingleShot(true);
    m_stallTimer->setInterval(kStallTime);
    // Once per stall: the timer restarts only when output moves again.
    connect(m_stallTimer, &QTimer::timeout, this, [this] {
        if (pending() > 0) {
            emit stalled(pending());
        }
    });
    watchDevice();
}

bool OutputQueue::enqueue(const QByteArray& bytes) {
    if (m_failed || pending() + bytes.size() > kCapacity) {
        return false;
    }
    // Taken before the append, so that adding to output already stuck does not itself restart the
    // timer and postpone stalled().
    const bool wasIdle = pending() == 0;
    m_pending.append(bytes);
    if (wasIdle) {
        m_stallTimer->start();
    }
    sendAvailable();
    return true;
}

void OutputQueue::sendAvailable() {
    writeOnce();
    updateWatch();
}

bool OutputQueue::sendAll(std::chrono::milliseconds bound) {
    const QDeadlineTimer deadline(bound);
    while (pending() > 0 && !m_failed) {
        // The write comes before the wait, so even a zero bound makes one attempt.
        writeOnce();
        if (pending() == 0 || m_failed || !waitUntilWritable(deadline)) {
            break;
        }
    }
    updateWatch();
    return pending() == 0;
}

void OutputQueue::discard() {
    m_pending.clear();
    updateWatch();
}

void OutputQueue::updateWatch() {
    const bool waiting = pending() > 0 && !m_failed;
    setWatching(waiting);
    if (!waiting) {
        m_stallTimer->stop();
    }
}

// Output moved: a stall is counted afresh from now.
void OutputQueue::noteProgress() {
    const qint64 left = pending();
    if (left > 0) {
        m_stallTimer->start();
    }
    emit progressed(left);
}

void OutputQueue::fail(const QString& reason) {
    m_failed = true;
    emit failed(reason);
}

} // namespace kt9
