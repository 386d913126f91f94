/*
 * Turns the outcome of a router request into the text for the user and an exit status. said()
 * visits OutcomeWords, which needs the request and the context as well as the outcome; failures of
 * the port itself are worded by LinkEventWords, which portFailureText() also uses alone. Neither
 * visitor has a catch-all, so a new alternative must be given its words before the code compiles.
 */
#include "OutcomeWords.h"

#include "ConfigDiff.h"
#include "ExitStatus.h"
#include "RouterWords.h"

#include <QStringList>

namespace kt9::ctl {

namespace {

// The speeds at which a garbled reply came, each once, in the order tried.
QList<qint32> framingErrorSpeeds(const SearchReport& report) {
    QList<qint32> speeds;
    for (const SearchReport::Attempt& attempt : report.attempts)
        if (attempt.framingErrors > 0 && !speeds.contains(attempt.baud))
            speeds.append(attempt.baud);
    return speeds;
}

// " (framing errors seen at 19200 baud)", or empty when none were seen.
QString framingNote(const QList<qint32>& speeds) {
    // The empty result lets noAnswerText() append the note without a test of its own.
    if (speeds.isEmpty())
        return {};
    QStringList names;
    for (const qint32 baud : speeds)
        names << QString::number(baud);
    return QStringLiteral(" (framing errors seen at %1 baud)")
        .arg(names.join(QStringLiteral(", ")));
}

// `speeds` is ready-made text, either one number or the whole list from speedList(). All three
// strings go into one arg() call, which replaces in a single pass, so a percent sign in a port
// name is not taken for a placeholder.
QString noAnswerText(const QString& port, const QString& speeds, const QList<qint32>& garbled) {
    return QStringLiteral("no KT-9 answered on %1 at %2 baud%3")
        .arg(port, speeds, framingNote(garbled));
}

// Most of these texts leave the port's name out, because callers such as OutcomeWords put it in
// front.
struct LinkEventWords {
    QString operator()(const DeviceLost&) const { return QStringLiteral("the device vanished"); }
    QString operator()(const DeviceAppeared& event) const {
        return QStringLiteral("%1 appeared").arg(event.entry.name);
    }
    QString operator()(const Reattached& event) const {
        return QStringLiteral("%1 came back").arg(event.entry.name);
    }
    QString operator()(const ReattachAmbiguous& event) const {
        return QStringLiteral("more than one adapter is %1: not guessing which; unplug the other")
            .arg(event.device.describe());
    }
    // Shares openErrorText() with the first opening of a port, so both failures read alike.
    QString operator()(const ReattachFailed& event) const {
        return openErrorText(event.port, event.reason);
    }
    QString operator()(const SpeedChangeFailed& event) const {
        return QStringLiteral("cannot set %1 baud: %2").arg(event.baud).arg(event.reason);
    }
    QString operator()(const WriteFailed& event) const {
        return QStringLiteral("cannot write: %1").arg(event.reason);
    }
    QString operator()(const OutputStalled& event) const {
        return QStringLiteral("the port is not taking output: %1 bytes pending")
            .arg(event.pendingBytes);
    }
    QString operator()(const OutputDropped& event) const {
        return QStringLiteral("the port is not taking output: %1 bytes not sent").arg(event.bytes);
    }
    QString operator()(const CloseFailed& event) const {
        return QStringLiteral("error closing %1: %2").arg(event.device, event.reason);
    }
    QString operator()(const AdapterVanished& event) const {
        return vanishedAdapterHint(event.adapter);
    }
    QString operator()(const TimeLimitPassed&) const {
        return QStringLiteral("the time limit passed");
    }
};

struct OutcomeWords {
    // Both are references to said()'s arguments; the visitor must live no longer than that call.
    const Request& request;
    const WordingContext& context;

    // This group yields a default Said, status 0 and no text, so the caller prints no error for
    // it.
    Said operator()(const RecordRead&) const { return {}; }
    Said operator()(const SpeedFound&) const { return {}; }
    Said operator()(const DefaultsAnswered&) const { return {}; }
    Said operator()(const Announced&) const { return {}; }
    Said operator()(const DeviceReady&) const { return {}; }
    Said operator()(const OtherRouter&) const { return {}; }
    Said operator()(const RouterGone&) const { return {}; }

    Said operator()(const Unanswered& unanswered) const {
        // For a restart, no answer means that the announcement did not come, which needs its own
        // text; the other requests fall through to the general one. The cast to seconds cuts off
        // the fraction, so a limit of 2500 ms reads as 2 s.
        if (const auto* restart = std::get_if<RestartRequest>(&request))
            return {
                NoRouter,
                QStringLiteral("the KT-9 on %1 did not announce itself within %2 s of the "
                               "restart")
                    .arg(context.port)
                    .arg(std::chrono::duration_cast<std::chrono::seconds>(restart->limit).count())};
        QString text = noAnswerText(context.port, QString::number(unanswered.baud),
                                    unanswered.framingErrors > 0 ? QList<qint32>{unanswered.baud}
                                                                 : QList<qint32>{});
        // The hint is left out when the speed was already chosen automatically, as it would
        // suggest what was just done.
        if (!context.autoBaud)
            text += QStringLiteral("; try --auto, or kt9ctl find");
        return {NoRouter, text};
    }
    Said operator()(const NoSpeedFound& search) const {
        return {NoRouter,
                noAnswerText(context.port, speedList(), framingErrorSpeeds(search.report))};
    }
    // Three cases, in this order: no reply to the save, a reply that matches, and a reply that
    // differs. The missing reply must be tested first, since an empty list of differences would
    // otherwise pass for success. It gives NoRouter, while a router that kept other values gives
    // NotStored.
    Said operator()(const SaveVerdict& verdict) const {
        const SaveOutcome& outcome = verdict.outcome;
        if (!outcome.reported)
            return {NoRouter, QStringLiteral("the configuration was sent, but the KT-9 on %1 did "
                                             "not confirm it within %2 ms; read it back with "
                                             "kt9ctl get")
                                  .arg(context.port)
                                  .arg(context.saveAnswerTime.count())};
        if (outcome.differences.isEmpty())
            return {};
        // The first difference gets its two-space indent from the text and the later ones from the
        // separator, so all line up.
        return {NotStored,
                QStringLiteral("the KT-9 on %1 did not store what was sent:\n  %2")
                    .arg(context.port,
                         differenceTexts(outcome.differences).join(QStringLiteral("\n  ")))};
    }
    Said operator()(const DeviceTimeLimit& limit) const {
        // A recorded problem says more than "did not appear", so it is preferred; the status is
        // the same either way.
        if (limit.problem)
            return {PortNotOpened, std::visit(LinkEventWords{}, *limit.problem)};
        return {PortNotOpened, QStringLiteral("%1 did not appear").arg(context.port)};
    }
    Said operator()(const NotSent& notSent) const {
        // The one flag picks both status and text: with nothing read the router is at fault
        // (NoRouter), otherwise the port (PortNotOpened). Keep the two choices in step.
        return {notSent.nothingRead ? int(NoRouter) : int(PortNotOpened),
                notSent.nothingRead
                    ? QStringLiteral("%1: no configuration was read; nothing was sent")
                          .arg(context.port)
                    : QStringLiteral("%1: the port is not taking output; nothing was sent")
                          .arg(context.port)};
    }
    Said operator()(const PortFailed& failed) const {
        return {PortNotOpened,
                QStringLiteral("%1: %2").arg(context.port, portFailureText(failed.cause))};
    }
    // An interrupt cuts a router short only once it has answered; before,
    // there was none to cut.
    Said operator()(const kt9::Interrupted&) const {
        if (context.routerAnswered)
            return {int(ExitStatus::Interrupted),
                    context.changing
                        ? QStringLiteral("interrupted: nothing was sent to the KT-9 on %1")
                              .arg(context.port)
                        : QStringLiteral("interrupted").arg(context.port)};
        // Quoted by both texts below. The status is NoRouter here and not Interrupted, so a script
        // sees that no router had been reached.
        const QString none = QStringLiteral("no KT-9 had answered on %1").arg(context.port);
        return {NoRouter, context.changing
                              ? QStringLiteral("interrupted: nothing was sent (%1)").arg(none)
                              : QStringLiteral("interrupted: %1").arg(none)};
    }
};

} // namespace

// The request is passed along because the same outcome can need other words: Unanswered reads
// differently after a restart.
Said said(const Request& request, const Outcome& outcome, const WordingContext& context) {
    return std::visit(OutcomeWords{request, context}, outcome);
}

QString openErrorText(const QString& device, const QString& reason) {
    return QStringLiteral("Error opening %1: %2").arg(device, reason);
}

QString portFailureText(const LinkEvent& event) {
    return std::visit(LinkEventWords{}, event);
}

} // namespace kt9::ctl
