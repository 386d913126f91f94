#include "Workshop.h"

#include "Commands.h"
#include "Console.h"
#include "DeviceIdentity.h"
#include "ExitStatus.h"
#include "PortEnumerator.h"
#include "RouterWords.h"
#include "ShutdownSignals.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <memory>

namespace kt9::ctl {

namespace {

using namespace std::chrono_literals;

// How often the port is looked for while it is missing or silent: quick
// enough that a router plugged in is served at once, slow enough to cost
// nothing.
constexpr std::chrono::milliseconds kLookInterval = 250ms;
// How often a configured router is asked whether it is still there.
constexpr std::chrono::milliseconds kPresenceInterval = 1s;

// How many presence checks in a row a router may miss before it counts as
// gone: one lost reply on a noisy line is no new router.
constexpr int kMissesBeforeGone = 3;

bool deviceExists(const QByteArray& device) {
    // A link whose target has gone (a simulator's, a by-id link) counts as gone.
    return QFileInfo::exists(QFile::decodeName(device));
}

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

class Workshop {
  public:
    Workshop(const Invocation& invocation, Change change, RecordFile& record)
        : m_invocation(invocation), m_change(std::move(change)), m_record(record) {
        QObject::connect(&m_signals, &ShutdownSignals::received, [] { LinkWait::interrupt(); });
    }

    int run() {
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
            const SaveResult outcome = m_session->changeAndSave(m_current, m_change);
            if (outcome.status == Interrupted)
                return finish(Wait::CutShort);
            record(outcome);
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

    // The adapter of --port, pinned to its identity the first time it is
    // seen, and followed under whatever name the kernel gives it: never
    // another, and never a guess between two that look alike.
    std::optional<PortEntry> findAdapter() {
        m_ports.refresh();
        const QList<PortEntry>& present = m_ports.entries();
        if (m_pinned.isNull()) {
            const PortEntry entry = portEntry(m_invocation.portText, present);
            if (!deviceExists(entry.device))
                return notFound(QStringLiteral("%1 did not appear").arg(m_invocation.portText));
            m_pinned = DeviceIdentity::of(entry, present);
            m_pinnedPath = entry.device;
            return entry;
        }
        if (m_pinned.kind() == DeviceIdentity::Kind::Path ||
            m_pinned.kind() == DeviceIdentity::Kind::Unknown) {
            // Nothing but the path tells this device: it is used while the
            // path leads to it.
            if (!deviceExists(m_pinnedPath))
                return notFound(QStringLiteral("%1 did not appear").arg(m_invocation.portText));
            PortEntry entry;
            entry.name = m_invocation.portText;
            entry.device = m_pinnedPath;
            return entry;
        }
        const DeviceIdentity::Match match = m_pinned.lookup(present);
        switch (match.result) {
        case DeviceIdentity::Lookup::Found:
            return present[match.index];
        case DeviceIdentity::Lookup::Ambiguous:
            return notFound(QStringLiteral("more than one adapter is %1: not guessing which; "
                                           "unplug the other")
                                .arg(m_pinned.describe()));
        case DeviceIdentity::Lookup::Absent:
            break;
        }
        return notFound(QStringLiteral("%1 (%2) did not appear")
                            .arg(m_invocation.portText, m_pinned.describe()));
    }

    std::optional<PortEntry> notFound(const QString& why) {
        m_failure = {PortNotOpened, why};
        return std::nullopt;
    }

    // Looks for the adapter until a router answers there, the time limit
    // passes or kt9ctl is interrupted. Failures on the way are expected
    // (the adapter is missing, the router still starting) and kept for the
    // message should the limit pass.
    Wait waitForRouter() {
        m_waiting = true;
        m_session.reset();
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            if (LinkWait::interrupted())
                return m_cutShort ? Wait::CutShort : Wait::Interrupted;
            if (m_invocation.waitLimit &&
                std::chrono::milliseconds(waited.elapsed()) >= *m_invocation.waitLimit)
                return Wait::TimedOut;
            if (const std::optional<PortEntry> adapter = findAdapter();
                adapter && routerAnswers(*adapter))
                return Wait::Done;
            pause(kLookInterval);
        }
    }

    bool routerAnswers(const PortEntry& adapter) {
        m_invocation.port = adapter;
        auto session = std::make_unique<PortSession>(m_invocation,
                                                     [this](const QString& text) { said(text); });
        if (const auto failure = session->open()) {
            m_failure.status = *failure;
            // A search for the speed was under way: the router is being read.
            m_cutShort = *failure == Interrupted;
            return false;
        }
        int status = Success;
        const auto current = session->readConfiguration(&status);
        if (!current) {
            m_failure.status = status;
            m_cutShort = status == Interrupted;
            return false;
        }
        m_session = std::move(session);
        m_current = *current;
        m_port = adapter.name;
        return true;
    }

    // Returns once the router has gone (its adapter vanished, or it missed
    // several checks in a row), or when another router answers in its place.
    Gone waitUntilGone() {
        int misses = 0;
        for (;;) {
            pause(kPresenceInterval);
            if (LinkWait::interrupted())
                return {true, {}};
            if (m_session->listener().events().lost || !deviceExists(m_invocation.port->device))
                return {};
            const std::optional<ConfigRecord> answer = presenceCheck();
            if (LinkWait::interrupted())
                return {true, {}};
            if (m_session->listener().events().lost)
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
        LinkListener& listener = m_session->listener();
        QList<qint32> speeds{listener.speed()};
        if (m_stored)
            if (const auto saved = speedOf(m_stored->rateIndex); saved && *saved != speeds.first())
                speeds << *saved;
        for (const qint32 baud : speeds) {
            if (baud != listener.speed())
                listener.link().changeSpeed(baud);
            listener.clearEvents();
            listener.link().read();
            const SessionEvents& events = listener.events();
            listener.waitUntil([&] { return !events.records.isEmpty() || events.readUnanswered; });
            if (!events.records.isEmpty())
                return events.records.first();
            if (events.lost || LinkWait::interrupted())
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
    void record(const SaveResult& outcome) {
        if (!m_record.isOpen())
            return;
        RecordRow row = m_session->recordRow(m_current, outcome);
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

    static void pause(std::chrono::milliseconds duration) {
        LinkWait::until([] { return false; }, duration);
    }

    struct Failure {
        int status;
        QString text;
    };

    Invocation m_invocation; // its device follows the port's current path
    Change m_change;
    RecordFile& m_record;
    ShutdownSignals m_signals;
    bool m_cutShort = false;
    bool m_waiting = true;
    PortEnumerator m_ports;
    DeviceIdentity m_pinned;
    QByteArray m_pinnedPath;
    QString m_port; // the adapter's name when its router answered
    std::unique_ptr<PortSession> m_session;
    ConfigRecord m_current;
    // What the last router reported it stored.
    std::optional<ConfigRecord> m_stored;
    Failure m_failure{NoRouter, {}};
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
