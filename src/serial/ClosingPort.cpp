#include "ClosingPort.h"

#include "OutputQueue.h"
#include "PortControl.h"

#include <QSerialPort>
#include <QTimer>

namespace kt9 {

ClosingPort::ClosingPort(QSerialPort* port, OutputQueue* output, const QString& device,
                         QObject* parent)
    : QObject(parent), m_port(port), m_output(output), m_device(device), m_bound(new QTimer(this)) {
    m_port->setParent(this);
    m_output->setParent(this);
    connect(m_output, &OutputQueue::progressed, this, [this](qint64 pending) {
        if (pending == 0) {
            finish();
        }
    });
    connect(m_output, &OutputQueue::failed, this, &ClosingPort::finish);
    connect(m_port, &QSerialPort::readyRead, this, [this] { m_port->readAll(); });
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError) {
            return;
        }
        if (m_port->isOpen() && !hasHungUp(m_port->handle())) {
            m_port->clearError();
            return;
        }
        finish();
    });
    m_bound->setSingleShot(true);
    connect(m_bound, &QTimer::timeout, this, &ClosingPort::finish);
    m_bound->start(kSendBound);
}

int ClosingPort::descriptor() const {
    return m_finished ? -1 : m_port->handle();
}

void ClosingPort::finishWithin(std::chrono::milliseconds bound) {
    if (!m_finished) {
        (void)m_output->sendAll(bound);
    }
    finish();
}

void ClosingPort::finish() {
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_bound->stop();
    const qint64 dropped = m_output->pending();
    m_output->discard();
    releasePort(*m_port);
    if (dropped > 0) {
        emit outputDropped(m_device, dropped);
    }
    deleteLater();
}

} // namespace kt9
