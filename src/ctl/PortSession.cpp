/*
 * Takes one kt9ctl command through its port: open, read the router, save if asked, report the
 * result and describe it as a row for the record file. PortSession holds the link and remembers
 * whether a router has answered, which later decides how an interrupt is worded.
 * changeConfiguration() runs the whole path and hands a row to the record file on each way out,
 * whether the port failed to open, the read failed, the change was refused or the save was tried.
 */
#include "PortSession.h"

#include "ConfigText.h"
#include "Console.h"
#include "ExitStatus.h"
#include "OutcomeWait.h"
#include "RouterFinder.h"

namespace kt9::ctl {

// One timeout serves both reads and saves. The search steps and the resend limit come from
// RouterFinder, so they are changed there and not here.
SessionSettings sessionSettings(const Invocation& invocation) {
    SessionSettings settings;
    settings.searchSteps = RouterFinder::searchSteps();
    settings.framingResendLimit = RouterFinder::kResendLimit;
    settings.saveAnswerTime = invocation.timeout;
    settings.readAnswerTime = invocation.timeout;
    return settings;
}

// An empty result is how readRouter() and changeConfiguration() tell that no router gave its
// configuration, so an outcome that carries a record must be listed here.
std::optional<ConfigRecord> recordOf(const Outcome& outcome) {
    if (const auto* read = std::get_if<RecordRead>(&outcome))
        return read->record;
    if (const auto* found = std::get_if<SpeedFound>(&outcome))
        return found->record;
    if (const auto* other = std::get_if<OtherRouter>(&outcome))
        return other->record;
    return std::nullopt;
}

PortSession::PortSession(const Invocation& invocation)
    : m_invocation(invocation), m_link(sessionSettings(invocation)) {
    // The rules and the rate following are set here so that they are in place before open() starts
    // the link.
    RequestRules rules;
    rules.confirmSearch = true;
    rules.defaultsAnswerTime = invocation.timeout;
    m_link.setRequestRules(rules);
    m_link.setFollowRate(true);
}

PortSpeed PortSession::portSpeed() const {
    return m_invocation.autoBaud ? PortSpeed::automatic() : PortSpeed::at(m_invocation.baud);
}

// Returns nothing on success and an exit status on failure. The error has been printed by then, so
// a caller only passes the status on.
std::optional<int> PortSession::open() {
    if (m_invocation.portText.isEmpty()) {
        printError(QStringLiteral("%1: no port given; use --port PORT (kt9ctl ports lists them)")
                       .arg(m_invocation.command));
        return UsageError;
    }
    const PortEntry port = m_link.entryFor(m_invocation.portText);
    if (!m_link.open(port, portSpeed())) {
        printError(openErrorText(QString::fromLocal8Bit(port.device), m_link.reason()));
        return PortNotOpened;
    }
    return std::nullopt;
}

// Must agree with portSpeed(): a port opened with automatic speed is asked to search, one opened
// at a fixed speed is asked for a plain read.
Request PortSession::readRequest() const {
    return m_invocation.autoBaud ? Request(SearchRequest{}) : Request(ReadRequest{});
}

Outcome PortSession::readRouter() {
    const Outcome outcome = askAndWait(m_link, readRequest());
    // Once true it stays true, so a later read that fails does not make an interrupt sound as if
    // no router had ever answered.
    m_routerAnswered = m_routerAnswered || recordOf(outcome).has_value();
    return outcome;
}

Outcome PortSession::save(const ConfigRecord& wanted) {
    return askAndWait(m_link, SaveRequest{wanted});
}

WordingContext PortSession::wording() const {
    WordingContext context;
    context.port = m_invocation.portText;
    context.autoBaud = m_invocation.autoBaud;
    // Makes the words for an interrupt add that nothing was sent, which matters only to commands
    // that change the router.
    context.changing = m_invocation.command == QLatin1String("set") ||
                       m_invocation.command == QLatin1String("apply");
    context.routerAnswered = m_routerAnswered;
    context.saveAnswerTime = m_invocation.timeout;
    return context;
}

// A success has no text but still returns its status, so callers can return the result directly.
int PortSession::say(const Request& request, const Outcome& outcome) const {
    const Said words = said(request, outcome, wording());
    if (!words.error.isEmpty())
        printError(words.error);
    return words.status;
}

RecordRow PortSession::recordRow(const Outcome& read, const std::optional<Outcome>& saved,
                                 const QString& why) const {
    RecordRow row;
    row.port = m_link.port().name.isEmpty() ? m_invocation.portText : m_link.port().name;
    row.adapter = m_link.device().describe();
    // A description that merely repeats the port's name or path tells nothing new and is dropped.
    if (row.adapter == row.port || row.adapter == QString::fromLocal8Bit(m_link.port().device))
        row.adapter.clear();
    row.read = recordOf(read);
    // Covers the same three outcomes as recordOf(); one added there needs its speed taken here
    // too.
    if (const auto* heard = std::get_if<RecordRead>(&read))
        row.speed = heard->baud;
    else if (const auto* found = std::get_if<SpeedFound>(&read))
        row.speed = found->baud;
    else if (const auto* other = std::get_if<OtherRouter>(&read))
        row.speed = other->baud;

    // What stopped a save that was not made.
    const auto notMade = [&row](const Outcome& outcome) {
        if (std::holds_alternative<kt9::Interrupted>(outcome)) {
            row.verdict = RouterVerdict::NotSent;
            row.why = QStringLiteral("interrupted");
        } else if (const auto* failed = std::get_if<PortFailed>(&outcome)) {
            // A vanished device has a verdict of its own and so needs no reason; other port
            // failures share NotSent and are told apart by `why`.
            const bool lost = std::holds_alternative<DeviceLost>(failed->cause);
            row.verdict = lost ? RouterVerdict::GoneBeforeSave : RouterVerdict::NotSent;
            if (!lost)
                row.why = portFailureText(failed->cause);
        } else if (const auto* notSent = std::get_if<NotSent>(&outcome)) {
            row.verdict = RouterVerdict::NotSent;
            row.why = notSent->nothingRead ? QStringLiteral("no configuration was read")
                                           : QStringLiteral("the port is not taking output");
        } else {
            row.verdict = RouterVerdict::NoAnswer;
        }
    };
    // The order matters: a read without a record explains the row by itself, whatever `saved`
    // holds. Next comes a save that was never tried, for which the caller gives the reason, and
    // only then the save's own outcome.
    if (!row.read) {
        notMade(read);
    } else if (!saved) {
        row.verdict = RouterVerdict::NotSent;
        row.why = why;
    } else if (const auto* verdict = std::get_if<SaveVerdict>(saved.operator->())) {
        row.stored = verdict->outcome.reported;
        row.kept = differenceTexts(verdict->outcome.differences);
        // No reply is tested before the differences, because `kept` is no proof of success without
        // one. A reply with no differences gives Configured, one with some gives Kept.
        row.verdict = !row.stored          ? RouterVerdict::NoAnswer
                      : row.kept.isEmpty() ? RouterVerdict::Configured
                                           : RouterVerdict::Kept;
    } else {
        notMade(*saved);
    }
    return row;
}

std::optional<int> openRecord(const Invocation& invocation, RecordFile& record) {
    // No path given counts as success and leaves the file closed; changeConfiguration() tests
    // isOpen() before each row.
    if (invocation.recordPath.isEmpty() || record.open(invocation.recordPath))
        return std::nullopt;
    printError(QStringLiteral("%1; nothing was sent").arg(record.error()));
    return UsageError;
}

int changeConfiguration(const Invocation& invocation, RecordFile& record, const Change& change) {
    PortSession session(invocation);
    const auto write = [&record](const RecordRow& row) {
        // A row that cannot be written is reported, but it neither stops the command nor changes
        // its exit status.
        if (record.isOpen() && !record.append(row))
            printError(record.error());
    };
    if (const auto failure = session.open()) {
        // No read took place, so Unanswered stands in to fill the row; the verdict it leads to,
        // NoAnswer, is replaced on the next lines.
        RecordRow row = session.recordRow(Unanswered{}, std::nullopt);
        row.verdict = RouterVerdict::NotSent;
        row.why = QStringLiteral("the port could not be opened");
        write(row);
        return *failure;
    }
    const Outcome read = session.readRouter();
    const std::optional<ConfigRecord> current = recordOf(read);
    if (!current) {
        write(session.recordRow(read, std::nullopt));
        return session.say(session.readRequest(), read);
    }
    const Wanted wanted = change(*current);
    // A Wanted holds either the record to save or an exit status. Nothing is printed for a refusal
    // here, so the change function has to give its own reason.
    if (const int* refused = std::get_if<int>(&wanted)) {
        write(session.recordRow(read, std::nullopt, QStringLiteral("the change was refused")));
        return *refused;
    }
    const SaveRequest request{std::get<ConfigRecord>(wanted)};
    const Outcome saved = session.save(request.wanted);
    write(session.recordRow(read, saved));
    const int status = session.say(request, saved);
    // Prints the configuration the router reported back, not the one that was sent.
    if (const auto* verdict = std::get_if<SaveVerdict>(&saved);
        verdict && status == Success && verdict->outcome.reported)
        printResult(QStringLiteral("Configuration updated: %1\n")
                        .arg(assignmentsText(*verdict->outcome.reported)));
    return status;
}

} // namespace kt9::ctl
