#include "Workshop.h"

#include "Commands.h"
#include "Console.h"
#include "DeviceIdentity.h"
#include "ExitStatus.h"
#include "PortEnumerator.h"
#include "RouterWords.h"
#include "ShutdownSignals.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <QTimer>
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

bool deviceExists(const QByteArray& device) {
    // A link whose target has gone (a simulator's, a by-id link) counts as gone.
    return QFileInfo::exists(QFile::decodeName(device));
}

// The device as the port list knows it (a USB adapter by its ids and serial
// number), or by its path when the list does not hold it.
DeviceIdentity identityOf(const QByteArray& device) {
    const QString canonical = QFileInfo(QFile::decodeName(device)).canonicalFilePath();
    PortEnumerator ports;
    ports.refresh();
    for (const PortEntry& entry : ports.entries())
        if (QFileInfo(QFile::decodeName(entry.device)).canonicalFilePath() == canonical)
            return DeviceIdentity::of(entry, ports.entries());
    PortEntry entry;
    entry.name = PortEnumerator::displayName(device);
    entry.device = device;
    return DeviceIdentity::of(entry, {entry});
}

// "90 s", or "1500 ms" when not whole seconds.
QString durationText(std::chrono::milliseconds duration) {
    return duration.count() % 1000 == 0 ? QStringLiteral("%1 s").arg(duration.count() / 1000)
                                        : QStringLiteral("%1 ms").arg(duration.count());
}

class Workshop {
  public:
    Workshop(const Invocation& invocation, Change change)
        : m_invocation(invocation), m_change(std::move(change)) {
        QObject::connect(&m_signals, &ShutdownSignals::received, [this] {
            m_interrupted = true;
            wake();
        });
    }

    int run() {
        for (;;) {
            const Wait waited = waitForRouter();
            if (waited != Wait::Done)
                return finish(waited);
            m_waiting = false;
            const SaveResult outcome = m_session->changeAndSave(m_current, m_change);
            if (!m_invocation.repeat)
                return reportSave(m_invocation, outcome);
            reportRouter(outcome);
            if (waitUntilGone() == Wait::Interrupted)
                return finish(Wait::Interrupted);
        }
    }

  private:
    enum class Wait { Done, Interrupted, TimedOut };

    // Looks for the port until a router answers there, the time limit
    // passes or kt9ctl is interrupted. Failures on the way are expected
    // (the port is missing, the router still starting) and kept for the
    // message should the limit pass.
    Wait waitForRouter() {
        m_waiting = true;
        m_session.reset();
        m_lost = false;
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            if (m_interrupted)
                return Wait::Interrupted;
            if (m_invocation.waitLimit &&
                std::chrono::milliseconds(waited.elapsed()) >= *m_invocation.waitLimit)
                return Wait::TimedOut;
            // A name from the port list resolves only while the port is listed.
            const QByteArray device = resolvePort(m_invocation.portText);
            if (!deviceExists(device))
                m_failure = {PortNotOpened,
                             QStringLiteral("%1 did not appear").arg(m_invocation.portText)};
            else if (routerAnswers(device))
                return Wait::Done;
            pause(kLookInterval);
        }
    }

    bool routerAnswers(const QByteArray& device) {
        m_invocation.device = device;
        auto session = std::make_unique<PortSession>(m_invocation,
                                                     [this](const QString& text) { said(text); });
        if (const auto failure = session->open()) {
            m_failure.status = *failure;
            return false;
        }
        int status = Success;
        const auto current = session->readConfiguration(&status);
        if (!current) {
            m_failure.status = status;
            return false;
        }
        m_session = std::move(session);
        m_current = *current;
        m_identity = identityOf(device);
        m_lost = false;
        QObject::connect(&m_session->driver(), &SessionDriver::lost, [this] {
            m_lost = true;
            wake();
        });
        return true;
    }

    // Returns once the router has gone: its device vanished, or it no longer
    // answers.
    Wait waitUntilGone() {
        for (;;) {
            pause(kPresenceInterval);
            if (m_interrupted)
                return Wait::Interrupted;
            if (m_lost || !deviceExists(*m_invocation.device) || !stillAnswers())
                return Wait::Done;
        }
    }

    // A router whose speed the profile changed may answer at the new one.
    bool stillAnswers() {
        SessionDriver& driver = m_session->driver();
        QList<qint32> speeds{driver.speed()};
        if (const auto saved = speedOf(m_saved.rateIndex); saved && *saved != speeds.first())
            speeds << *saved;
        for (const qint32 baud : speeds) {
            if (baud != driver.speed())
                driver.changeSpeed(baud);
            driver.clearEvents();
            driver.apply(driver.session().read(driver.now()));
            const SessionEvents& events = driver.events();
            driver.waitUntil([&] { return !events.records.isEmpty() || events.readUnanswered; });
            if (!events.records.isEmpty())
                return true;
            if (m_lost || m_interrupted)
                return false;
        }
        return false;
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
        if (outcome.stored)
            m_saved = *outcome.stored;
        printResult(QStringLiteral("%1\t%2\t%3\n")
                        .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")),
                             m_identity.describe(), result));
    }

    int finish(Wait waited) {
        if (m_invocation.repeat && m_routers > 0) {
            printResult(
                QStringLiteral("%1 %2: %3 configured, %4 not configured\n")
                    .arg(m_routers)
                    .arg(m_routers == 1 ? QStringLiteral("router") : QStringLiteral("routers"))
                    .arg(m_configured)
                    .arg(m_routers - m_configured));
            return m_lastStatus;
        }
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

    void pause(std::chrono::milliseconds duration) {
        if (m_interrupted || m_lost)
            return;
        QEventLoop loop;
        QTimer::singleShot(duration, &loop, &QEventLoop::quit);
        m_pause = &loop;
        loop.exec();
        m_pause = nullptr;
    }

    void wake() {
        if (m_pause)
            m_pause->quit();
    }

    struct Failure {
        int status;
        QString text;
    };

    Invocation m_invocation; // its device follows the port's current path
    Change m_change;
    ShutdownSignals m_signals;
    bool m_interrupted = false;
    bool m_waiting = true;
    bool m_lost = false;
    QEventLoop* m_pause = nullptr;
    std::unique_ptr<PortSession> m_session;
    ConfigRecord m_current;
    ConfigRecord m_saved;
    DeviceIdentity m_identity;
    Failure m_failure{NoRouter, {}};
    int m_routers = 0;
    int m_configured = 0;
    int m_lastStatus = NoRouter;
};

} // namespace

int runWorkshop(const Invocation& invocation, const Change& change) {
    // Nothing has opened a port yet, so no thread of ours runs: from here on
    // SIGINT and SIGTERM end the wait through the event loop, with a summary.
    ShutdownSignals::block();
    Workshop workshop(invocation, change);
    return workshop.run();
}

} // namespace kt9::ctl
