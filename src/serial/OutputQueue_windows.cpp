#include "OutputQueue.h"

#include <QDeadlineTimer>
#include <QSerialPort>

namespace kt9 {

// QSerialPort writes with overlapped I/O and never blocks: bytes wait in
// m_pending only until it has finished its current write, so that they
// still count as ours (bounded, discardable) while the device is slow.
qint64 OutputQueue::pending() const {
    return m_pending.size() + m_port.bytesToWrite();
}

void OutputQueue::watchDevice() {
    connect(&m_port, &QSerialPort::bytesWritten, this, [this] {
        writeOnce();
        noteProgress();
        updateWatch();
    });
    connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if ((error == QSerialPort::WriteError || error == QSerialPort::ResourceError) &&
            !m_failed) {
            fail(m_port.errorString());
        }
    });
}

void OutputQueue::setWatching(bool) {}

void OutputQueue::writeOnce() {
    if (m_pending.isEmpty() || m_failed || m_port.bytesToWrite() > 0) {
        return;
    }
    const qint64 written = m_port.write(m_pending);
    if (written < 0) {
        fail(m_port.errorString());
        return;
    }
    m_pending.remove(0, written);
}

bool OutputQueue::waitUntilWritable(const QDeadlineTimer& deadline) {
    const int remaining = static_cast<int>(qMax<qint64>(0, deadline.remainingTime()));
    return remaining > 0 && m_port.waitForBytesWritten(remaining);
}

} // namespace kt9
