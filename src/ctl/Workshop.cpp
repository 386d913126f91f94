#include "Workshop.h"

#include "ConfigText.h"
#include "Console.h"
#include "DeviceIdentity.h"
#include "ExitStatus.h"
#include "OutcomeWait.h"

#include <QTime>
#include <algorithm>

namespace kt9::ctl {

namespace {

using namespace std::chrono_literals;

// How often the link looks at the ports while the adapter is missing: quick
// enough that a router plugged in is served at once, slow enough to cost
// nothing.
constexpr std::chrono::milliseconds kLookInterval = 250ms;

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

// The workshop is a loop over the link's outcomes: the device of --port
// (pinned when first seen and followed under whatever name it comes back
// as), the router's configuration there, the save, then, with --repeat, the
// router's presence until it goes or another answers in its place.
class Workshop {
  public:
    Workshop(const Invocation& invocation, Change change, RecordFile& record)
        : m_invocation(invocation), m_change(std::move(change)), m_record(record),
          m_session(invocation) {}

    int run() {
        RouterLink& link = m_session.link();
        link.setScanInterval(kLookInterval);
        m_entry = link.entryFor(m_invocation.portText);
        if (m_invocation.waitLimit)
            m_deadline = link.now() + *m_invocation.waitLimit;
        std::optional<Outcome> next; // a router that answered in place of the last
        for (;;) {
            const Outcome read = next ? *std::exchange(next, std::nullopt) : waitForRouter();
            const std::optional<ConfigRecord> current = recordOf(read);
            if (!current)
                return finish(read);
            const Wanted wanted = m_change(*current);
            std::optional<Outcome> saved;
            Said words;
            if (const int* refused = std::get_if<int>(&wanted)) {
                write(m_session.recordRow(read, std::nullopt,
                                          QStringLiteral("the change was refused")));
                words = {*refused, QStringLiteral("the change was refused")};
            } else {
                const SaveRequest request{std::get<ConfigRecord>(wanted)};
                saved = m_session.save(request.wanted);
                write(m_session.recordRow(read, saved));
                if (std::holds_alternative<kt9::Interrupted>(*saved))
                    return finish(*saved, true);
                words = said(request, *saved, m_session.wording());
                if (!m_invocation.repeat && !words.error.isEmpty())
                    printError(words.error);
            }
            if (!m_invocation.repeat) {
                if (words.status == Success)
                    printResult(QStringLiteral("Configuration updated: %1\n")
                                    .arg(assignmentsText(*storedBy(*saved))));
                return words.status;
            }
            reportRouter(saved, words);
            const Outcome presence = askAndWait(
                m_session.link(), PresenceRequest{saved ? storedBy(*saved) : std::nullopt});
            if (std::holds_alternative<kt9::Interrupted>(presence))
                return finish(presence);
            if (const auto* gone = std::get_if<RouterGone>(&presence); gone && gone->deviceLost)
                m_lastFailure.reset();
            // The wait for the next router runs from this one's going.
            if (m_invocation.waitLimit)
                m_deadline = link.now() + *m_invocation.waitLimit;
            if (std::holds_alternative<OtherRouter>(presence))
                next = presence;
        }
    }

  private:
    static std::optional<ConfigRecord> storedBy(const Outcome& saved) {
        if (const auto* verdict = std::get_if<SaveVerdict>(&saved))
            return verdict->outcome.reported;
        return std::nullopt;
    }

    // The adapter, then a router answering on it: the outcome of the read
    // that found one, or what ended the wait (an interrupt, the time limit).
    // Failures on the way are expected (the adapter missing, the router
    // still starting) and kept for the words should the limit pass.
    Outcome waitForRouter() {
        RouterLink& link = m_session.link();
        for (;;) {
            std::optional<std::chrono::milliseconds> left;
            if (m_deadline)
                left = std::max(*m_deadline - link.now(), RouterSession::Time(0));
            if (left && left->count() == 0 && m_lastFailure)
                return *m_lastFailure;
            const RequestId asked = link.ask(DeviceRequest{m_entry, m_session.portSpeed(), left});
            if (!link.hasOutcome(asked))
                sayWaiting(Waiting::Adapter);
            const Outcome device = awaitOutcomes({{&link, asked}}).first();
            if (!std::holds_alternative<DeviceReady>(device)) {
                if (std::holds_alternative<DeviceTimeLimit>(device) && m_lastFailure)
                    return *m_lastFailure;
                return device;
            }
            // A router plugged in is new: it talks at --baud.
            if (!m_invocation.autoBaud && link.speed() != m_invocation.baud)
                link.changeSpeed(m_invocation.baud);
            m_pinned = link.device();
            const Outcome read = m_session.readRouter();
            if (recordOf(read)) {
                m_waiting = Waiting::Nothing;
                return read;
            }
            if (std::holds_alternative<kt9::Interrupted>(read))
                return read;
            if (link.isOpen())
                sayWaiting(Waiting::Router);
            // An adapter gone since says more than a read of a router long
            // gone.
            if (std::holds_alternative<PortFailed>(read))
                m_lastFailure.reset();
            else
                m_lastFailure = read;
        }
    }

    enum class Waiting { Nothing, Adapter, Router };

    // One line on stderr as the workshop starts waiting for the adapter or
    // for a router on it, and again only when that changes, so that a wait
    // never looks like a hang.
    void sayWaiting(Waiting waiting) {
        if (std::exchange(m_waiting, waiting) == waiting)
            return;
        const RouterLink& link = m_session.link();
        printError(waiting == Waiting::Adapter
                       ? QStringLiteral("waiting for %1 to appear (Ctrl+C to stop)")
                             .arg(portAndDevice(m_invocation.portText, link.device()))
                       : QStringLiteral("waiting for a KT-9 on %1 (Ctrl+C to stop)")
                             .arg(link.port().name));
    }

    // One line per router: the time, which device, and what became of it.
    void reportRouter(const std::optional<Outcome>& saved, const Said& words) {
        m_statuses << words.status;
        QString result;
        const auto* verdict = saved ? std::get_if<SaveVerdict>(&*saved) : nullptr;
        if (words.status == Success)
            result = QStringLiteral("configured");
        else if (verdict && verdict->outcome.reported)
            result =
                QStringLiteral("differs: %1")
                    .arg(differenceTexts(verdict->outcome.differences).join(QStringLiteral("; ")));
        else
            result = QStringLiteral("not configured: %1").arg(words.error);
        printResult(QStringLiteral("%1\t%2\t%3\n")
                        .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")),
                             portAndDevice(m_session.link().port().name, m_pinned), result));
    }

    void write(const RecordRow& row) {
        if (m_record.isOpen() && !m_record.append(row))
            printError(m_record.error());
    }

    // The exit status is the worst of the routers' (the highest), so that a
    // failure is never lost; 130 only when the interrupt cut a router short.
    int finish(const Outcome& ended, bool cutShort = false) {
        const qsizetype routers = m_statuses.size();
        if (m_invocation.repeat && routers > 0) {
            const auto configured = std::count(m_statuses.cbegin(), m_statuses.cend(), Success);
            printResult(
                QStringLiteral("%1 %2: %3 configured, %4 not configured\n")
                    .arg(routers)
                    .arg(routers == 1 ? QStringLiteral("router") : QStringLiteral("routers"))
                    .arg(configured)
                    .arg(routers - configured));
        }
        const int worst =
            routers > 0 ? *std::max_element(m_statuses.cbegin(), m_statuses.cend()) : NoRouter;
        const bool interrupted = std::holds_alternative<kt9::Interrupted>(ended);
        if (interrupted && !cutShort)
            return routers > 0 ? worst : say(m_session.readRequest(), ended);
        if (interrupted)
            return std::max(say(m_session.readRequest(), ended), worst);
        // The time limit passed: what stood in the way last.
        const Said words = said(m_session.readRequest(), ended, m_session.wording());
        printError(QStringLiteral("%1 (waited %2)")
                       .arg(words.error, durationText(m_invocation.waitLimit.value_or(0ms))));
        return words.status;
    }

    int say(const Request& request, const Outcome& outcome) {
        const Said words = said(request, outcome, m_session.wording());
        if (!words.error.isEmpty())
            printError(words.error);
        return words.status;
    }

    const Invocation& m_invocation;
    Change m_change;
    RecordFile& m_record;
    PortSession m_session;
    PortEntry m_entry; // --port as the port list had it at the start
    DeviceIdentity m_pinned;
    std::optional<RouterSession::Time> m_deadline;
    // The last read that found no router on the adapter, since it came.
    std::optional<Outcome> m_lastFailure;
    QList<int> m_statuses; // one per router done
    Waiting m_waiting = Waiting::Nothing;
};

} // namespace

int runWorkshop(const Invocation& invocation, const Change& change, RecordFile& record) {
    Workshop workshop(invocation, change, record);
    return workshop.run();
}

} // namespace kt9::ctl
