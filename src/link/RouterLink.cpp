/*
 * Carries out on the serial port what the router session asks for, and feeds the session what the
 * port, the timer and the callers bring. Each input is a call on the session whose output goes to
 * apply(), which sets the speed, writes the bytes and emits the events; what befalls the port goes
 * through report(). Both pass the news to the pending request, whose steps can end it, start its
 * limit or queue a further read. One single-shot timer serves all deadlines, so code that changes
 * a deadline has to call scheduleWake() afterwards.
 */
#include "RouterLink.h"

#include "RouterWords.h"
#include "SerialLink.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>

namespace kt9 {

RouterLink::RouterLink(SessionSettings settings, QObject* parent)
    : QObject(parent), m_serial(new SerialLink(this)), m_session(std::move(settings)) {
    // Deadlines are kept as milliseconds since this start, so they compare only with now(), not
    // with the time of day.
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

// The serial link is a child object, deleted by the QObject base after the members here are gone.
// Closing it now means that a signal it emits while closing still finds the session and the
// follower alive.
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
    // The first scan counts as a change whatever refresh() says, so that m_present is filled from
    // it.
    return takeListing(m_ports.entries(), changed || !m_scanned);
}

bool RouterLink::scanPorts(const QList<PortEntry>& listed) {
    return takeListing(listed, !m_scanned || listed != m_present);
}

// Both kinds of scan end here. An unchanged listing is still passed on, because the watcher for
// vanishing adapters needs the time of each scan. The follower hears of it here only while the
// port is open; for a closed port lookForDevice() tells it.
bool RouterLink::takeListing(const QList<PortEntry>& listed, bool changed) {
    if (changed)
        m_present = listed;
    m_scanned = true;
    m_firstPlug.scanned(m_present, now());
    if (const std::optional<VanishedAdapter> vanished = m_firstPlug.takeFinding())
        report(AdapterVanished{*vanished});
    if (isOpen())
        carryOut(m_follower.listed(m_present, true, true));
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
    if (pacedByTime(steps))
        return steps.first().baud;
    return kAutoOpeningSpeed;
}

bool RouterLink::open(const PortEntry& port, PortSpeed speed) {
    // Stopped before the attempt, so a failed open leaves no device being waited for.
    m_follower.stop();
    if (!openDevice(port, openingSpeed(speed), speed.isAutomatic()))
        return false;
    m_follower.opened(port, m_present);
    scheduleWake();
    return true;
}

// Shared by a first open, a re-attach and a restart. It does not touch the follower; callers do
// that themselves. The port, speed and search are stored only on success, so a failed try leaves
// the values a later re-attach uses.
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
    m_follower.stop();
    m_session.portClosed();
    m_serial->close();
    scheduleWake();
}

// Unlike close(), it does not set the timer again, so a limit or scan still due no longer wakes
// the link.
void RouterLink::shutDown() {
    m_follower.stop();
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
    // Cleared so that scheduleWake() counts the new interval from now; a time already set would be
    // kept.
    m_nextScan.reset();
    scheduleWake();
}

// Only the stored values change: the open port keeps its speed and the session is not told, unlike
// in setAutoSearch().
void RouterLink::setOpeningSpeed(PortSpeed speed) {
    m_openingSpeed = openingSpeed(speed);
    m_autoSearch = speed.isAutomatic();
}

void RouterLink::waitForDevice(const PortEntry& port, PortSpeed speed) {
    // close() also stops the follower, so it has to come before waitFor(). The speed and search
    // are stored before lookForDevice(), which may open the device at once.
    close();
    m_port = port;
    m_openingSpeed = openingSpeed(speed);
    m_autoSearch = speed.isAutomatic();
    if (!m_scanned)
        scanPorts();
    m_follower.waitFor(port, m_present);
    lookForDevice();
    scheduleWake();
}

void RouterLink::deviceVanished() {
    m_session.portClosed();
    const LinkEvent lost = m_follower.lost(m_present);
    scheduleWake();
    // Reported last: the event can end the pending request and run callers' slots, which then find
    // the session closed and the timer set.
    report(lost);
}

void RouterLink::lookForDevice() {
    if (!m_follower.isWaiting() || isOpen())
        return;
    // A link whose target has gone (a simulator's, a by-id link) counts as gone.
    const bool pathExists = QFileInfo::exists(QFile::decodeName(m_follower.port().device));
    carryOut(m_follower.listed(m_present, false, pathExists));
}

void RouterLink::carryOut(const DeviceFollower::Decision& decision) {
    if (decision.open) {
        const bool opened = openDevice(*decision.open, m_openingSpeed, m_autoSearch);
        // The follower turns the result of the attempt into the events to report; the port's
        // reason is passed only for a failure.
        const DeviceFollower::Decision result = m_follower.openResult(
            *decision.open, opened, opened ? QString() : m_serial->reason(), m_present);
        scheduleWake();
        for (const LinkEvent& event : result.report)
            report(event);
    }
    // The decision's own events follow those of the open attempt it asked for.
    for (const LinkEvent& event : decision.report)
        report(event);
}

bool RouterLink::scanning() const {
    return m_scanInterval && (m_follower.isWaiting() || (isOpen() && m_follower.reattaches()));
}

// ---- requests ------------------------------------------------------------

RequestId RouterLink::ask(const Request& request) {
    // finish() files the outcome under m_pendingId, so the old request has to end before the new
    // id replaces it.
    if (m_pending)
        finish(Interrupted{});
    const RequestId id = ++m_lastId;
    m_pendingId = id;
    // Made pending even when the link is interrupted, so that the request ends through finish()
    // like the others, with an outcome under its own id.
    m_pending.emplace(request, m_rules);
    if (m_interrupted)
        finish(Interrupted{});
    else
        start(request);
    // The outcome may already have been emitted by now, before the caller knows the id. It can
    // still be fetched with takeOutcome().
    return id;
}

void RouterLink::start(const Request& request) {
    if (!std::holds_alternative<DeviceRequest>(request) && !isOpen()) {
        finish(PortFailed{DeviceLost{m_port.name, m_follower.device()}});
        return;
    }
    // Comes before the sending below, so the request's own limit is running by the time an answer
    // or a port failure is heard.
    carryOut(m_pending->started());
    // A PresenceRequest has no branch here: its reads come as Read steps through carryOut().
    if (const auto* save = std::get_if<SaveRequest>(&request)) {
        this->save(save->wanted);
    } else if (std::holds_alternative<ReadRequest>(request)) {
        read();
    } else if (std::holds_alternative<DefaultsRequest>(request)) {
        restoreDefaults();
    } else if (std::holds_alternative<SearchRequest>(request)) {
        // A search the opening started is the one asked for; otherwise the
        // port is searched again from its first speed.
        if (!m_autoSearch || linkState() != lsSearching)
            askAgain();
    } else if (std::holds_alternative<RestartRequest>(request)) {
        // Taken before restart() closes the port, so that it opens again at the speed it had.
        const qint32 baud = speed();
        restart();
        // If sending the reset has already ended the request, the port stays closed.
        if (m_pending && !openDevice(m_port, baud, false))
            finish(PortFailed{ReattachFailed{m_port.name, m_serial->reason()}});
    } else if (const auto* device = std::get_if<DeviceRequest>(&request)) {
        // When a wait is already on, neither branch applies: the request rides on that wait, with
        // the device and speed it was started with.
        if (isOpen())
            finish(DeviceReady{m_port});
        else if (!m_follower.isWaiting())
            waitForDevice(device->port, device->speed);
    }
    scheduleWake();
}

void RouterLink::carryOut(const PendingRequest::Step& step) {
    if (step.limit) {
        // Replaces any limit still running, so a step that names one restarts the count.
        m_requestDue = now() + *step.limit;
        scheduleWake();
    }
    if (step.outcome) {
        finish(*step.outcome);
        return;
    }
    if (step.action == PendingRequest::Action::None)
        return;
    // After the link has finished reporting what brought it on, so that a
    // request sent from here never nests in the link's own report.
    QMetaObject::invokeMethod(
        this,
        [this, id = m_pendingId, action = step.action] {
            // The request may have ended or been replaced while the call was queued: a read queued
            // for request 4 is dropped once request 5 is pending.
            if (!m_pending || m_pendingId != id)
                return;
            if (action == PendingRequest::Action::Read)
                read();
            else
                searchOn();
        },
        Qt::QueuedConnection);
}

void RouterLink::finish(const Outcome& result) {
    // The id is copied and the request cleared before anything is emitted, so a slot may call
    // ask() again at once without interrupting the request that just ended.
    const RequestId id = m_pendingId;
    m_pending.reset();
    m_requestDue.reset();
    // Stored before the signal, so a slot can already take it. It stays in the table until
    // takeOutcome() removes it.
    m_outcomes.insert(id, result);
    emit outcome({id, result});
    emit changed();
}

void RouterLink::interrupt() {
    // Set before the pending request ends, so that a slot answering its outcome with a new ask()
    // gets Interrupted too.
    m_interrupted = true;
    if (!m_pending)
        return;
    if (const std::optional<Outcome> now = m_pending->interrupted())
        finish(*now);
}

std::optional<Outcome> RouterLink::takeOutcome(RequestId id) {
    const auto found = m_outcomes.constFind(id);
    if (found == m_outcomes.constEnd())
        return std::nullopt;
    // Copied first, because the erase destroys the entry the iterator points to.
    Outcome result = *found;
    m_outcomes.erase(found);
    return result;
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
    // Kept here as well as in the session: askAgain() and a re-attach start with this value.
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
    // The session starts anew at this speed without a search, even while m_autoSearch is on; that
    // setting is left as it is for a later askAgain() or re-attach.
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
    // The speed passed is the one the session already has; only its link starts over, with a
    // search if m_autoSearch is on.
    apply(m_session.portOpened(m_session.speed(), m_autoSearch, now()));
}

void RouterLink::receiveMessage(const QByteArray& message) {
    apply(m_session.receiveMessage(message, now()));
}

// ---- carrying out what the session asks for ------------------------------

void RouterLink::apply(const SessionOutput& output) {
    // A refused speed holds back the bytes, which were meant for that speed. The events of the
    // same output still go out, and the session hears of the refusal after them.
    bool sendable = true;
    if (output.speed && !m_serial->setBaudRate(*output.speed)) {
        sendable = false;
        report(SpeedChangeFailed{*output.speed, m_serial->reason()});
    }
    // What led to the bytes, then the bytes as they go out: a drop the
    // write reports follows them.
    if (!output.debug.isEmpty())
        emit debugLines(output.debug);
    if (sendable && !output.send.isEmpty()) {
        emit debugLines(sentLines(output.send));
        m_serial->write(output.send);
    }
    std::optional<qint32> confirmedRate;
    for (const SessionEvent& event : output.events) {
        emit sessionEvent(event);
        // Checked anew for each event, since an earlier event of the same output may have ended
        // the request or a slot may have asked for another.
        if (m_pending)
            carryOut(m_pending->heard(event, speed(), searchReport().attempts.size()));
        // A save confirms a rate when the answer holds the rate index that was sent, whatever its
        // other fields say: index 3 sent and 2 reported confirms nothing. After Defaults, the rate
        // in the answer counts as it stands.
        if (const auto* judged = std::get_if<SaveJudged>(&event);
            judged && judged->outcome.reported &&
            judged->outcome.reported->rateIndex == judged->outcome.sent.rateIndex)
            confirmedRate = speedOf(judged->outcome.sent.rateIndex);
        else if (const auto* arrived = std::get_if<ConfigurationArrived>(&event);
                 arrived && arrived->defaultsRestored)
            confirmedRate = speedOf(arrived->record.rateIndex);
    }
    if (!sendable) {
        // The session's reply to the refusal is an output of its own and is carried out the same
        // way; that nested call sets the timer and emits changed().
        apply(m_session.speedNotSet(*output.speed, now()));
        return;
    }
    scheduleWake();
    emit changed();
    // The session already holds the new configuration here, so the exchange yields the rate known
    // after the output before and keeps the present one for the next.
    const std::optional<quint8> rateBefore = std::exchange(
        m_reportedRate, configuration() ? std::optional(configuration()->rateIndex) : std::nullopt);
    // A router that reported 9600 before and confirms 9600 again has not moved, so the link keeps
    // its speed even if that is 57600. Had it reported another rate before, the link would go to
    // 9600.
    if (rateBefore && confirmedRate && speedOf(*rateBefore) == confirmedRate)
        confirmedRate.reset();
    // Stands last because changeSpeed() comes back into apply(). The port is checked again, as
    // slots or the request may have closed it above.
    if (m_followRate && confirmedRate && *confirmedRate != speed() && isOpen()) {
        if (!m_autoSearch)
            m_openingSpeed = *confirmedRate;
        changeSpeed(*confirmedRate);
    }
}

void RouterLink::report(const LinkEvent& event) {
    // Listeners get the event before the pending request does, so an outcome it causes is emitted
    // after its cause.
    emit linkEvent(event);
    if (m_pending)
        carryOut(m_pending->heard(event, m_autoSearch && linkState() == lsSearching));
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
    // The link's own deadlines are compared with this one reading, so a deadline set further down
    // waits for a later wake.
    const RouterSession::Time time = now();
    if (m_timeLimit && time >= *m_timeLimit) {
        m_timeLimit.reset();
        report(TimeLimitPassed{});
    }
    if (m_requestDue && time >= *m_requestDue) {
        // Cleared before the step is carried out, because that step may start a new limit, which a
        // later reset would wipe out.
        m_requestDue.reset();
        if (m_pending)
            carryOut(m_pending->limitPassed(speed()));
    }
    if (m_nextScan && time >= *m_nextScan) {
        m_nextScan.reset();
        scanPorts();
        lookForDevice();
    }
    // Bytes already waiting reach the session before it looks at its time limits, so an answer
    // that has arrived is not taken for a missing one.
    takeWaitingInput();
    // The time is read afresh, since a scan or an open above may have taken a while.
    apply(m_session.advance(now()));
    scheduleWake();
}

void RouterLink::scheduleWake() {
    const RouterSession::Time time = now();
    // A scan time already set is kept, so that frequent calls do not push the next scan back.
    if (!scanning())
        m_nextScan.reset();
    else if (!m_nextScan)
        m_nextScan = time + *m_scanInterval;

    // The earliest deadline wins: with the session due at 1200, the time limit at 900 and nothing
    // else set, the timer is set for 900.
    std::optional<RouterSession::Time> wake = m_session.wakeTime();
    for (const std::optional<RouterSession::Time>& due : {m_timeLimit, m_nextScan, m_requestDue})
        if (due && (!wake || *due < *wake))
            wake = due;
    if (!wake) {
        m_wake.stop();
        return;
    }
    // A deadline already past gives zero instead of a negative wait: 900 seen at 1000 would be
    // -100, and the timer then fires as soon as the event loop runs.
    m_wake.start(std::max(RouterSession::Time(0), *wake - time));
}

} // namespace kt9
