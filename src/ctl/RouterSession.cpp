/*
 * Carries out a read, change and save of the router's configuration as blocking steps, turning
 * each failure into a message and an exit status. The session opens the port, at a given speed or
 * one found by a search, then reads the current record, passes it to the caller's change function,
 * and sends the result. What the router reports back is compared with what was sent, so a save
 * counts as successful when both agree. open() has to succeed before anything is read or saved.
 */
#include "RouterSession.h"

#include "ConfigDiff.h"
#include "ConfigText.h"
#include "Console.h"
#include "ExitStatus.h"
#include "FieldAssignments.h"
#include "RouterFinder.h"

namespace kt9::ctl {

// An update reply is refused even if it is also flagged as a configuration. Requiring the record
// here lets readConfiguration() return it without a further check.
bool isConfigReply(const Reply& reply) {
    return reply.configuration && !reply.update && reply.record.has_value();
}

bool isUpdateReply(const Reply& reply) {
    // save() dereferences the record of an accepted reply, so this condition must keep requiring
    // one.
    return reply.update && reply.record.has_value();
}

QString allSpeeds() {
    QStringList names;
    for (const qint32 baud : RouterFinder::probeOrder())
        names << QString::number(baud);
    // Compared as numbers, because as text "115200" would sort before "4800".
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    return names.join(QStringLiteral(", "));
}

QString framingNote(const QList<qint32>& speeds) {
    // The note begins with a space and is empty when there are no speeds, so callers can append it
    // to a sentence unconditionally.
    if (speeds.isEmpty())
        return {};
    QStringList names;
    for (const qint32 baud : speeds)
        names << QString::number(baud);
    return QStringLiteral(" (framing errors seen at %1 baud)")
        .arg(names.join(QStringLiteral(", ")));
}

namespace {

SaveOutcome failed(int status) {
    SaveOutcome outcome;
    outcome.status = status;
    return outcome;
}

} // namespace

RouterSession::RouterSession(const Invocation& invocation, ErrorSink report)
    : m_invocation(invocation), m_report(std::move(report)) {}

std::optional<int> RouterSession::open() {
    // Checked first, since the device is dereferenced on both paths below.
    if (!m_invocation.device) {
        m_report(QStringLiteral("%1: no port given; use --port PORT (kt9ctl ports lists them)")
                     .arg(m_invocation.command));
        return UsageError;
    }
    qint32 baud = m_invocation.baud;
    if (m_invocation.autoBaud) {
        RouterFinder finder;
        const ProbeResult found = finder.run({*m_invocation.device}).constFirst();
        if (!found.openError.isEmpty()) {
            m_report(found.openError);
            return PortNotOpened;
        }
        if (!found.baud) {
            m_report(QStringLiteral("no KT-9 answered on %1 at %2 baud%3")
                         .arg(m_invocation.portText, allSpeeds(),
                              framingNote(found.framingErrorSpeeds)));
            return NoRouter;
        }
        // The speed that was found replaces the one from the command line for the connection
        // opened next.
        baud = *found.baud;
    }
    if (!m_connection.open(*m_invocation.device, baud)) {
        m_report(m_connection.openError());
        return PortNotOpened;
    }
    return std::nullopt;
}

// `status` is written on failure and left untouched on success, so the caller sets its starting
// value.
std::optional<ConfigRecord> RouterSession::readConfiguration(int* status) {
    const auto reply = m_connection.request(command::kGet, isConfigReply, m_invocation.timeout);
    if (reply)
        return reply->record;
    m_report(noAnswer());
    *status = NoRouter;
    return std::nullopt;
}

QString RouterSession::noAnswer() const {
    QString text = QStringLiteral("no KT-9 answered on %1 at %2 baud%3")
                       .arg(m_invocation.portText)
                       .arg(m_connection.baudRate())
                       .arg(m_connection.framingErrors() > 0
                                ? framingNote(QList<qint32>{m_connection.baudRate()})
                                : QString());
    // After an automatic search the hint would suggest what has just been done, so it is left out.
    if (!m_invocation.autoBaud)
        text += QStringLiteral("; try --auto, or kt9ctl find");
    return text;
}

SaveOutcome RouterSession::changeAndSave(const ConfigRecord& current, const Change& change) {
    const Wanted wanted = change(current);
    // A refusal carries its exit status and has already been explained by the change function, so
    // nothing is reported here.
    if (const int* refused = std::get_if<int>(&wanted))
        return failed(*refused);
    const ConfigRecord& record = std::get<ConfigRecord>(wanted);
    // The interlock check needs both the old and the new record and must come before save(), as
    // its message promises that nothing was sent.
    if (const QString interlock = interlockProblem(current, record); !interlock.isEmpty()) {
        m_report(QStringLiteral("%1: %2; nothing was sent").arg(m_invocation.command, interlock));
        return failed(UsageError);
    }
    return save(record);
}

// Taken by value so that setting `extended` leaves the caller's record alone; the altered copy is
// also what the reply is compared with.
SaveOutcome RouterSession::save(ConfigRecord wanted) {
    wanted.extended = true; // the save command always carries all six bytes
    const SaveValues values{.rateIndex = wanted.rateIndex,
                            .rtsMask = wanted.rtsMask,
                            .dtrMask = wanted.dtrMask,
                            .listenMask = wanted.listenMask,
                            .stopBits = wanted.stopBits,
                            .isolated = wanted.isolated};
    const auto reply =
        m_connection.request(encodeSaveCommand(values), isUpdateReply, m_invocation.timeout);
    // Silence does not prove that the save failed, since the router may have stored the values and
    // its reply been lost. The message therefore advises reading back.
    if (!reply) {
        m_report(QStringLiteral("the configuration was sent, but the KT-9 on %1 did not "
                                "confirm it within %2 ms; read it back with kt9ctl get")
                     .arg(m_invocation.portText)
                     .arg(m_invocation.timeout.count()));
        return failed(NoRouter);
    }
    // A confirmation alone is not enough: if the router echoes another stop bits value than was
    // sent, the status is NotStored and the difference is listed.
    const QStringList differences = configDifferences(wanted, *reply->record);
    return {.status = differences.isEmpty() ? int(Success) : int(NotStored),
            .stored = reply->record,
            .differences = differences};
}

// An outcome that failed without differences prints nothing here, because its reason was reported
// when it occurred.
int reportSave(const Invocation& invocation, const SaveOutcome& outcome) {
    if (!outcome.differences.isEmpty())
        printError(QStringLiteral("the KT-9 on %1 did not store what was sent:\n  %2")
                       .arg(invocation.portText, outcome.differences.join(QStringLiteral("\n  "))));
    else if (outcome.status == Success && outcome.stored)
        printResult(
            QStringLiteral("Configuration updated: %1\n").arg(assignmentsText(*outcome.stored)));
    return outcome.status;
}

int changeConfiguration(const Invocation& invocation, const Change& change) {
    RouterSession session(invocation, printError);
    if (const auto failure = session.open())
        return *failure;
    // Stays Success unless the read fails, in which case readConfiguration() replaces it before it
    // is returned.
    int status = Success;
    const auto current = session.readConfiguration(&status);
    if (!current)
        return status;
    return reportSave(invocation, session.changeAndSave(*current, change));
}

} // namespace kt9::ctl
