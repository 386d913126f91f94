#include "PortSession.h"

#include "ConfigText.h"
#include "Console.h"
#include "ExitStatus.h"
#include "RouterFinder.h"
#include "RouterWords.h"

namespace kt9::ctl {

namespace {

// A line that garbles one reply may garble the next; past this many the
// router is reported as not answering.
constexpr int kMaxResends = 3;

SaveResult failed(int status) {
    SaveResult result;
    result.status = status;
    return result;
}

SessionSettings settingsFor(const Invocation& invocation) {
    SessionSettings settings;
    settings.searchSteps = RouterFinder::searchSteps();
    settings.framingResendLimit = kMaxResends;
    settings.saveAnswerTime = invocation.timeout;
    settings.readAnswerTime = invocation.timeout;
    return settings;
}

} // namespace

QString framingNote(const QList<qint32>& speeds) {
    if (speeds.isEmpty())
        return {};
    QStringList names;
    for (const qint32 baud : speeds)
        names << QString::number(baud);
    return QStringLiteral(" (framing errors seen at %1 baud)")
        .arg(names.join(QStringLiteral(", ")));
}

PortSession::PortSession(const Invocation& invocation, ErrorSink report)
    : m_invocation(invocation), m_report(std::move(report)), m_listener(settingsFor(invocation)) {}

std::optional<int> PortSession::open() {
    if (!m_invocation.device) {
        m_report(QStringLiteral("%1: no port given; use --port PORT (kt9ctl ports lists them)")
                     .arg(m_invocation.command));
        return UsageError;
    }
    const qint32 baud =
        m_invocation.autoBaud ? RouterFinder::probeOrder().first() : m_invocation.baud;
    if (!m_listener.open(*m_invocation.device, baud, m_invocation.autoBaud)) {
        m_report(m_listener.openError());
        return PortNotOpened;
    }
    if (!m_invocation.autoBaud)
        return std::nullopt;
    const SessionEvents& events = m_listener.events();
    m_listener.waitUntil([&] { return !events.records.isEmpty() || events.gaveUp; });
    if (const auto failed = portFailed())
        return failed;
    if (events.records.isEmpty()) {
        m_report(QStringLiteral("no KT-9 answered on %1 at %2 baud%3")
                     .arg(m_invocation.portText, speedList(),
                          framingNote(RouterFinder::framingErrorSpeeds(
                              m_listener.link().session().searchReport()))));
        return NoRouter;
    }
    m_found = events.records.first();
    return std::nullopt;
}

std::optional<ConfigRecord> PortSession::readConfiguration(int* status) {
    if (m_found)
        return std::exchange(m_found, std::nullopt);
    m_listener.clearEvents();
    m_listener.link().read();
    const SessionEvents& events = m_listener.events();
    m_listener.waitUntil([&] { return !events.records.isEmpty() || events.readUnanswered; });
    if (!events.records.isEmpty())
        return events.records.first();
    if (const auto failed = portFailed()) {
        *status = *failed;
        return std::nullopt;
    }
    m_report(noAnswer());
    *status = NoRouter;
    return std::nullopt;
}

QString PortSession::noAnswer() const {
    const qint32 baud = m_listener.speed();
    QString text =
        QStringLiteral("no KT-9 answered on %1 at %2 baud%3")
            .arg(m_invocation.portText)
            .arg(baud)
            .arg(m_listener.events().framingErrors > 0 ? framingNote({baud}) : QString());
    if (!m_invocation.autoBaud)
        text += QStringLiteral("; try --auto, or kt9ctl find");
    return text;
}

SaveResult PortSession::changeAndSave(const ConfigRecord& current, const Change& change) {
    const Wanted wanted = change(current);
    if (const int* refused = std::get_if<int>(&wanted))
        return failed(*refused);
    return save(std::get<ConfigRecord>(wanted));
}

SaveResult PortSession::save(const ConfigRecord& wanted) {
    m_listener.clearEvents();
    m_listener.link().save(wanted);
    const SessionEvents& events = m_listener.events();
    // The session gives the router its time limit to answer, then reports
    // the save unanswered.
    m_listener.waitUntil([&] { return !events.saves.isEmpty(); });
    if (events.saves.isEmpty()) {
        if (const auto failed = portFailed())
            return SaveResult{*failed, {}, {}};
    }
    if (events.saves.isEmpty() || !events.saves.first().reported) {
        m_report(QStringLiteral("the configuration was sent, but the KT-9 on %1 did not "
                                "confirm it within %2 ms; read it back with kt9ctl get")
                     .arg(m_invocation.portText)
                     .arg(m_invocation.timeout.count()));
        return failed(NoRouter);
    }
    const SaveOutcome& outcome = events.saves.first();
    SaveResult result;
    result.status = outcome.differences.isEmpty() ? int(Success) : int(NotStored);
    result.stored = outcome.reported;
    result.differences = differenceTexts(outcome.differences);
    return result;
}

std::optional<int> PortSession::portFailed() {
    const std::optional<QString>& failure = m_listener.events().portFailure;
    if (!failure)
        return std::nullopt;
    m_report(QStringLiteral("%1: %2").arg(m_invocation.portText, *failure));
    return PortNotOpened;
}

int reportSave(const Invocation& invocation, const SaveResult& result) {
    if (!result.differences.isEmpty())
        printError(QStringLiteral("the KT-9 on %1 did not store what was sent:\n  %2")
                       .arg(invocation.portText, result.differences.join(QStringLiteral("\n  "))));
    else if (result.status == Success && result.stored)
        printResult(
            QStringLiteral("Configuration updated: %1\n").arg(assignmentsText(*result.stored)));
    return result.status;
}

int changeConfiguration(const Invocation& invocation, const Change& change) {
    PortSession session(invocation, printError);
    if (const auto failure = session.open())
        return *failure;
    int status = Success;
    const auto current = session.readConfiguration(&status);
    if (!current)
        return status;
    return reportSave(invocation, session.changeAndSave(*current, change));
}

} // namespace kt9::ctl
