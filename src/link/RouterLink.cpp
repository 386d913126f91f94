#include "RouterLink.h"

#include "SerialLink.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace kt9 {

namespace {

// The entry of `present` that `device` opens, if listed.
const PortEntry* listedEntry(const QList<PortEntry>& present, const QByteArray& device) {
    const auto found = std::find_if(present.begin(), present.end(),
                                    [&](const PortEntry& entry) { return entry.device == device; });
    return found == present.end() ? nullptr : &*found;
}

bool pathExists(const QByteArray& device) {
    // A link whose target has gone (a simulator's, a by-id link) counts as gone.
    return QFileInfo::exists(QFile::decodeName(device));
}

} // namespace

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
    connect(m_serial, &SerialLink::outputDropped, this, [this](qint64 bytes) {
        // Emitted from inside the write of the last output: a save in it
        // never went out, and must not be waited for.
        m_session.outputDropped();
        report(OutputDropped{bytes});
    });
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

// ---- the PC's ports ----------------------------------------------------

bool RouterLink::scanPorts() {
    const bool changed = m_ports.refresh();
    return takeListing(m_ports.entries(), changed || !m_scanned);
}

bool RouterLink::scanPorts(const QList<PortEntry>& listed) {
    return takeListing(listed, !m_scanned || listed != m_present);
}

bool RouterLink::takeListing(const QList<PortEntry>& listed, bool changed) {
    if (changed)
        m_present = listed;
    m_scanned = true;
    m_firstPlug.scanned(m_present, now());
    if (const std::optional<VanishedAdapter> vanished = m_firstPlug.takeFinding())
        report(AdapterVanished{*vanished});
    if (isOpen())
        followDevice();
    return changed;
}

PortEntry RouterLink::entryFor(const QString& text) {
    if (!m_scanned)
        scanPorts();
    return m_ports.entryFor(text, m_present);
}

// ---- opening and closing -----------------------------------------------

qint32 RouterLink::openingSpeed(PortSpeed speed) const {
    if (!speed.isAutomatic())
        return speed.baud();
    const QList<SearchStep>& steps = m_session.settings().searchSteps;
    // A search paced by time takes its first step as the port opens.
    if (!steps.isEmpty() && steps.first().wait.count() > 0)
        return steps.first().baud;
    return kAutoOpeningSpeed;
}

bool RouterLink::open(const PortEntry& port, PortSpeed speed) {
    m_waiting = false;
    m_firstAppearance = false;
    m_ambiguityReported = false;
    m_lastReattachFailure.clear();
    if (!openDevice(port, openingSpeed(speed), speed.isAutomatic()))
        return false;
    // What tells the device apart now is what it must match from here on.
    m_device = DeviceIdentity::of(port, m_present);
    scheduleWake();
    return true;
}

bool RouterLink::openDevice(const PortEntry& port, qint32 baud, bool autoSearch) {
    m_wake.stop();
    m_session.portClosed();
    (void)m_serial->setBaudRate(baud); // a closed port takes any speed
    if (!m_serial->open(port.device)) {
        scheduleWake();
        return false;
    }
    m_port = port;
    m_openingSpeed = baud;
    m_autoSearch = autoSearch;
    apply(m_session.portOpened(baud, autoSearch, now()));
    return true;
}

void RouterLink::close() {
    m_waiting = false;
    m_session.portClosed();
    m_serial->close();
    scheduleWake();
}

void RouterLink::shutDown() {
    m_waiting = false;
    m_wake.stop();
    m_session.portClosed();
    m_serial->shutDown();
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

void RouterLink::setReadPause(std::chrono::milliseconds pause) {
    m_serial->setReadPause(pause);
}

std::chrono::milliseconds RouterLink::readPause() const {
    return m_serial->readPause();
}

// ---- following a device ------------------------------------------------

void RouterLink::setScanInterval(std::optional<std::chrono::milliseconds> interval) {
    m_scanInterval = interval;
    m_nextScan.reset();
    scheduleWake();
}

void RouterLink::waitForDevice(const PortEntry& port, PortSpeed speed) {
    close();
    m_reattach = true;
    m_waiting = true;
    m_firstAppearance = true;
    m_ambiguityReported = false;
    m_lastReattachFailure.clear();
    m_port = port;
    m_openingSpeed = openingSpeed(speed);
    m_autoSearch = speed.isAutomatic();
    if (!m_scanned)
        scanPorts();
    // A port listed now is pinned as it is told apart now; one not listed
    // (a path that does not exist yet) when it appears.
    const PortEntry* listed = listedEntry(m_present, port.device);
    m_device = DeviceIdentity::of(listed ? *listed : port, m_present);
    lookForDevice();
    scheduleWake();
}

void RouterLink::deviceVanished() {
    m_session.portClosed();
    m_waiting = m_reattach && m_device.canComeBack();
    m_firstAppearance = false;
    m_ambiguityReported = false;
    m_lastReattachFailure.clear();
    const QList<PortEntry>& present = m_present;
    const bool twinPresent = std::any_of(present.begin(), present.end(), [&](const PortEntry& e) {
        return e.device != m_port.device && m_device.isTwin(e);
    });
    scheduleWake();
    report(DeviceLost{m_port.name, m_device, m_waiting, twinPresent});
}

// The open device as the last scan lists it: what tells it apart may only
// grow (a twin plugged in since it was opened adds its socket).
void RouterLink::followDevice() {
    if (const PortEntry* open = listedEntry(m_present, m_port.device))
        m_device = m_device.narrowedBy(*open, m_present);
}

void RouterLink::lookForDevice() {
    if (!m_waiting || isOpen())
        return;
    const QList<PortEntry>& present = m_present;
    const bool byPath = m_device.kind() == DeviceIdentity::Kind::Path;
    if (byPath || (m_firstAppearance && m_device.kind() == DeviceIdentity::Kind::Unknown)) {
        // Nothing but the path tells this device: it is tried while the
        // path is listed or leads somewhere.
        const PortEntry* listed = listedEntry(present, m_port.device);
        if (!listed && !pathExists(m_port.device))
            return;
        if (m_firstAppearance && listed)
            m_device = DeviceIdentity::of(*listed, present);
        reattach(listed ? *listed : m_port);
        return;
    }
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
    const DeviceIdentity followed = m_device;
    if (openDevice(port, m_openingSpeed, m_autoSearch)) {
        m_waiting = false;
        // Never wider than it was: only what the present ports add.
        m_device = followed;
        followDevice();
        scheduleWake();
        if (std::exchange(m_firstAppearance, false))
            report(DeviceAppeared{port});
        else
            report(Reattached{port});
        return;
    }
    // Not yet: udev may still be setting the device's permissions, or another
    // program holds it. The next scan tries again.
    m_device = followed;
    if (m_serial->reason() != m_lastReattachFailure) {
        m_lastReattachFailure = m_serial->reason();
        report(ReattachFailed{port.name, m_lastReattachFailure});
    }
}

bool RouterLink::scanning() const {
    return m_scanInterval && (m_waiting || (isOpen() && m_reattach));
}

// ---- time ----------------------------------------------------------------

void RouterLink::setTimeLimit(std::chrono::milliseconds limit) {
    m_timeLimit = now() + limit;
    scheduleWake();
}

void RouterLink::clearTimeLimit() {
    m_timeLimit.reset();
    scheduleWake();
}

// ---- the session's inputs ------------------------------------------------

void RouterLink::tick() {
    // A reply that reached the port just before this tick is taken at the
    // speed it was heard at, before a search step moves the port on. The
    // port's own idle look rides on this.
    m_serial->takeWaitingInputOnTick();
    readIncoming();
    apply(m_session.tick(now()));
    // Last, so the word on a re-attach stands until the next tick, which
    // sends the first request as after a click.
    lookForDevice();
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
    // The link sends what is pending before it lets go of the port, so the
    // reset reaches the router.
    close();
}

void RouterLink::setAutoSearch(bool on) {
    m_autoSearch = on;
    m_session.setAutoSearch(on);
}

void RouterLink::setPollRadio(bool on) {
    m_session.setPollRadio(on);
}

void RouterLink::changeSpeed(qint32 baud) {
    takeWaitingInput(); // what came at the old speed belongs to it
    if (!m_serial->setBaudRate(baud)) {
        report(SpeedChangeFailed{baud, m_serial->reason()});
        apply(m_session.speedNotSet(baud, now()));
        return;
    }
    apply(m_session.portOpened(baud, false, now()));
}

void RouterLink::searchOn() {
    takeWaitingInput();
    apply(m_session.searchOn(now()));
}

void RouterLink::askAgain() {
    if (!isOpen())
        return;
    takeWaitingInput();
    apply(m_session.portOpened(m_session.speed(), m_autoSearch, now()));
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

// What the driver holds is taken before anything changes the port's speed:
// bytes heard at one speed belong to it.
void RouterLink::takeWaitingInput() {
    m_serial->takeWaitingInput();
    readIncoming();
}

void RouterLink::wakeUp() {
    const RouterSession::Time time = now();
    if (m_timeLimit && time >= *m_timeLimit) {
        m_timeLimit.reset();
        report(TimeLimitPassed{});
    }
    if (m_nextScan && time >= *m_nextScan) {
        m_nextScan.reset();
        scanPorts();
        lookForDevice();
    }
    takeWaitingInput();
    apply(m_session.advance(now()));
    scheduleWake();
}

void RouterLink::scheduleWake() {
    const RouterSession::Time time = now();
    if (!scanning())
        m_nextScan.reset();
    else if (!m_nextScan)
        m_nextScan = time + *m_scanInterval;

    std::optional<RouterSession::Time> wake = m_session.wakeTime();
    for (const std::optional<RouterSession::Time>& due : {m_timeLimit, m_nextScan})
        if (due && (!wake || *due < *wake))
            wake = due;
    if (!wake) {
        m_wake.stop();
        return;
    }
    m_wake.start(std::max(RouterSession::Time(0), *wake - time));
}

} // namespace kt9
