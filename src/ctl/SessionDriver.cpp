/*
 * Connects a session that does no input or output itself to a serial port, a clock and a timer.
 * Received bytes and elapsed time are fed to the session, and apply() carries out its answer,
 * stores the events and sets the timer for the next moment the session asks for. Commands wait in
 * waitUntil(), which tests its condition again whenever changed() is emitted.
 */
#include "SessionDriver.h"

#include "SerialLink.h"

#include <QEventLoop>

namespace kt9::ctl {

namespace {

// Must equal the text the session puts in its debug output, or framing errors go uncounted.
const QString kFramingError = QStringLiteral("Framing error");

} // namespace

SessionDriver::SessionDriver(SessionSettings settings, QObject* parent)
    : QObject(parent), m_link(new SerialLink(this)), m_session(std::move(settings)) {
    // Started before anything calls now(), as all times given to the session are milliseconds
    // counted from here.
    m_clock.start();
    m_wake.setSingleShot(true);
    m_wake.setTimerType(Qt::PreciseTimer);
    connect(&m_wake, &QTimer::timeout, this, &SessionDriver::wakeUp);
    connect(m_link, &SerialLink::dataAvailable, this, &SessionDriver::readIncoming);
    connect(m_link, &SerialLink::deviceLost, this, [this] {
        // The session is told first, so a condition tested in response to the signals sees the
        // closed state.
        m_session.portClosed();
        emit lost();
        emit changed();
    });
}

SessionDriver::~SessionDriver() {
    close();
}

RouterSession::Time SessionDriver::now() const {
    return RouterSession::Time(m_clock.elapsed());
}

bool SessionDriver::open(const QByteArray& device, qint32 baud, bool autoSearch) {
    m_link->setBaudRate(baud);
    if (!m_link->open(device)) {
        m_openError = QStringLiteral("Error opening %1: %2")
                          .arg(QString::fromLocal8Bit(device), m_link->reason());
        return false;
    }
    m_openError.clear();
    // The session hears of the port once it is open, because its output may hold bytes to send at
    // once.
    apply(m_session.portOpened(baud, autoSearch, now()));
    return true;
}

bool SessionDriver::isOpen() const {
    return m_link->isActive();
}

void SessionDriver::close() {
    // Stopped first so that no pending wake-up advances a session whose port is closed.
    m_wake.stop();
    m_session.portClosed();
    m_link->close();
}

void SessionDriver::changeSpeed(qint32 baud) {
    readIncoming(); // what came at the old speed belongs to it
    m_link->setBaudRate(baud);
    apply(m_session.portOpened(baud, false, now()));
}

void SessionDriver::apply(const SessionOutput& output) {
    // Speed is set before writing, since the bytes are meant for the new speed. Events are stored
    // before changed() is emitted, so that waiting conditions see them.
    if (output.speed)
        m_link->setBaudRate(*output.speed);
    if (!output.send.isEmpty())
        m_link->write(output.send);
    m_events.records += output.records;
    m_events.saves += output.saves;
    if (output.firmware)
        m_events.firmware = output.firmware;
    if (output.searchReport)
        m_events.gaveUp = output.searchReport;
    // Stays set until clearEvents(), even if later outputs do not repeat it.
    m_events.readUnanswered = m_events.readUnanswered || output.readUnanswered;
    m_events.framingErrors += int(output.debug.count(kFramingError));
    scheduleWake();
    emit changed();
}

void SessionDriver::readIncoming() {
    const auto bytes = m_link->readAll();
    if (bytes && !bytes->isEmpty())
        apply(m_session.receive(*bytes, now()));
}

void SessionDriver::wakeUp() {
    // Take what is waiting first: a reply that came just before a search
    // step ends belongs to the speed it came at.
    readIncoming();
    apply(m_session.advance(now()));
}

void SessionDriver::scheduleWake() {
    const auto wake = m_session.wakeTime();
    if (!wake) {
        m_wake.stop();
        return;
    }
    // A moment already past gives zero: a wake time of 1200 at 1250 would be -50, and the timer
    // fires on the next pass of the loop instead.
    m_wake.start(std::max(RouterSession::Time(0), *wake - now()));
}

bool SessionDriver::waitUntil(const std::function<bool()>& done,
                              std::optional<std::chrono::milliseconds> limit) {
    // The event may have arrived before the wait began, and a closed port would bring none, so
    // neither case enters the loop.
    if (done() || !isOpen())
        return done();
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &SessionDriver::lost, &loop, &QEventLoop::quit);
    connect(this, &SessionDriver::changed, &loop, [&] {
        if (done())
            loop.quit();
    });
    if (limit)
        deadline.start(*limit);
    loop.exec();
    // Tested again because the loop also ends on the deadline or a lost device.
    return done();
}

} // namespace kt9::ctl
