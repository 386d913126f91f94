/*
 * Runs kt9ctl's event-loop wait and collects what a router link reports meanwhile. The running
 * wait is kept in g_wait; a link's events go through heard() into m_events, and its changed signal
 * leads to recheck(), which quits the loop once the wait's condition holds. The interrupt flag is
 * not cleared once set, so it also ends later waits that may be interrupted.
 */
#include "LinkListener.h"

#include <QEventLoop>
#include <QTimer>

namespace kt9::ctl {

namespace {

// The wait running now, if any, and kt9ctl's stop request.
struct RunningWait {
    // Null while no wait runs. The pointers refer to until()'s local loop and its caller's
    // function, so they must not outlive that call.
    QEventLoop* loop = nullptr;
    const std::function<bool()>* done = nullptr;
    LinkWait::OnInterrupt onInterrupt = LinkWait::OnInterrupt::Stop;
};
RunningWait g_wait;
bool g_interrupted = false;

// kt9ctl's words for a failure of the port, after "PORT: ".
struct PortFailureWords {
    std::optional<QString> operator()(const SpeedChangeFailed& failed) const {
        return QStringLiteral("cannot set %1 baud: %2").arg(failed.baud).arg(failed.reason);
    }
    std::optional<QString> operator()(const WriteFailed& failed) const {
        return QStringLiteral("cannot write: %1").arg(failed.reason);
    }
    std::optional<QString> operator()(const OutputDropped& dropped) const {
        return QStringLiteral("the port is not taking output: %1 bytes not sent")
            .arg(dropped.bytes);
    }
    std::optional<QString> operator()(const DeviceLost&) const {
        return QStringLiteral("the device vanished");
    }
    // The rest tell how the port is followed, not that it failed.
    template <typename Other> std::optional<QString> operator()(const Other&) const {
        return std::nullopt;
    }
};

// Dereferences g_wait.done unchecked: call it only while a wait is set, as recheck() makes sure by
// testing the loop first.
bool waitIsOver() {
    return (*g_wait.done)() || (g_interrupted && g_wait.onInterrupt == LinkWait::OnInterrupt::Stop);
}

} // namespace

bool LinkWait::until(const std::function<bool()>& done,
                     std::optional<std::chrono::milliseconds> limit, OnInterrupt onInterrupt) {
    Q_ASSERT_X(!g_wait.loop, "LinkWait::until", "waits do not nest");
    const RunningWait outer = g_wait;
    QEventLoop loop;
    g_wait = {&loop, &done, onInterrupt};
    // The condition is tested before the loop starts because quit() has no effect on a loop that
    // is not yet running. Without this test, a wait whose condition already held could sit until
    // its limit, or for ever without one.
    if (!waitIsOver()) {
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Without a limit the timer is never started, and only recheck() ends the loop.
        if (limit)
            deadline.start(*limit);
        loop.exec();
    }
    g_wait = outer;
    // Asked afresh, since the loop may have ended by the deadline or an interrupt; the answer
    // tells whether the condition holds, not why the wait ended.
    return done();
}

void LinkWait::recheck() {
    if (g_wait.loop && waitIsOver())
        g_wait.loop->quit();
}

void LinkWait::interrupt() {
    g_interrupted = true;
    recheck();
}

bool LinkWait::interrupted() {
    return g_interrupted;
}

LinkListener::LinkListener(SessionSettings settings, QObject* parent)
    : QObject(parent), m_link(std::move(settings)) {
    connect(&m_link, &RouterLink::sessionEvent, this,
            [this](const SessionEvent& event) { heard(event); });
    connect(&m_link, &RouterLink::linkEvent, this,
            [this](const LinkEvent& event) { heard(event); });
    // Our own signal goes out before the recheck, so directly connected slots have run by the time
    // the wait's condition is tested.
    connect(&m_link, &RouterLink::changed, this, [this] {
        emit changed();
        LinkWait::recheck();
    });
}

bool LinkListener::open(const PortEntry& port, PortSpeed speed) {
    if (!m_link.open(port, speed)) {
        m_openError = QStringLiteral("Error opening %1: %2")
                          .arg(QString::fromLocal8Bit(port.device), m_link.reason());
        return false;
    }
    m_openError.clear();
    return true;
}

// Records and saves pile up in order, while a later firmware version or search report replaces the
// earlier one. An event without a branch here is ignored.
void LinkListener::heard(const SessionEvent& event) {
    if (const auto* arrived = std::get_if<ConfigurationArrived>(&event))
        m_events.records.append(arrived->record);
    else if (const auto* judged = std::get_if<SaveJudged>(&event))
        m_events.saves.append(judged->outcome);
    else if (const auto* firmware = std::get_if<FirmwareReported>(&event))
        m_events.firmware = firmware->version;
    else if (const auto* gaveUp = std::get_if<SearchGaveUp>(&event))
        m_events.gaveUp = gaveUp->report;
    else if (std::holds_alternative<ReadUnanswered>(event))
        m_events.readUnanswered = true;
    else if (std::holds_alternative<FramingErrorSeen>(event))
        ++m_events.framingErrors;
    else if (std::holds_alternative<SaveRefusedNothingRead>(event))
        m_events.saveNotSent = true;
}

void LinkListener::heard(const LinkEvent& event) {
    // A speed refused while the search steps through them is a line of the
    // search's report, and the search goes on.
    if (std::holds_alternative<SpeedChangeFailed>(event) && m_link.linkState() == lsSearching &&
        !m_link.searchReport().attempts.isEmpty())
        return;
    // These tests are not chained: dropped output marks the save as not sent and also sets
    // portFailure below, and a lost device sets both `lost` and portFailure.
    if (std::holds_alternative<DeviceLost>(event))
        m_events.lost = true;
    if (std::holds_alternative<OutputDropped>(event))
        m_events.saveNotSent = true;
    if (std::optional<QString> failure = std::visit(PortFailureWords{}, event))
        m_events.portFailure = std::move(failure);
}

bool LinkListener::waitUntil(const std::function<bool()>& done,
                             std::optional<std::chrono::milliseconds> limit,
                             LinkWait::OnInterrupt onInterrupt) {
    // A failure from before the wait ends it at once, because portFailure stays set until
    // clearEvents(). A false result therefore can mean time, interrupt, failure or a closed port;
    // events() and the link tell which.
    LinkWait::until([&] { return done() || m_events.portFailure || !m_link.isOpen(); }, limit,
                    onInterrupt);
    return done();
}

} // namespace kt9::ctl
