#include "OutputQueue.h"

#include <QDeadlineTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace kt9 {

OutputQueue::OutputQueue(int descriptor, QObject* parent)
    : QObject(parent), m_descriptor(descriptor),
      m_writable(new QSocketNotifier(descriptor, QSocketNotifier::Write, this)),
      m_stallTimer(new QTimer(this)) {
    // Writes must never wait on the device.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0) {
        ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
    }
    m_writable->setEnabled(false);
    connect(m_writable, &QSocketNotifier::activated, this, [this] {
        writeOnce();
        updateWatch();
    });
    m_stallTimer->setSingleShot(true);
    m_stallTimer->setInterval(kStallTime);
    // Once per stall: the timer restarts only when output moves again.
    connect(m_stallTimer, &QTimer::timeout, this, [this] {
        if (!m_pending.isEmpty()) {
            emit stalled(m_pending.size());
        }
    });
}

bool OutputQueue::enqueue(const QByteArray& bytes) {
    if (m_failed || m_pending.size() + bytes.size() > kCapacity) {
        return false;
    }
    const bool wasIdle = m_pending.isEmpty();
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
    while (!m_pending.isEmpty() && !m_failed) {
        writeOnce();
        if (m_pending.isEmpty() || m_failed) {
            break;
        }
        pollfd writable{m_descriptor, POLLOUT, 0};
        const int polled =
            ::poll(&writable, 1, static_cast<int>(qMax<qint64>(0, deadline.remainingTime())));
        if (polled == 0 || (polled < 0 && errno != EINTR)) {
            break;
        }
        if (writable.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            writeOnce(); // reports the error through failed()
            break;
        }
    }
    updateWatch();
    return m_pending.isEmpty();
}

void OutputQueue::discard() {
    m_pending.clear();
    updateWatch();
}

void OutputQueue::writeOnce() {
    while (!m_pending.isEmpty() && !m_failed) {
        const ssize_t written = ::write(m_descriptor, m_pending.constData(), m_pending.size());
        if (written > 0) {
            m_pending.remove(0, written);
            if (!m_pending.isEmpty()) {
                m_stallTimer->start();
            }
            emit progressed(m_pending.size());
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            m_failed = true;
            emit failed(errno);
        }
        return;
    }
}

void OutputQueue::updateWatch() {
    const bool waiting = !m_pending.isEmpty() && !m_failed;
    m_writable->setEnabled(waiting);
    if (!waiting) {
        m_stallTimer->stop();
    }
}

} // namespace kt9
