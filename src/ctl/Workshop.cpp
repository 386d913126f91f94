#include "Workshop.h"

#include "Console.h"
#include "DeviceIdentity.h"
#include "ExitStatus.h"
#include "RouterFinder.h"
#include "RouterWords.h"
#include "ShutdownSignals.h"

#include <QTime>
#include <memory>

namespace kt9::ctl {

namespace {

using namespace std::chrono_literals;

// How often the link looks at the ports while the adapter is missing: quick
// enough that a router plugged in is served at once, slow enough to cost
// nothing.
constexpr std::chrono::milliseconds kLookInterval = 250ms;
// How long after one answer a configured router is asked again whether it
// is still there.
constexpr std::chrono::milliseconds kPresenceInterval = 1s;

// How many presence checks in a row a router may miss before it counts as
// gone: one lost reply on a noisy line is no new router.
constexpr int kMissesBeforeGone = 3;

// "ttyUSB0 (0403:6001 serial A1B2C3)": the port as the kernel names it now,
// and the adapter it stands for; a path alone when it is both.
QString portAndDevice(const QString& port, const DeviceIdentity& device) {
    const QString identity = device.describe();
    return identity.isEmpty() || identity == port ? port
                                                  : QStringLiteral("%1 (%2)").arg(port, identity);
}

// "90 s", or "1500 ms" when not whole seconds.
QString durationText(std::chrono::milliseconds duration) {
    return duration.count() % 1000 == 0 ? QStringLiteral("%1 s").arg(duration.count() / 1000)
                                        : QStringLiteral("%1 ms").arg(duration.count());
}

// The workshop is the link following the adapter of --port: the link pins
// the adapter when it first sees it, looks at the ports on its own timer,
// opens the adapter when it comes (under whatever name) and reports what it
// does; the workshop asks the router there, saves, and asks now and then
// whether the router is still there. It waits in one place (LinkWait), and
// what the link reports only sets the flags it waits on.
class Workshop {
  public:
    Workshop(const Invocation& invocation, Change change, RecordFile& record)
        : m_invocation(invocation), m_change(std::move(change)), m_record(record),
          m_listener(sessionSettings(invocation)),
          m_messages(
              m_invocation, [this](const QString& text) { said(text); }, &m_listener) {
        QObject::connect(&m_signals, &ShutdownSignals::received, [] { LinkWait::interrupt(); });
        RouterLink& link = m_listener.link();
        QObject::connect(&link, &RouterLink::linkEvent, &m_context,
                         [this](const LinkEvent& event) { heard(event); });
        QObject::connect(&link, &RouterLink::sessionEvent, &m_context,
                         [this](const SessionEvent& event) { heard(event); });
    }

    int run() {
        RouterLink& link = m_listener.link();
        link.setScanInterval(kLookInterval);
        m_entry = link.entryFor(m_invocation.portText);
        m_failure = {PortNotOpened, QStringLiteral("%1 did not appear").arg(m_invocation.portText)};
        link.waitForDevice(m_entry, m_messages.portSpeed());
        std::optional<ConfigRecord> next;
        for (;;) {
            if (!next) {
                const Wait waited = waitForRouter();
                if (waited != Wait::Done)
                    return finish(waited);
            } else {
                m_current = *std::exchange(next, std::nullopt);
            }
            m_waiting = false;
            PortSession session(
                m_invocation, [this](const QString& text) { said(text); }, &m_listener);
            const SaveResult outcome = session.changeAndSave(m_current, m_change);
            if (outcome.status == Interrupted)
                return finish(Wait::CutShort);
            record(session, outcome);
            if (!m_invocation.repeat)
                return reportSave(m_invocation, outcome);
            reportRouter(outcome);
            const Gone gone = waitUntilGone();
            if (gone.interrupted)
                return finish(Wait::Interrupted);
            next = gone.nextRouter;
        }
    }

  private:
    // CutShort: interrupted while a router was being read, before anything
    // was sent to it.
    enum class Wait { Done, Interrupted, CutShort, TimedOut };
    struct Gone {
        bool interrupted = false;
        // Another router answered on the same adapter: its configuration.
        std::optional<ConfigRecord> nextRouter;
    };

    // What the link reports sets what the waits look at; nothing is sent
    // from here.
    void heard(const LinkEvent& event) {
        if (std::holds_alternative<DeviceAppeared>(event) ||
            std::holds_alternative<Reattached>(event)) {
            m_appeared = true;
        } else if (const auto* lost = std::get_if<DeviceLost>(&event)) {
            m_lost = true;
            m_followed = lost->waiting;
            m_asking = false;
            m_failure = {PortNotOpened,
                         m_pinned.isNull() || m_pinned.describe() == m_entry.name
                             ? QStringLiteral("%1 did not appear").arg(m_invocation.portText)
                             : QStringLiteral("%1 (%2) did not appear")
                                   .arg(m_invocation.portText, m_pinned.describe())};
        } else if (const auto* ambiguous = std::get_if<ReattachAmbiguous>(&event)) {
            m_failure = {PortNotOpened, QStringLiteral("more than one adapter is %1: not "
                                                       "guessing which; unplug the other")
                                            .arg(ambiguous->device.describe())};
        } else if (const auto* failed = std::get_if<ReattachFailed>(&event)) {
            m_failure = {PortNotOpened,
                         QStringLiteral("Error opening %1: %2").arg(failed->port, failed->reason)};
        } else if (std::holds_alternative<TimeLimitPassed>(event)) {
            m_timedOut = true;
        }
    }

    void heard(const SessionEvent& event) {
        if (const auto* arrived = std::get_if<ConfigurationArrived>(&event))
            m_answer = arrived->record;
        else if (std::holds_alternative<ReadUnanswered>(event))
            m_unanswered = true;
    }

    // Asks the router on the open adapter: at --baud, or searching its speed
    // (--auto). `opened`: the link has just opened the adapter, and an
    // automatic search is already under way.
    void ask(bool opened) {
        RouterLink& link = m_listener.link();
        m_listener.clearEvents();
        m_answer.reset();
        m_unanswered = false;
        m_asking = true;
        if (m_invocation.autoBaud) {
            if (!opened)
                link.askAgain();
            m_search = std::make_unique<SpeedSearch>(m_listener);
            return;
        }
        if (link.speed() != m_invocation.baud)
            link.changeSpeed(m_invocation.baud);
        link.read();
    }

    [[nodiscard]] bool routerAnswered() const {
        if (!m_asking)
            return false;
        return m_invocation.autoBaud ? m_search && m_search->isDone() && m_search->record()
                                     : m_answer.has_value();
    }

    [[nodiscard]] bool askEnded() const {
        if (m_invocation.autoBaud)
            return m_search && m_search->isDone() && !m_search->record();
        return m_unanswered;
    }

    // Waits until a router answers on the adapter, the time limit passes or
    // kt9ctl is interrupted. Failures on the way are expected (the adapter
    // is missing, the router still starting) and kept for the message
    // should the limit pass.
    Wait waitForRouter() {
        RouterLink& link = m_listener.link();
        m_waiting = true;
        m_timedOut = false;
        if (m_invocation.waitLimit)
            link.setTimeLimit(*m_invocation.waitLimit);
        else
            link.clearTimeLimit();
        // An adapter the link has just opened is asked below.
        if (link.isOpen() && !m_appeared)
            ask(false);
        for (;;) {
            if (std::exchange(m_appeared, false)) {
                m_pinned = link.device();
                ask(true);
            }
            if (std::exchange(m_lost, false)) {
                m_search.reset();
                // Nothing but its path tells this adapter apart: it is
                // used again once the path leads somewhere.
                if (!m_followed)
                    link.waitForDevice(m_entry, m_messages.portSpeed());
            }
            LinkWait::until([this] {
                return m_appeared || m_lost || routerAnswered() || askEnded() || m_timedOut;
            });
            if (LinkWait::interrupted())
                return m_asking && link.isOpen() ? Wait::CutShort : Wait::Interrupted;
            if (routerAnswered()) {
                link.clearTimeLimit();
                m_current = m_invocation.autoBaud ? *m_search->record() : *m_answer;
                m_search.reset();
                m_asking = false;
                m_port = link.port().name;
                m_pinned = link.device();
                return Wait::Done;
            }
            if (m_timedOut)
                return Wait::TimedOut;
            if (askEnded()) {
                m_failure = {NoRouter, m_messages.noAnswer()};
                if (m_invocation.autoBaud)
                    m_failure.text = QStringLiteral("no KT-9 answered on %1 at %2 baud")
                                         .arg(m_invocation.portText, speedList());
                m_search.reset();
                m_asking = false;
                if (link.isOpen())
                    ask(false);
            }
        }
    }

    // Returns once the router has gone (its adapter vanished, or it missed
    // several checks in a row), or when another router answers in its place.
    // The checks are paced by the link's time limit: a pause, then a read
    // with its own limit.
    Gone waitUntilGone() {
        RouterLink& link = m_listener.link();
        int misses = 0;
        for (;;) {
            m_timedOut = false;
            link.setTimeLimit(kPresenceInterval);
            LinkWait::until([this] { return m_timedOut || m_lost; });
            if (LinkWait::interrupted())
                return {true, {}};
            if (m_lost)
                return {};
            const std::optional<ConfigRecord> answer = presenceCheck();
            if (LinkWait::interrupted())
                return {true, {}};
            if (m_lost)
                return {};
            if (!answer) {
                if (++misses >= kMissesBeforeGone)
                    return {};
                continue;
            }
            misses = 0;
            // A router that holds something else than what was just stored
            // is not the one configured. Without its word on the save, its
            // first answer is what it holds.
            if (!m_stored)
                m_stored = answer;
            else if (*answer != *m_stored)
                return {false, answer};
        }
    }

    // Asks for the configuration; a router whose speed the profile changed
    // may answer at the new one.
    std::optional<ConfigRecord> presenceCheck() {
        RouterLink& link = m_listener.link();
        QList<qint32> speeds{link.speed()};
        if (m_stored)
            if (const auto saved = speedOf(m_stored->rateIndex); saved && *saved != speeds.first())
                speeds << *saved;
        for (const qint32 baud : speeds) {
            if (baud != link.speed())
                link.changeSpeed(baud);
            m_answer.reset();
            m_unanswered = false;
            link.read();
            LinkWait::until([this] { return m_answer || m_unanswered || m_lost; });
            if (m_answer)
                return std::exchange(m_answer, std::nullopt);
            if (m_lost || LinkWait::interrupted())
                return std::nullopt;
        }
        return std::nullopt;
    }

    // One line per router: the time, which device, and what became of it.
    void reportRouter(const SaveResult& outcome) {
        ++m_routers;
        m_lastStatus = outcome.status;
        QString result;
        if (outcome.status == Success) {
            ++m_configured;
            result = QStringLiteral("configured");
        } else if (!outcome.differences.isEmpty()) {
            result =
                QStringLiteral("differs: %1").arg(outcome.differences.join(QStringLiteral("; ")));
        } else {
            result = QStringLiteral("not configured: %1").arg(m_failure.text);
        }
        m_stored = outcome.stored;
        printResult(QStringLiteral("%1\t%2\t%3\n")
                        .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")),
                             portAndDevice(m_port, m_pinned), result));
    }

    // The router's row of the record, when one is kept.
    void record(const PortSession& session, const SaveResult& outcome) {
        if (!m_record.isOpen())
            return;
        RecordRow row = session.recordRow(m_current, outcome);
        row.port = m_port;
        row.adapter = portAndDevice(m_port, m_pinned) == m_port ? QString() : m_pinned.describe();
        if (!m_record.append(row))
            printError(m_record.error());
    }

    int finish(Wait waited) {
        if (waited == Wait::CutShort)
            printError(QStringLiteral("interrupted while reading the KT-9 on %1: nothing was sent "
                                      "to it")
                           .arg(m_invocation.portText));
        if (m_invocation.repeat && m_routers > 0) {
            printResult(
                QStringLiteral("%1 %2: %3 configured, %4 not configured\n")
                    .arg(m_routers)
                    .arg(m_routers == 1 ? QStringLiteral("router") : QStringLiteral("routers"))
                    .arg(m_configured)
                    .arg(m_routers - m_configured));
            return waited == Wait::CutShort ? int(Interrupted) : m_lastStatus;
        }
        if (waited == Wait::CutShort)
            return Interrupted;
        if (waited == Wait::Interrupted) {
            printError(QStringLiteral("interrupted before a KT-9 answered on %1")
                           .arg(m_invocation.portText));
            return NoRouter;
        }
        printError(QStringLiteral("%1 (waited %2)")
                       .arg(m_failure.text, durationText(m_invocation.waitLimit.value_or(0ms))));
        return m_failure.status;
    }

    // What the session says: kept quietly while waiting for a router, since
    // failures are expected then; said at once afterwards, unless a line per
    // router says it.
    void said(const QString& text) {
        m_failure.text = text;
        if (!m_waiting && !m_invocation.repeat)
            printError(text);
    }

    struct Failure {
        int status;
        QString text;
    };

    const Invocation& m_invocation;
    Change m_change;
    RecordFile& m_record;
    ShutdownSignals m_signals;
    QObject m_context; // for the connections to the link
    LinkListener m_listener;
    // The session's words for a failure, over the workshop's link.
    PortSession m_messages;
    PortEntry m_entry; // --port as the port list had it at the start
    DeviceIdentity m_pinned;
    QString m_port; // the adapter's name when its router answered
    ConfigRecord m_current;
    // What the last router reported it stored.
    std::optional<ConfigRecord> m_stored;
    Failure m_failure{NoRouter, {}};
    // What the link reported, for the waits.
    bool m_appeared = false;
    bool m_lost = false;
    bool m_followed = false; // the link waits for the lost adapter itself
    bool m_timedOut = false;
    std::optional<ConfigRecord> m_answer;
    bool m_unanswered = false;
    // A read or a search for the router's speed is under way.
    bool m_asking = false;
    std::unique_ptr<SpeedSearch> m_search;
    bool m_waiting = true;
    int m_routers = 0;
    int m_configured = 0;
    int m_lastStatus = NoRouter;
};

} // namespace

int runWorkshop(const Invocation& invocation, const Change& change, RecordFile& record) {
    // Nothing has opened a port yet, so no thread of ours runs: from here on
    // SIGINT and SIGTERM end the wait through the event loop, with a summary.
    ShutdownSignals::block();
    Workshop workshop(invocation, change, record);
    return workshop.run();
}

} // namespace kt9::ctl
