/*
 * Empties a closed port in two stages: the queue drains into the driver, then a short timer polls
 * the driver until nothing is left there. Signals and timers drive this from the event loop; only
 * finishWithin() blocks. Drained, failed, hung up or out of time, each ending goes through
 * finish(), which takes effect once and schedules the object's deletion.
 */
#include "ClosingPort.h"

#include "OutputQueue.h"
#include "PortControl.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QTimer>

namespace kt9 {

ClosingPort::ClosingPort(QSerialPort* port, OutputQueue* output, const QString& device,
                         const QByteArray& deviceKey, QObject* parent)
    : QObject(parent), m_port(port), m_output(output), m_device(device), m_deviceKey(deviceKey),
      m_bound(new QTimer(this)), m_drainCheck(new QTimer(this)) {
    m_port->setParent(this);
    m_output->setParent(this);
    connect(m_output, &OutputQueue::progressed, this, [this](qint64 pending) {
        if (pending == 0) {
            watchDriver();
        }
    });
    connect(m_output, &OutputQueue::failed, this, &ClosingPort::finish);
    connect(m_port, &QSerialPort::readyRead, this, [this] { m_port->readAll(); });
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError) {
            return;
        }
        // An error on a port that is still open and connected is cleared, and the drain goes on.
        if (m_port->isOpen() && !hasHungUp(*m_port)) {
            m_port->clearError();
            return;
        }
        finish();
    });
    m_drainCheck->setInterval(kDrainCheck);
    connect(m_drainCheck, &QTimer::timeout, this, &ClosingPort::watchDriver);
    m_bound->setSingleShot(true);
    connect(m_bound, &QTimer::timeout, this, &ClosingPort::finish);
    m_bound->start(kSendBound);
    // An already empty queue may never report progress, so the driver is checked here. finish()
    // can thus run inside the constructor.
    if (m_output->pending() == 0) {
        watchDriver();
    }
}

QByteArray ClosingPort::deviceKey() const {
    return m_finished ? QByteArray() : m_deviceKey;
}

// The queue is empty: the port is released once the driver has sent what
// it holds. Looked at on a short timer, so the event loop never waits.
void ClosingPort::watchDriver() {
    if (m_finished) {
        return;
    }
    if (outputInDriver(*m_port) == 0) {
        finish();
    } else if (!m_drainCheck->isActive()) {
        m_drainCheck->start();
    }
}

void ClosingPort::finishWithin(std::chrono::milliseconds bound) {
    if (!m_finished) {
        // Started before sendAll() so both waits share one bound: of 500 ms, a queue taking 300
        // leaves the driver 200.
        const QDeadlineTimer deadline(bound);
        if (m_output->sendAll(bound)) {
            (void)waitForDriverOutput(*m_port, deadline);
        }
    }
    finish();
}

void ClosingPort::finish() {
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_bound->stop();
    m_drainCheck->stop();
    // Counted before the discards below: 300 bytes queued and 40 in the driver report 340.
    const qint64 inDriver = m_port->isOpen() ? outputInDriver(*m_port) : 0;
    const qint64 dropped = m_output->pending() + inDriver;
    m_output->discard();
    discardDriverOutput(*m_port);
    releasePort(*m_port);
    if (dropped > 0) {
        emit outputDropped(m_device, dropped);
    }
    deleteLater();
}

} // namespace kt9
