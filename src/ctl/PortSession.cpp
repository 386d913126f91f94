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

} // namespace

SessionSettings sessionSettings(const Invocation& invocation) {
    SessionSettings settings;
    settings.searchSteps = RouterFinder::searchSteps();
    settings.framingResendLimit = kMaxResends;
    settings.saveAnswerTime = invocation.timeout;
    settings.readAnswerTime = invocation.timeout;
    return settings;
}

RouterVerdict SaveResult::verdict() const {
    if (status == Success)
        return RouterVerdict::Configured;
    if (!differences.isEmpty())
        return RouterVerdict::Kept;
    if (!sent)
        return lost ? RouterVerdict::GoneBeforeSave : RouterVerdict::NotSent;
    return RouterVerdict::NoAnswer;
}

QString framingNote(const QList<qint32>& speeds) {
    if (speeds.isEmpty())
        return {};
    QStringList names;
    for (const qint32 baud : speeds)
        names << QString::number(baud);
    return QStringLiteral(" (framing errors seen at %1 baud)")
        .arg(names.join(QStringLiteral(", ")));
}

PortSession::PortSession(const Invocation& invocation, ErrorSink report, LinkListener* listener)
    : m_invocation(invocation), m_report(std::move(report)),
      m_ownListener(listener ? nullptr
                             : std::make_unique<LinkListener>(sessionSettings(invocation))),
      m_listener(listener ? *listener : *m_ownListener) {}

PortSpeed PortSession::portSpeed() const {
    return m_invocation.autoBaud ? PortSpeed::automatic() : PortSpeed::at(m_invocation.baud);
}

std::optional<int> PortSession::open() {
    if (m_invocation.portText.isEmpty()) {
        m_report(QStringLiteral("%1: no port given; use --port PORT (kt9ctl ports lists them)")
                     .arg(m_invocation.command));
        return UsageError;
    }
    if (!m_listener.open(m_listener.link().entryFor(m_invocation.portText), portSpeed())) {
        m_report(m_listener.openError());
        return PortNotOpened;
    }
    if (!m_invocation.autoBaud)
        return std::nullopt;
    const SpeedSearch search(m_listener);
    LinkWait::until([&] { return search.isDone(); });
    if (!search.isDone())
        return Interrupted;
    if (const auto failed = portFailed())
        return failed;
    if (!search.record()) {
        m_report(QStringLiteral("no KT-9 answered on %1 at %2 baud%3")
                     .arg(m_invocation.portText, speedList(),
                          framingNote(
                              RouterFinder::framingErrorSpeeds(m_listener.link().searchReport()))));
        return NoRouter;
    }
    m_found = search.record();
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
    if (LinkWait::interrupted()) {
        *status = Interrupted;
        return std::nullopt;
    }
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
    if (const int* refused = std::get_if<int>(&wanted)) {
        SaveResult result = failed(*refused);
        result.why = QStringLiteral("the change was refused");
        return result;
    }
    return save(std::get<ConfigRecord>(wanted));
}

SaveResult PortSession::save(const ConfigRecord& wanted) {
    if (LinkWait::interrupted()) {
        SaveResult result = failed(Interrupted);
        result.why = QStringLiteral("interrupted");
        return result;
    }
    if (!m_listener.link().isOpen()) {
        SaveResult result = failed(PortNotOpened);
        result.lost = true;
        result.why = QStringLiteral("the device vanished");
        m_report(QStringLiteral("%1: %2").arg(m_invocation.portText, result.why));
        return result;
    }
    m_listener.clearEvents();
    m_listener.link().save(wanted);
    const SessionEvents& events = m_listener.events();
    SaveResult result;
    result.sent = !events.saveNotSent;
    // The session gives the router its time limit to answer, then reports
    // the save unanswered; an interrupt does not cut that short.
    if (result.sent)
        m_listener.waitUntil([&] { return !events.saves.isEmpty(); }, std::nullopt,
                             LinkWait::OnInterrupt::Continue);
    result.sent = !events.saveNotSent;
    result.lost = events.lost;
    if (events.saves.isEmpty()) {
        if (const auto failed = portFailed()) {
            result.status = *failed;
            result.why = *events.portFailure;
            return result;
        }
    }
    if (events.saves.isEmpty() || !events.saves.first().reported) {
        m_report(QStringLiteral("the configuration was sent, but the KT-9 on %1 did not "
                                "confirm it within %2 ms; read it back with kt9ctl get")
                     .arg(m_invocation.portText)
                     .arg(m_invocation.timeout.count()));
        result.status = NoRouter;
        return result;
    }
    const SaveOutcome& outcome = events.saves.first();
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

RecordRow PortSession::recordRow(const std::optional<ConfigRecord>& read,
                                 const SaveResult& result) const {
    const RouterLink& link = m_listener.link();
    RecordRow row;
    row.port = link.port().name.isEmpty() ? m_invocation.portText : link.port().name;
    row.adapter = link.device().describe();
    if (row.adapter == row.port || row.adapter == QString::fromLocal8Bit(link.port().device))
        row.adapter.clear();
    if (read)
        row.speed = m_listener.speed();
    row.read = read;
    row.stored = result.stored;
    row.verdict = read ? result.verdict() : RouterVerdict::NoAnswer;
    row.kept = result.differences;
    row.why = result.why;
    return row;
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

std::optional<int> openRecord(const Invocation& invocation, RecordFile& record) {
    if (invocation.recordPath.isEmpty() || record.open(invocation.recordPath))
        return std::nullopt;
    printError(QStringLiteral("%1; nothing was sent").arg(record.error()));
    return UsageError;
}

int changeConfiguration(const Invocation& invocation, RecordFile& record, const Change& change) {
    PortSession session(invocation, printError);
    if (const auto failure = session.open())
        return *failure;
    int status = Success;
    const auto current = session.readConfiguration(&status);
    if (!current) {
        if (record.isOpen() && status == NoRouter)
            record.append(session.recordRow(std::nullopt, failed(status)));
        return status;
    }
    const SaveResult result = session.changeAndSave(*current, change);
    if (record.isOpen() && !record.append(session.recordRow(current, result)))
        printError(record.error());
    return reportSave(invocation, result);
}

} // namespace kt9::ctl
