#include "RouterLink.h"

#include "SerialLink.h"

#include <algorithm>

namespace kt9 {

RouterLink::RouterLink(SessionSettings settings, QObject* parent)
    : QObject(parent), m_serial(new SerialLink(this)), m_session(std::move(settings)) {
    m_clock.start();
    m_wake.setSingleShot(true);
    m_wake.setTimerType(Qt::PreciseTimer);
    connect(&m_wake, &QTimer::timeout, this, &RouterLink::wakeUp);
    connect(m_serial, &SerialLink::dataAvailable, this, &RouterLink::readIncoming);
    connect(m_serial, &SerialLink::deviceLost, this, &RouterLink::deviceVanished);
    connect(m_serial, &SerialLink::outputStalled, this,
            [this](qint64 pending) { report(OutputStalled{pending}); });
    connect(m_serial, &SerialLink::outputDropped, this,
            [this](qint64 bytes) { report(OutputDropped{bytes}); });
    connect(m_serial, &SerialLink::closeFailed, this,
            [this](const QString& device, const QString& reason) {
                report(CloseFailed{device, reason});
            });
    connect(m_serial, &SerialLink::writeFailed, this, [this](const QString& reason) {
        // What was sent may never have left: no answer can be waited for.
        m_session.outputLost();
        scheduleWake();
        report(WriteFailed{reason});
    });
}

RouterLink::~RouterLink() {
    m_wake.stop();
    m_session.portClosed();
    m_serial->close();
}

RouterSession::Time RouterLink::now() const {
    return RouterSession::Time(m_clock.elapsed());
}

bool RouterLink::open(const PortEntry& port, qint32 baud, bool autoSearch) {
    m_waiting = false;
    m_ambiguityReported = false;
    m_lastReattachFailure.clear();
    return openDevice(port, baud, autoSearch);
}

bool RouterLink::openDevice(const PortEntry& port, qint32 baud, bool autoSearch) {
    m_wake.stop();
    m_session.portClosed();
    (void)m_serial->setBaudRate(baud); // a closed port takes any speed
    if (!m_serial->open(port.device))
        return false;
    m_port = port;
    m_openingSpeed = baud;
    m_autoSearch = autoSearch;
    m_device = DeviceIdentity::of(port, m_present);
    apply(m_session.portOpened(baud, autoSearch, now()));
    return true;
}

void RouterLink::close() {
    m_waiting = false;
    m_wake.stop();
    m_session.portClosed();
    m_serial->close();
}

bool RouterLink::isOpen() const {
    return m_serial->isActive();
}

PortProblem RouterLink::problem() const {
    return m_serial->problem();
}

QString RouterLink::reason() const {
    return m_serial->reason();
}

void RouterLink::deviceVanished() {
    m_session.portClosed();
    m_waiting = m_reattach && m_device.canComeBack();
    m_ambiguityReported = false;
    m_lastReattachFailure.clear();
    scheduleWake();
    report(DeviceLost{m_port.name, m_device, m_waiting});
}

void RouterLink::portsScanned(const QList<PortEntry>& present) {
    m_present = present;
    if (isOpen()) {
        // Known afresh on every scan: a twin plugged in since the port was
        // opened makes a serial number that was unique a shared one.
        const auto open = std::find_if(present.begin(), present.end(), [&](const PortEntry& entry) {
            return entry.device == m_port.device;
        });
        if (open != present.end())
            m_device = DeviceIdentity::of(*open, present);
        return;
    }
    if (!m_waiting)
        return;
    const DeviceIdentity::Match match = m_device.lookup(present);
    switch (match.result) {
    case DeviceIdentity::Lookup::Found:
        reattach(present[match.index]);
        break;
    case DeviceIdentity::Lookup::Ambiguous:
        if (!m_ambiguityReported)
            report(ReattachAmbiguous{m_device});
        m_ambiguityReported = true;
        break;
    case DeviceIdentity::Lookup::Absent:
        m_ambiguityReported = false;
        break;
    }
}

void RouterLink::reattach(const PortEntry& port) {
    const DeviceIdentity lost = m_device;
    if (openDevice(port, m_openingSpeed, m_autoSearch)) {
        m_waiting = false;
        report(Reattached{port});
        return;
    }
    // Not yet: udev may still be setting the device's permissions, or another
    // program holds it. The next scan tries again.
    m_device = lost;
    if (m_serial->reason() != m_lastReattachFailure) {
        m_lastReattachFailure = m_serial->reason();
        report(ReattachFailed{port.name, m_lastReattachFailure});
    }
}

// ---- the session's inputs ------------------------------------------------

void RouterLink::tick() {
    // A reply that reached the port just before this tick is taken at the
    // speed it was heard at, before a search step moves the port on.
    m_serial->takeWaitingInput();
    apply(m_session.tick(now()));
}

void RouterLink::read() {
    apply(m_session.read(now()));
}

void RouterLink::save(const ConfigRecord& wanted) {
    apply(m_session.save(wanted, now()));
}

void RouterLink::restoreDefaults() {
    apply(m_session.restoreDefaults(now()));
}

void RouterLink::restart() {
    apply(m_session.restart(now()));
}

void RouterLink::setAutoSearch(bool on) {
    m_autoSearch = on;
    m_session.setAutoSearch(on);
}

void RouterLink::searchOn() {
    apply(m_session.searchOn(now()));
}

void RouterLink::setPollRadio(bool on) {
    m_session.setPollRadio(on);
}

void RouterLink::changeSpeed(qint32 baud) {
    readIncoming(); // what came at the old speed belongs to it
    if (!m_serial->setBaudRate(baud)) {
        report(SpeedChangeFailed{baud, m_serial->reason()});
        apply(m_session.speedNotSet(baud, now()));
        return;
    }
    apply(m_session.portOpened(baud, false, now()));
}

void RouterLink::receiveMessage(const QByteArray& message) {
    apply(m_session.receiveMessage(message, now()));
}

// ---- carrying out what the session asks for ------------------------------

void RouterLink::apply(const SessionOutput& output) {
    bool sendable = true;
    if (output.speed && !m_serial->setBaudRate(*output.speed)) {
        sendable = false;
        report(SpeedChangeFailed{*output.speed, m_serial->reason()});
    }
    if (sendable && !output.send.isEmpty())
        m_serial->write(output.send);
    for (const SessionEvent& event : output.events)
        emit sessionEvent(event);
    if (!output.debug.isEmpty())
        emit debugLines(output.debug);
    if (!sendable) {
        apply(m_session.speedNotSet(*output.speed, now()));
        return;
    }
    scheduleWake();
    emit changed();
}

void RouterLink::report(const LinkEvent& event) {
    emit linkEvent(event);
    emit changed();
}

void RouterLink::readIncoming() {
    const std::optional<QByteArray> bytes = m_serial->readAll();
    if (bytes && !bytes->isEmpty())
        apply(m_session.receive(*bytes, now()));
}

void RouterLink::wakeUp() {
    // Take what is waiting first: a reply that came just before a search
    // step ends belongs to the speed it came at.
    readIncoming();
    apply(m_session.advance(now()));
}

void RouterLink::scheduleWake() {
    const auto wake = m_session.wakeTime();
    if (!wake) {
        m_wake.stop();
        return;
    }
    m_wake.start(std::max(RouterSession::Time(0), *wake - now()));
}

} // namespace kt9
