#include "SerialLink.h"

#include "ClosingPort.h"
#include "DeviceHolders.h"
#include "OutputQueue.h"
#include "PortControl.h"
#include "PortDiagnosis.h"
#include "ReadPause.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSerialPort>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt9 {

namespace {

using namespace std::chrono_literals;

std::chrono::milliseconds remaining(const QDeadlineTimer& deadline) {
    return std::chrono::milliseconds(qMax<qint64>(0, deadline.remainingTime()));
}

// A descriptor closed when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    ~Descriptor() {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return m_descriptor; }

  private:
    int m_descriptor;
};

std::optional<QByteArray> canonicalPath(const QByteArray& device) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(device.constData(), nullptr),
                                                         &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    return QByteArray(resolved.get());
}

// QSerialPort names devices by QString. A canonical path that does not
// survive the trip through Unicode is reached through the descriptor this
// process already holds on it.
QString portNameFor(const QByteArray& canonical, int heldDescriptor) {
    const QString name = QFile::decodeName(canonical);
    if (QFile::encodeName(name) == canonical) {
        return name;
    }
    return QStringLiteral("/proc/%1/fd/%2")
        .arg(QCoreApplication::applicationPid())
        .arg(heldDescriptor);
}

} // namespace

SerialLink::SerialLink(QObject* parent) : QObject(parent), m_readPause(new ReadPause(this)) {
    attachPort();
}

SerialLink::~SerialLink() {
    const QDeadlineTimer deadline(kExitSendBound);
    for (ClosingPort* closing : findChildren<ClosingPort*>(Qt::FindDirectChildrenOnly)) {
        closing->disconnect(this);
        closing->finishWithin(remaining(deadline));
    }
    if (m_port->isOpen()) {
        (void)m_output->sendAll(remaining(deadline));
    }
    // The device may have vanished while sending, taking the port with it.
    if (m_port->isOpen()) {
        m_output->discard();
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
        if (!hasHungUp(m_port->handle())) {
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
    QMetaObject::invokeMethod(this, &SerialLink::deviceLost, Qt::QueuedConnection);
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

    // stat() first: it gives the system's own error for the path as given,
    // where realpath() may report a component it gave up on instead.
    struct stat info {};
    if (device.isEmpty() || ::stat(device.constData(), &info) != 0) {
        const int error = device.isEmpty() ? ENOENT : errno;
        const PortDiagnosis why = diagnoseOpenError(error, deviceGroup(device));
        return fail(why.problem, why.reason);
    }
    // Before any open(): opening a FIFO would wait for a writer.
    if (const PortDiagnosis why = diagnoseFileType(info.st_mode);
        why.problem != PortProblem::None) {
        return fail(why.problem, why.reason);
    }
    const std::optional<QByteArray> canonical = canonicalPath(device);
    if (!canonical) {
        const int error = errno;
        const PortDiagnosis why = diagnoseOpenError(error, deviceGroup(device));
        return fail(why.problem, why.reason);
    }
    endClosingPorts(info.st_rdev);

    // Held until QSerialPort has its own descriptor, so the device is not
    // closed in between (a last close would drop DTR on a real port).
    const Descriptor probe(
        ::open(canonical->constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (probe.get() < 0) {
        const int error = errno;
        const PortDiagnosis why = diagnoseOpenError(error, deviceGroup(*canonical));
        return fail(why.problem, why.reason);
    }
    if (!::isatty(probe.get())) {
        const PortDiagnosis why = notSerial();
        return fail(why.problem, why.reason);
    }
    if (const auto holder = findDeviceHolder(*canonical, info.st_rdev, probe.get())) {
        const PortDiagnosis why =
            holder->program.isEmpty() ? inUse() : inUse(holder->program, holder->pid);
        return fail(why.problem, why.reason);
    }

    m_port->setPortName(portNameFor(*canonical, probe.get()));
    m_port->setBaudRate(m_baudRate);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite)) {
        const QSerialPort::SerialPortError error = m_port->error();
        const QString text = m_port->errorString().toLower();
        m_port->clearError();
        // The device itself opened above, so a refusal here is Qt's lock
        // file, taken by an instance that started in between.
        if (error == QSerialPort::PermissionError) {
            const auto holder = findDeviceHolder(*canonical, info.st_rdev, probe.get());
            const PortDiagnosis why = holder && !holder->program.isEmpty()
                                          ? inUse(holder->program, holder->pid)
                                          : inUse();
            return fail(why.problem, why.reason);
        }
        return fail(PortProblem::Other, text);
    }
    // The lock file is advisory and TIOCEXCL does not stop root: a lock on
    // the open file settles a race between two instances for good.
    if (::flock(m_port->handle(), LOCK_EX | LOCK_NB) != 0) {
        m_port->close();
        m_port->clearError();
        const PortDiagnosis why = inUse();
        return fail(why.problem, why.reason);
    }
    setModemLines(*m_port, true);
    ++m_generation;
    m_output = new OutputQueue(m_port->handle(), this);
    connect(m_output, &OutputQueue::stalled, this, &SerialLink::outputStalled);
    connect(m_output, &OutputQueue::failed, this, [this](int error) {
        if (hasHungUp(m_port->handle())) {
            releaseLostDevice();
            return;
        }
        m_errorString = tr("Cannot write to serial port %1: %2")
                            .arg(m_deviceName, QString::fromLocal8Bit(std::strerror(error)));
    });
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

void SerialLink::endClosingPorts(dev_t device) {
    for (ClosingPort* closing : findChildren<ClosingPort*>(Qt::FindDirectChildrenOnly)) {
        struct stat info {};
        const int descriptor = closing->descriptor();
        if (descriptor >= 0 && ::fstat(descriptor, &info) == 0 && info.st_rdev == device) {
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
    if (m_output->pending() == 0) {
        m_output->disconnect(this);
        m_output->deleteLater();
        m_output = nullptr;
        releasePort(*m_port);
        return;
    }
    m_port->disconnect(this);
    m_output->disconnect(this);
    auto* closing = new ClosingPort(m_port, m_output, m_deviceName, this);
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
    // Polls without waiting; what it reads is announced through readyRead,
    // as the event loop would. Finding nothing is no error.
    if (!m_port->waitForReadyRead(0)) {
        m_port->clearError();
    }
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
