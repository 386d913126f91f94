#include "SerialLink.h"

#include "ClosingPort.h"
#include "DeviceClaim.h"
#include "OutputQueue.h"
#include "PortControl.h"
#include "PortDiagnosis.h"
#include "PortReading.h"
#include "ReadPause.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSerialPort>

namespace kt9 {

namespace {

std::chrono::milliseconds remaining(const QDeadlineTimer& deadline) {
    return std::chrono::milliseconds(qMax<qint64>(0, deadline.remainingTime()));
}

} // namespace

SerialLink::SerialLink(QObject* parent) : QObject(parent), m_readPause(new ReadPause(this)) {
    attachPort();
}

SerialLink::~SerialLink() {
    shutDown();
}

void SerialLink::shutDown() {
    const QDeadlineTimer deadline(kExitSendBound);
    for (ClosingPort* closing : findChildren<ClosingPort*>(Qt::FindDirectChildrenOnly)) {
        closing->disconnect(this);
        closing->finishWithin(remaining(deadline));
    }
    if (!m_port->isOpen()) {
        return;
    }
    ++m_generation;
    m_readPause->end();
    if (m_output->sendAll(remaining(deadline))) {
        (void)waitForDriverOutput(*m_port, deadline);
    }
    // The device may have vanished while sending, taking the port with it.
    if (m_port->isOpen()) {
        m_output->discard();
        // Else closing would wait for a wedged adapter to drain.
        discardDriverOutput(*m_port);
        releasePort(*m_port);
    }
}

void SerialLink::attachPort() {
    m_port = new QSerialPort(this);
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError) {
            return;
        }
        if (!m_port->isOpen()) {
            return;
        }
        if (!hasHungUp(*m_port)) {
            // A read that found nothing waiting: the device is still there.
            m_port->clearError();
            return;
        }
        releaseLostDevice();
    });
}

void SerialLink::releaseLostDevice() {
    m_errorString =
        tr("Serial port %1 was disconnected (%2)").arg(m_deviceName, m_port->errorString());
    // Release at once: nothing can be sent to a dead device, and an open
    // hung-up tty keeps waking the event loop.
    if (m_output != nullptr) {
        m_output->discard();
        m_output->disconnect(this);
        m_output->deleteLater();
        m_output = nullptr;
    }
    ++m_generation;
    // A pause must not outlive the port: the next open may reuse this port
    // and its descriptor number.
    m_readPause->end();
    m_port->close();
    m_port->clearError();
    // Queued, so the handler never nests in a read or write; dropped when a
    // port opened meanwhile would take the news as its own.
    const quint64 lostGeneration = m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, lostGeneration] {
            if (m_generation == lostGeneration)
                emit deviceLost();
        },
        Qt::QueuedConnection);
}

bool SerialLink::open(const QByteArray& device) {
    close();
    m_deviceName = QFile::decodeName(device);
    return openDevice(device);
}

bool SerialLink::open(const QString& device) {
    close();
    m_deviceName = device;
    return openDevice(QFile::encodeName(device));
}

bool SerialLink::fail(PortProblem problem, const QString& reason) {
    m_problem = problem;
    m_reason = reason;
    m_errorString = tr("Cannot open serial port %1: %2").arg(m_deviceName, reason);
    return false;
}

bool SerialLink::openDevice(const QByteArray& device) {
    m_errorString.clear();
    m_problem = PortProblem::None;
    m_reason.clear();

    DeviceClaim claim(device);
    if (const PortDiagnosis why = claim.problem(); why.problem != PortProblem::None) {
        return fail(why.problem, why.reason);
    }
    endClosingPorts(claim.deviceKey());
    if (const PortDiagnosis why = claim.prepare(); why.problem != PortProblem::None) {
        return fail(why.problem, why.reason);
    }

    m_port->setPortName(claim.portName());
    m_port->setBaudRate(m_baudRate);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite)) {
        const PortDiagnosis why = claim.diagnoseRefusal(*m_port);
        return fail(why.problem, why.reason);
    }
    if (const PortDiagnosis why = claim.takeExclusive(*m_port); why.problem != PortProblem::None) {
        m_port->close();
        m_port->clearError();
        return fail(why.problem, why.reason);
    }
    m_deviceKey = claim.deviceKey();
    setModemLines(*m_port, true);
    ++m_generation;
    m_output = new OutputQueue(*m_port, this);
    connect(m_output, &OutputQueue::stalled, this, &SerialLink::outputStalled);
    connect(m_output, &OutputQueue::failed, this, [this](const QString& reason) {
        if (hasHungUp(*m_port)) {
            releaseLostDevice();
            return;
        }
        m_errorString = tr("Cannot write to serial port %1: %2").arg(m_deviceName, reason);
        emit writeFailed(reason);
    });
    keepReading(*m_port);
    // Direct: readyRead comes only from the port's read notifier in the
    // event loop (output goes through the queue's own descriptor writes, and
    // nothing here waits on the port), so one read costs one loop round.
    // Dropped when the port it was meant for has been closed meanwhile.
    disconnect(m_announcement);
    const quint64 generation = m_generation;
    m_announcement = connect(m_port, &QSerialPort::readyRead, this, [this, generation] {
        if (generation == m_generation && isActive()) {
            const qint64 arrived = m_port->bytesAvailable();
            emit dataAvailable();
            if (generation == m_generation)
                m_readPause->begin(*m_port, arrived);
        }
    });
    return true;
}

void SerialLink::endClosingPorts(const QByteArray& deviceKey) {
    for (ClosingPort* closing : findChildren<ClosingPort*>(Qt::FindDirectChildrenOnly)) {
        if (closing->deviceKey() == deviceKey) {
            closing->finishWithin(kReopenSendBound);
        }
    }
}

void SerialLink::close() {
    if (!m_port->isOpen()) {
        return;
    }
    ++m_generation;
    m_readPause->end();
    m_output->sendAvailable();
    if (!m_port->isOpen()) {
        return; // the device vanished, and the link released it
    }
    // Released at once only when nothing is on its way to the line: DTR and
    // RTS must not drop under output the device has yet to receive.
    if (m_output->pending() == 0 && outputInDriver(*m_port) == 0) {
        m_output->disconnect(this);
        m_output->deleteLater();
        m_output = nullptr;
        releasePort(*m_port);
        return;
    }
    m_port->disconnect(this);
    m_output->disconnect(this);
    auto* closing = new ClosingPort(m_port, m_output, m_deviceName, m_deviceKey, this);
    // Queued: a close cut short by a reopen must not call back into the
    // handler that is reopening.
    connect(closing, &ClosingPort::outputDropped, this, &SerialLink::reportDroppedOutput,
            Qt::QueuedConnection);
    m_output = nullptr;
    attachPort();
}

void SerialLink::reportDroppedOutput(const QString& device, qint64 bytes) {
    m_problem = PortProblem::OutputNotTaken;
    m_reason = bytes == 1 ? tr("the device did not take 1 byte of output")
                          : tr("the device did not take %1 bytes of output").arg(bytes);
    m_errorString = tr("Serial port %1 was closed with output unsent: %2").arg(device, m_reason);
    emit closeFailed(device, m_reason);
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

bool SerialLink::setBaudRate(qint32 baud) {
    if (!m_port->isOpen()) {
        m_baudRate = baud;
        return true;
    }
    if (!m_port->setBaudRate(baud)) {
        m_problem = PortProblem::Other;
        m_reason = m_port->errorString();
        m_errorString = tr("Cannot set serial port %1 to %2 baud: %3")
                            .arg(m_deviceName)
                            .arg(baud)
                            .arg(m_reason);
        m_port->clearError();
        return false;
    }
    m_baudRate = baud;
    return true;
}

qint32 SerialLink::baudRate() const {
    return m_baudRate;
}

void SerialLink::setReadPause(std::chrono::milliseconds pause) {
    m_readPause->setLength(pause);
}

std::chrono::milliseconds SerialLink::readPause() const {
    return m_readPause->length();
}

void SerialLink::write(const QByteArray& bytes) {
    if (!m_port->isOpen() || bytes.isEmpty()) {
        return;
    }
    if (!m_output->enqueue(bytes) && m_port->isOpen()) {
        m_errorString = tr("Serial port %1 is not taking output: %2 bytes dropped, %3 waiting")
                            .arg(m_deviceName)
                            .arg(bytes.size())
                            .arg(m_output->pending());
        emit outputDropped(bytes.size());
    }
}

std::optional<QByteArray> SerialLink::readAll() {
    if (!m_port->isOpen()) {
        return std::nullopt;
    }
    return m_port->readAll();
}

void SerialLink::takeWaitingInput() {
    if (!isActive()) {
        return;
    }
    m_readPause->end();
    kt9::takeWaitingInput(*m_port);
}

void SerialLink::takeWaitingInputOnTick() {
    if (!isActive()) {
        return;
    }
    m_readPause->end();
    kt9::takeWaitingInputOnTick(*m_port);
}

qint64 SerialLink::pendingOutput() const {
    return m_output != nullptr ? m_output->pending() : 0;
}

bool SerialLink::flushPendingOutput(std::chrono::milliseconds bound) {
    if (m_output == nullptr) {
        return true;
    }
    OutputQueue* output = m_output;
    const bool sent = output->sendAll(bound);
    return sent && m_output == output;
}

} // namespace kt9
