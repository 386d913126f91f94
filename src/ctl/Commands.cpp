/*
 * Runs the kt9ctl commands and turns what the router or the port did into printed text and an exit
 * status. The commands that read, reset or restart a router open a PortSession, ask through it,
 * and either print the answer or let the session word the failure. The commands that change the
 * configuration supply a callback from the router's current record to the wanted one, and pass it
 * on with an opened RecordFile; the callback can refuse by returning an exit status instead of a
 * record. Assignments and profiles are parsed before that callback is handed over. Results go to
 * stdout, errors and search reports to stderr, so stdout can be piped or parsed.
 */
#include "Commands.h"

#include "ConfigDiff.h"
#include "ConfigText.h"
#include "Console.h"
#include "ExitStatus.h"
#include "FieldAssignments.h"
#include "IsolationRule.h"
#include "OutcomeWait.h"
#include "PortSession.h"
#include "ProfileDocument.h"
#include "ProfileFile.h"
#include "RecordOverlay.h"
#include "RouterFinder.h"
#include "RouterLink.h"
#include "RouterWords.h"
#include "Workshop.h"
#include "WorkshopRecord.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <memory>
#include <utility>
#include <variant>

namespace kt9::ctl {

namespace {

using namespace std::chrono_literals;

// A restart takes the router a moment; a generous bound for its announcement.
constexpr std::chrono::milliseconds kRestartAnnouncementTimeout = 10s;

// What the search heard on one port, speed by speed, with the same one-line
// summary the window gives when its search gives up.
void printSearchReport(const ProbeResult& result) {
    QString text = QStringLiteral("%1: %2\n").arg(result.name, result.report.summary());
    for (const QString& line : result.reportLines())
        text += QStringLiteral("  %1\n").arg(line);
    // Written to stderr so that a verbose search leaves the JSON or tab-separated results on
    // stdout intact.
    std::fputs(text.toLocal8Bit().constData(), stderr);
}

// The first four keys are in each object; maker, product and serialNumber are left out when empty,
// so a reader must test for the key rather than for an empty string.
QJsonObject portJson(const PortEntry& entry) {
    QJsonObject object{{QStringLiteral("name"), entry.name},
                       {QStringLiteral("device"), QString::fromLocal8Bit(entry.device)},
                       {QStringLiteral("usb"), entry.usb},
                       {QStringLiteral("extra"), entry.extra}};
    if (!entry.maker.isEmpty())
        object.insert(QStringLiteral("maker"), entry.maker);
    if (!entry.product.isEmpty())
        object.insert(QStringLiteral("product"), entry.product);
    if (!entry.serialNumber.isEmpty())
        object.insert(QStringLiteral("serialNumber"), entry.serialNumber);
    return object;
}

// Why a profile's bytes were refused, naming the limit that refused them.
QString profileFileProblemText(const QString& path, const ProfileFileProblem& problem) {
    // Integer division, so a limit that is not a multiple of 1024 would be shown rounded down.
    const auto limitKiB = kLargestProfile / 1024;
    switch (problem.kind) {
    case ProfileFileProblem::CannotOpen:
        return QStringLiteral("cannot read the profile %1: %2").arg(path, problem.detail);
    case ProfileFileProblem::NotAFile:
        return QStringLiteral("cannot read the profile %1: it is a folder").arg(path);
    case ProfileFileProblem::TooLarge:
        // A negative size means that the length is not known, only that it passed the limit; the
        // message below then leaves the number out.
        if (problem.size >= 0)
            return QStringLiteral("%1: %2 bytes, more than the %3 KiB a profile may have; "
                                  "nothing was sent")
                .arg(path)
                .arg(problem.size)
                .arg(limitKiB);
        return QStringLiteral("%1: more than the %2 KiB a profile may have; nothing was sent")
            .arg(path)
            .arg(limitKiB);
    case ProfileFileProblem::NoEnd:
        return QStringLiteral("%1: no end within %2 ms: a profile is a file, not a device or a "
                              "pipe left open; nothing was sent")
            .arg(path)
            .arg(kProfileReadTime.count());
    }
    // Reached only by a kind outside the cases above. Without a default label, the compiler can
    // warn when a new kind has no message.
    return {};
}

// Refuses, before anything is sent, what the router's record cannot hold:
// saved all the same, it would be dropped and the save look like success.
QString beyondRecordProblem(const Invocation& invocation, const ConfigRecord& current,
                            const ConfigRecord& wanted) {
    // An empty result means that the record can hold the change; callers test for that and
    // otherwise put their own prefix, the word set or the profile's path, before the text.
    const ConfigDifferences beyond = optionsBeyondRecord(current, wanted);
    if (beyond.isEmpty())
        return {};
    QStringList settings;
    for (const ConfigDifference& difference : beyond)
        settings << settingText(difference);
    return QStringLiteral("the KT-9 on %1 reports the short record, which has no listen-only, "
                          "stop-bits or isolation option: %2; nothing was sent")
        .arg(invocation.portText, settings.join(QStringLiteral(", ")));
}

// One line per option that changed, "  COM2 RTS: on -> off".
QString changesText(const ConfigRecord& before, const ConfigRecord& after) {
    const ConfigDifferences changes = configDifferences(before, after);
    if (changes.isEmpty())
        return QStringLiteral("  nothing changed\n");
    QString text;
    for (const ConfigDifference& change : changes)
        text += QStringLiteral("  %1\n").arg(changeText(change));
    return text;
}

} // namespace

// An empty list is still a success: JSON output is then an empty array and text output is nothing
// at all.
int runPorts(const Invocation& invocation) {
    RouterLink ports;
    ports.scanPorts();
    if (invocation.json) {
        QJsonArray list;
        for (const PortEntry& entry : ports.ports())
            list.append(portJson(entry));
        printResult(QJsonDocument(list).toJson());
        return Success;
    }
    for (const PortEntry& entry : ports.ports()) {
        QStringList kinds;
        if (entry.usb)
            kinds << QStringLiteral("USB");
        if (entry.extra)
            kinds << QStringLiteral("KT9_EXTRA_PORTS");
        // Name and device are on each line, but the later columns appear only when they have
        // content. A port with an identity and no kind has the identity in the third column, so
        // scripts that need fixed fields should use the JSON form.
        QString line =
            QStringLiteral("%1\t%2").arg(entry.name, QString::fromLocal8Bit(entry.device));
        if (!kinds.isEmpty())
            line += u'\t' + kinds.join(u',');
        if (!entry.identity().isEmpty())
            line += u'\t' + entry.identity();
        printResult(line + u'\n');
    }
    return Success;
}

// Ports named on the command line are searched as given, with no scan and no filter. Without
// names, the scan keeps USB adapters and extra ports, and the rest only with --all.
int runFind(const Invocation& invocation) {
    RouterLink lister;
    QList<PortEntry> ports;
    if (!invocation.positional.isEmpty()) {
        for (const QString& name : invocation.positional)
            ports << lister.entryFor(name);
    } else {
        lister.scanPorts();
        for (const PortEntry& entry : lister.ports())
            if (entry.usb || entry.extra || invocation.all)
                ports << entry;
    }
    // Only the scan can lead here, since named ports always add entries. It ends before the search
    // starts, so no JSON array is printed in this case.
    if (ports.isEmpty()) {
        printError(QStringLiteral("no USB serial adapter and no KT9_EXTRA_PORTS entry to search; "
                                  "name the port, or use --all for the built-in ones too"));
        return NoRouter;
    }

    takeInterrupts();
    const QList<ProbeResult> results = RouterFinder::run(ports);
    QJsonArray found;
    int openFailures = 0;
    // Stays NoRouter unless a search was interrupted; it is used only when no router was found and
    // at least one port opened.
    int status = NoRouter;
    for (const ProbeResult& result : results) {
        // A port that did not open has no search outcome to word. It is counted and skipped, so
        // one busy port does not hide a router on another.
        if (!result.openError.isEmpty()) {
            printError(result.openError);
            ++openFailures;
            continue;
        }
        if (invocation.verbose)
            printSearchReport(result);
        const auto* speed = std::get_if<SpeedFound>(&result.outcome);
        if (!speed) {
            // The wording needs to know which port was searched and that the speed was being
            // looked for, not given.
            WordingContext context;
            context.port = result.name;
            context.autoBaud = true;
            const Said words = said(SearchRequest{}, result.outcome, context);
            printError(words.error);
            // The kt9 qualifier matters: inside kt9::ctl the plain name Interrupted is the exit
            // status, not the outcome type.
            if (std::holds_alternative<kt9::Interrupted>(result.outcome))
                status = words.status;
            continue;
        }
        // The profile bytes are parsed back into an object so that config nests as JSON rather
        // than as a quoted string. It has the form that export prints.
        found.append(
            QJsonObject{{QStringLiteral("port"), result.name},
                        {QStringLiteral("device"), QString::fromLocal8Bit(result.device)},
                        {QStringLiteral("baud"), speed->baud},
                        {QStringLiteral("config"),
                         QJsonDocument::fromJson(profileDocument(speed->record)).object()}});
        // Text lines are printed one by one, while JSON waits for the end of the loop because the
        // array must be written whole.
        if (!invocation.json)
            printResult(QStringLiteral("%1\t%2 baud\t%3 record\t%4\n")
                            .arg(result.name)
                            .arg(speed->baud)
                            .arg(speed->record.extended ? QStringLiteral("extended")
                                                        : QStringLiteral("short"),
                                 assignmentsText(speed->record)));
    }
    // Printed even when nothing was found, so a script gets a valid empty array along with the
    // failing status.
    if (invocation.json)
        printResult(QJsonDocument(found).toJson());
    // One router is enough for success, whatever happened on the other ports.
    if (!found.isEmpty())
        return Success;
    // PortNotOpened is kept for the case where no port could be opened. With three ports, three
    // failures give 3, but two failures and one silent port give 4, or 130 if that search was
    // interrupted.
    return openFailures == results.size() ? int(PortNotOpened) : status;
}

int runGet(const Invocation& invocation) {
    takeInterrupts();
    PortSession session(invocation);
    // Holds a value only on failure, and that value is the exit status to return.
    if (const auto failure = session.open())
        return *failure;
    const Outcome read = session.readRouter();
    const auto record = recordOf(read);
    // Without a record, the outcome says why; say() turns it, with the request that was made, into
    // the exit status.
    if (!record)
        return session.say(session.readRequest(), read);
    printResult(invocation.json ? QString::fromUtf8(profileDocument(*record))
                                : configText(*record));
    return Success;
}

// Works on a copy because the invocation is const; forcing json here keeps the two commands from
// drifting apart.
int runExport(const Invocation& invocation) {
    Invocation asJson = invocation;
    asJson.json = true;
    return runGet(asJson);
}

int runSet(const Invocation& invocation) {
    QString problem;
    // Parsed first, so a mistyped assignment ends the command before the record file is opened or
    // the router is asked.
    const auto changes = parseFieldAssignments(invocation.positional, &problem);
    if (!changes) {
        printError(QStringLiteral("set: %1").arg(problem));
        return UsageError;
    }
    RecordFile record;
    // Opened before the change starts: a record file that cannot be written ends the command while
    // the router is still untouched.
    if (const auto failure = openRecord(invocation, record))
        return *failure;
    takeInterrupts();
    record.setProfile(QStringLiteral("set %1").arg(invocation.positional.join(u' ')));
    // What the router had and what it was sent: once it has stored exactly
    // that, every option that changed is said, a port turned off because it
    // was left out of a list too.
    std::optional<std::pair<ConfigRecord, ConfigRecord>> sent;
    // The callback gets the record the router holds now and returns either the record to send or
    // an exit status that stops the change. It fills sent by reference, so sent must be declared
    // before it and outlive the call.
    const int status =
        changeConfiguration(invocation, record, [&](const ConfigRecord& current) -> Wanted {
            const ConfigRecord wanted = changes->appliedTo(current);
            if (const QString problem = beyondRecordProblem(invocation, current, wanted);
                !problem.isEmpty()) {
                printError(QStringLiteral("set: %1").arg(problem));
                return UsageError;
            }
            // A change asked for field by field meets the interlock the window's
            // "Isolated" box has; a profile (apply) is a record to restore.
            if (const QString problem = isolationProblem(current, wanted); !problem.isEmpty()) {
                printError(QStringLiteral("set: %1: leave com3 out of listen=, or set isolated=no; "
                                          "nothing was sent")
                               .arg(problem));
                return UsageError;
            }
            // Set only after both checks pass, so a refused change leaves it empty and no list of
            // changes is printed.
            sent.emplace(current, wanted);
            return wanted;
        });
    if (status == Success && sent)
        printResult(changesText(sent->first, sent->second));
    return status;
}

int runApply(const Invocation& invocation) {
    if (invocation.positional.size() != 1) {
        printError(QStringLiteral("apply: name one profile file (kt9ctl apply FILE --port PORT)"));
        return UsageError;
    }
    const QString path = invocation.positional.first();
    const bool fromStandardInput = path == QLatin1String("-");
    // A single dash reads the profile from standard input; any other text is taken as a path.
    const ProfileFileRead read =
        fromStandardInput ? readProfileFromStandardInput() : readProfileFile(path);
    if (const auto* problem = std::get_if<ProfileFileProblem>(&read)) {
        printError(profileFileProblemText(
            fromStandardInput ? QStringLiteral("standard input") : path, *problem));
        return BadProfile;
    }
    ProfileError error;
    // The whole profile is parsed before the record file is opened, so a malformed one ends with
    // BadProfile and no router is involved.
    const auto profile = parseProfile(std::get<QByteArray>(read), &error);
    if (!profile) {
        printError(QStringLiteral("%1: %2; nothing was sent").arg(path, error.text()));
        return BadProfile;
    }
    // Captures by reference, so invocation, path and profile must live until the call at the end
    // returns. An extended profile meeting a router with a short record is refused here if it asks
    // for options that record lacks.
    const Change change = [&](const ConfigRecord& current) -> Wanted {
        // A short profile leaves the options it does not carry as the router
        // has them.
        const ConfigRecord wanted = overlaid(current, *profile, fieldsOf(*profile));
        if (const QString problem = beyondRecordProblem(invocation, current, wanted);
            !problem.isEmpty()) {
            printError(QStringLiteral("%1: %2").arg(path, problem));
            return UsageError;
        }
        return wanted;
    };
    RecordFile record;
    if (const auto failure = openRecord(invocation, record))
        return *failure;
    record.setProfile(QFileInfo(path).absoluteFilePath());
    takeInterrupts();
    // Both paths get the same callback, so the overlay and its refusal are the same with and
    // without --wait.
    return invocation.wait ? runWorkshop(invocation, change, record)
                           : changeConfiguration(invocation, record, change);
}

// Ends in one of three ways: the router answers with its record, the request fails for a reason
// other than silence, or silence leads to a read that shows what the router now holds.
int runDefaults(const Invocation& invocation) {
    takeInterrupts();
    PortSession session(invocation);
    if (const auto failure = session.open())
        return *failure;
    const Outcome restored = askAndWait(session.link(), DefaultsRequest{});
    if (const auto* answered = std::get_if<DefaultsAnswered>(&restored)) {
        printResult(invocation.json ? QString::fromUtf8(profileDocument(answered->record))
                                    : configText(answered->record));
        return Success;
    }
    // Only silence goes on to the read below; any other failure is reported as it is.
    if (!std::holds_alternative<Unanswered>(restored))
        return session.say(DefaultsRequest{}, restored);
    // A router need not answer Defaults: what it holds now is read back, and
    // only silence then means nobody is there.
    const Outcome read = session.readRouter();
    const std::optional<ConfigRecord> record = recordOf(read);
    if (!record)
        return session.say(session.readRequest(), read);
    // This note goes to stderr, so stdout holds only the record, in the same form as after an
    // answered command. The status is Success in both cases; only the note tells them apart.
    printError(QStringLiteral("the KT-9 on %1 did not answer the defaults command; it now holds:")
                   .arg(invocation.portText));
    printResult(invocation.json ? QString::fromUtf8(profileDocument(*record))
                                : configText(*record));
    return Success;
}

int runRestart(const Invocation& invocation) {
    takeInterrupts();
    PortSession session(invocation);
    if (const auto failure = session.open())
        return *failure;
    // No outcome is collected here, so Success means only that the restart was requested, not that
    // the router came back.
    if (!invocation.wait) {
        session.link().restart();
        return Success;
    }
    // The user's timeout can lengthen the wait but not shorten it: 2 s becomes 10 s, while 30 s
    // stays 30 s.
    const RestartRequest request{std::max(invocation.timeout, kRestartAnnouncementTimeout)};
    const Outcome restarted = askAndWait(session.link(), request);
    const auto* announced = std::get_if<Announced>(&restarted);
    if (!announced)
        return session.say(request, restarted);
    // The version is text received from the router, so it passes through printableText before it
    // reaches the terminal.
    printResult(QStringLiteral("Firmware: %1\n").arg(printableText(announced->version)));
    return Success;
}

} // namespace kt9::ctl
