#include "SerialLink.h"

#include <QDeadlineTimer>
#include <QSerialPort>

#include <chrono>

namespace kt9 {

namespace {

using namespace std::chrono_literals;

// How long write() and close() wait for the driver to take pending output
// before giving up on it; at 4800 baud a full command takes well under this.
constexpr std::chrono::milliseconds kWriteTimeout = 5s;

// Hands all buffered output to the driver. QSerialPort only queues in
// write(); a close() right after would drop the bytes. Returns false when
// the driver did not take everything.
bool sendPendingOutput(QSerialPort& port) {
    const QDeadlineTimer deadline(kWriteTimeout);
    while (port.isOpen() && port.bytesToWrite() > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline.remainingTimeAsDuration());
        if (left <= 0ms) {
            return false;
        }
        // A false return may only mean that incoming data woke it up; loop
        // unless the write itself failed.
        if (!port.waitForBytesWritten(static_cast<int>(left.count())) &&
            port.error() == QSerialPort::WriteError) {
            return false;
        }
    }
    return port.isOpen();
}

// Errors that mean the device is gone. When a tty hangs up (USB serial
// unplugged, pty master closed) read() returns 0 and Qt 6.4 reports a
// ReadError carrying a stale errno, or a ResourceError when that errno was
// EIO/EAGAIN/EBADF; a ReadError also leaves the read notifier firing in a
// busy loop until the port is closed.
bool meansDeviceLost(QSerialPort::SerialPortError error) {
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
}

// Modem lines do not exist on pseudo-terminals; a failure to set them is
// not worth reporting, and must not stay as the port's current error.
void setModemLines(QSerialPort& port, bool asserted) {
    if (!port.setDataTerminalReady(asserted) && port.isOpen()) {
        port.clearError();
    }
    if (!port.setRequestToSend(asserted) && port.isOpen()) {
        port.clearError();
    }
}

} // namespace

SerialLink::SerialLink(QObject* parent) : QObject(parent), m_port(new QSerialPort(this)) {
    // Queued so that the receive handler runs from the event loop even when
    // QSerialPort reads inside waitForBytesWritten() during write()/close().
    connect(m_port, &QSerialPort::readyRead, this, &SerialLink::dataAvailable,
            Qt::QueuedConnection);
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (!meansDeviceLost(error) || !m_port->isOpen()) {
            return;
        }
        m_errorString =
            tr("Serial port %1 was disconnected (%2)").arg(m_deviceName, m_port->errorString());
        // Release at once: nothing can be flushed to a dead device, and an
        // open hung-up tty keeps waking the event loop.
        m_port->close();
        m_port->clearError();
        QMetaObject::invokeMethod(this, &SerialLink::deviceLost, Qt::QueuedConnection);
    });
}

SerialLink::~SerialLink() {
    close();
}

bool SerialLink::open(const QByteArray& device) {
    return open(QString::fromLocal8Bit(device));
}

bool SerialLink::open(const QString& device) {
    close();
    m_deviceName = device;
    m_port->setPortName(device);
    m_port->setBaudRate(m_baudRate);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite)) {
        m_reason = m_port->errorString();
        m_problem = PortProblem::Other;
        m_errorString = tr("Cannot open serial port %1: %2").arg(device, m_reason);
        m_port->clearError();
        return false;
    }
    setModemLines(*m_port, true);
    m_errorString.clear();
    m_problem = PortProblem::None;
    m_reason.clear();
    return true;
}

void SerialLink::close() {
    if (!m_port->isOpen()) {
        return;
    }
    if (!sendPendingOutput(*m_port) && m_port->isOpen()) {
        m_errorString = tr("Serial port %1 did not take all output before closing: %2")
                            .arg(m_deviceName, m_port->errorString());
    }
    // Each step may find the device gone, and the error handler then
    // releases the port.
    if (m_port->isOpen()) {
        m_port->clear(QSerialPort::Input);
    }
    if (m_port->isOpen()) {
        setModemLines(*m_port, false);
    }
    if (m_port->isOpen()) {
        m_port->close();
        m_port->clearError();
    }
}

bool SerialLink::isActive() const {
    return m_port->isOpen();
}

QString SerialLink::deviceName() const {
    return m_deviceName;
}

QString SerialLink::errorString() const {
    return m_errorString;
}

void SerialLink::setBaudRate(qint32 baud) {
    m_baudRate = baud;
    if (m_port->isOpen() && !m_port->setBaudRate(baud)) {
        m_errorString = tr("Cannot set serial port %1 to %2 baud: %3")
                            .arg(m_deviceName)
                            .arg(baud)
                            .arg(m_port->errorString());
        m_port->clearError();
    }
}

qint32 SerialLink::baudRate() const {
    return m_baudRate;
}

void SerialLink::write(const QByteArray& bytes) {
    if (!m_port->isOpen() || bytes.isEmpty()) {
        return;
    }
    if (m_port->write(bytes) != bytes.size()) {
        if (m_port->isOpen()) {
            m_errorString =
                tr("Cannot write to serial port %1: %2").arg(m_deviceName, m_port->errorString());
        }
        return;
    }
    if (!sendPendingOutput(*m_port) && m_port->isOpen()) {
        m_errorString = tr("Serial port %1 did not take the output in time: %2")
                            .arg(m_deviceName, m_port->errorString());
    }
}

std::optional<QByteArray> SerialLink::readAll() {
    if (!m_port->isOpen()) {
        return std::nullopt;
    }
    return m_port->readAll();
}

} // namespace kt9
