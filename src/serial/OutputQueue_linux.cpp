/*
 * Drains m_pending into the port's descriptor with non-blocking writes. When the driver is full,
 * writeOnce() returns with the rest still queued, and the notifier calls it again once the
 * descriptor is writable; sendAll() waits with poll() instead.
 */
#include "OutputQueue.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace kt9 {

qint64 OutputQueue::pending() const {
    return m_pending.size();
}

void OutputQueue::watchDevice() {
    const int descriptor = m_port.handle();
    // Writes must never wait on the device.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0) {
        ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
    }
    m_writable = new QSocketNotifier(descriptor, QSocketNotifier::Write, this);
    // A notifier starts enabled, and an idle device is writable: with nothing queued it would fire
    // over and over.
    m_writable->setEnabled(false);
    connect(m_writable, &QSocketNotifier::activated, this, [this] {
        writeOnce();
        updateWatch();
    });
}

void OutputQueue::setWatching(bool watching) {
    m_writable->setEnabled(watching);
}

void OutputQueue::writeOnce() {
    while (!m_pending.isEmpty() && !m_failed) {
        const ssize_t written = ::write(m_port.handle(), m_pending.constData(), m_pending.size());
        // The driver may take only part: of 100 bytes it takes 60, progressed(40) goes out, and
        // the loop offers the other 40.
        if (written > 0) {
            m_pending.remove(0, written);
            noteProgress();
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            fail(QString::fromLocal8Bit(std::strerror(errno)));
        }
        return;
    }
}

bool OutputQueue::waitUntilWritable(const QDeadlineTimer& deadline) {
    pollfd writable{m_port.handle(), POLLOUT, 0};
    int polled = 0;
    do {
        // The time left is worked out anew each round, so interrupting signals cannot stretch the
        // wait.
        polled = ::poll(&writable, 1, static_cast<int>(qMax<qint64>(0, deadline.remainingTime())));
    } while (polled < 0 && errno == EINTR && !deadline.hasExpired());
    if (polled <= 0) {
        return false;
    }
    if (writable.revents & (POLLERR | POLLHUP | POLLNVAL)) {
        writeOnce(); // reports the error through failed()
        return false;
    }
    return true;
}

} // namespace kt9
