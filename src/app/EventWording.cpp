/*
 * Turns what the router's session and link report into translated words for the status strip, the
 * state field and their tooltips. An event is passed through std::visit to the overload for its
 * type in SessionWords or LinkWords, which gives a coloured message, or nothing when the strip is
 * to stay as it is. The lasting state takes another path: linkStatusOf() reads the link into a
 * plain LinkStatus value, and linkStatusWords() words that value, so the window can compare two
 * states before it touches a widget. searchVerdictText() serves both paths.
 */
#include "EventWording.h"

#include "RouterLink.h"
#include "RouterWords.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

QString speedList(const QList<qint32>& speeds) {
    QStringList names;
    for (const qint32 baud : speeds)
        names << QString::number(baud);
    return names.join(QStringLiteral(", "));
}

// A free function has no tr(), so the main window's context is spelled out here and below. Context
// and text stay literals because lupdate collects them from the source.
QString onOffWord(quint8 on) {
    return on ? QCoreApplication::translate("TfmMain", "on")
              : QCoreApplication::translate("TfmMain", "off");
}

// An index that speedOf() does not know is shown as it stands: if 200 is unknown to it, the text
// is "index 200".
QString rateWord(quint8 rateIndex) {
    if (const std::optional<qint32> speed = kt9::speedOf(rateIndex))
        return QCoreApplication::translate("TfmMain", "%1 baud").arg(*speed);
    return QCoreApplication::translate("TfmMain", "index %1").arg(rateIndex);
}

// The byte counts from zero: 0 reads "1", 1 reads "2", and from 2 up it is shown raw, as "index
// 2".
QString stopBitsWord(quint8 stopBits) {
    return stopBits < 2 ? QString::number(stopBits + 1)
                        : QCoreApplication::translate("TfmMain", "index %1").arg(stopBits);
}

StripMessage success(const QString& text) {
    return {text, strip::kLime, {}};
}

StripMessage failure(const QString& text, const QString& toolTip = {}) {
    return {text, strip::kRed, toolTip};
}

// std::visit needs a matching overload for every alternative, so a type added to SessionEvent
// stops the build until it is handled here. The overloads must share one return type, hence an
// optional even where there is always a message.
struct SessionWords {
    // An update that answers a save is judged by the SaveJudged after it;
    // one that answers nothing is no verdict.
    std::optional<StripMessage> operator()(const kt9::ConfigurationArrived& event) const {
        // Without defaultsRestored the text is just "received": after a save, "updated" appears
        // only once a SaveJudged without differences follows.
        return success(event.defaultsRestored
                           ? QCoreApplication::translate("TfmMain", "Configuration updated")
                           : QCoreApplication::translate("TfmMain", "Configuration received"));
    }
    // The test of reported comes first: with no answer there is nothing to compare, and an empty
    // difference list would otherwise read as success.
    std::optional<StripMessage> operator()(const kt9::SaveJudged& event) const {
        const kt9::SaveOutcome& outcome = event.outcome;
        if (!outcome.reported)
            return failure(QCoreApplication::translate("TfmMain", "KT-9 did not answer the save"));
        if (outcome.differences.isEmpty())
            return success(QCoreApplication::translate("TfmMain", "Configuration updated"));
        // The strip is narrow: the count there, the options themselves in
        // the debug log.
        const qsizetype kept = outcome.differences.size();
        // The count goes into the second sentence only; the first has no %1. Three differences
        // give "Router kept 3 options unchanged" on the strip and three lines in the tooltip.
        return failure(
            kept == 1 ? QCoreApplication::translate("TfmMain", "Router kept 1 option unchanged")
                      : QCoreApplication::translate("TfmMain", "Router kept %1 options unchanged")
                            .arg(kept),
            differenceWords(outcome.differences).join(u'\n'));
    }
    std::optional<StripMessage> operator()(const kt9::SearchingAt& event) const {
        return StripMessage{
            QCoreApplication::translate("TfmMain", "Searching for KT-9 at %1 baud").arg(event.baud),
            strip::kYellow,
            {}};
    }
    std::optional<StripMessage> operator()(const kt9::SearchGaveUp& event) const {
        return failure(QCoreApplication::translate("TfmMain", "No KT-9 found"),
                       searchVerdictText(event.report));
    }
    std::optional<StripMessage> operator()(const kt9::SaveRefusedNothingRead&) const {
        return failure(sentences::kNothingReadNothingSaved.shown());
    }
    std::optional<StripMessage> operator()(const kt9::SpeedNotSet& event) const {
        return failure(QCoreApplication::translate("TfmMain", "Cannot set the port to %1 baud")
                           .arg(event.baud));
    }
    // Shown elsewhere (the status bar), or only in the debug log.
    std::optional<StripMessage> operator()(const kt9::FirmwareReported&) const { return {}; }
    std::optional<StripMessage> operator()(const kt9::FramingErrorSeen&) const { return {}; }
    std::optional<StripMessage> operator()(const kt9::ReadUnanswered&) const { return {}; }
};

// An empty result keeps an event off the strip, not out of the log: LinkEventArrived() logs each
// event before asking for its words, except CloseFailed, which is logged with its error dialog.
struct LinkWords {
    // The order of the tests decides: waiting wins over twinPresent, so with both set the strip
    // shows the yellow waiting message and does not mention the twin. Red is left for a loss that
    // is not being waited out.
    std::optional<StripMessage> operator()(const kt9::DeviceLost& event) const {
        if (event.waiting)
            return StripMessage{QCoreApplication::translate(
                                    "TfmMain", "%1 was disconnected: waiting for it to come back")
                                    .arg(event.port),
                                strip::kYellow,
                                {}};
        if (event.twinPresent)
            return failure(
                QCoreApplication::translate(
                    "TfmMain",
                    "%1 was disconnected: an identical adapter is present, click the port to use")
                    .arg(event.port));
        return failure(
            QCoreApplication::translate("TfmMain", "%1 was disconnected").arg(event.port));
    }
    std::optional<StripMessage> operator()(const kt9::Reattached& event) const {
        return success(
            QCoreApplication::translate("TfmMain", "Re-attached to %1").arg(event.entry.name));
    }
    std::optional<StripMessage> operator()(const kt9::DeviceAppeared& event) const {
        return StripMessage{
            QCoreApplication::translate("TfmMain", "Using %1").arg(event.entry.name),
            strip::kLime,
            {}};
    }
    std::optional<StripMessage> operator()(const kt9::AdapterVanished& event) const {
        const QString hint = kt9::vanishedAdapterHint(event.adapter);
        return failure(hint, hint);
    }
    std::optional<StripMessage> operator()(const kt9::ReattachAmbiguous&) const {
        return failure(QCoreApplication::translate(
            "TfmMain", "Identical adapters are present: click the port to use"));
    }
    std::optional<StripMessage> operator()(const kt9::WriteFailed& event) const {
        return failure(QCoreApplication::translate("TfmMain", "Cannot write to the port"),
                       event.reason);
    }
    std::optional<StripMessage> operator()(const kt9::OutputStalled&) const {
        return failure(QCoreApplication::translate("TfmMain", "Port is not taking output"));
    }
    std::optional<StripMessage> operator()(const kt9::OutputDropped& event) const {
        return failure(
            QCoreApplication::translate("TfmMain", "Port is not taking output: %1 bytes not sent")
                .arg(event.bytes));
    }
    // The session says what a refused speed means for the search; a close
    // that failed gets the error dialog; a failed re-attach is retried.
    std::optional<StripMessage> operator()(const kt9::SpeedChangeFailed&) const { return {}; }
    std::optional<StripMessage> operator()(const kt9::CloseFailed&) const { return {}; }
    std::optional<StripMessage> operator()(const kt9::ReattachFailed&) const { return {}; }
    // The window sets no time limit of its own.
    std::optional<StripMessage> operator()(const kt9::TimeLimitPassed&) const { return {}; }
};

} // namespace

// Baud rate, stop bits and isolation are worded without a port and return from the switch; the
// per-port options break out and share the wording below. With no default label, a compiler that
// checks enum switches can point out an option added later.
QString differenceWords(const kt9::ConfigDifference& difference) {
    using kt9::ConfigOption;
    switch (difference.option) {
    case ConfigOption::BaudRate:
        return QCoreApplication::translate("TfmMain", "baud rate: sent %1, router has %2")
            .arg(rateWord(difference.sent), rateWord(difference.kept));
    case ConfigOption::StopBits:
        return QCoreApplication::translate("TfmMain", "stop bits: sent %1, router has %2")
            .arg(stopBitsWord(difference.sent), stopBitsWord(difference.kept));
    case ConfigOption::Isolated:
        return QCoreApplication::translate("TfmMain", "COM3 isolated: sent %1, router has %2")
            .arg(onOffWord(difference.sent), onOffWord(difference.kept));
    case ConfigOption::Rts:
    case ConfigOption::Dtr:
    case ConfigOption::ListenOnly:
        break;
    }
    // Only the three per-port options get here, so what is neither Rts nor Dtr is taken as
    // ListenOnly. An option added to the break cases needs its own word in this chain.
    const QString option = difference.option == ConfigOption::Rts
                               ? QCoreApplication::translate("TfmMain", "RTS")
                           : difference.option == ConfigOption::Dtr
                               ? QCoreApplication::translate("TfmMain", "DTR")
                               : QCoreApplication::translate("TfmMain", "Listen only");
    // A missing port becomes -1 and fails the range test below, as does an index past the end of
    // kPortNames; both are shown as "?" and the table is not read outside its bounds.
    const int port = difference.port.value_or(-1);
    const QString portName = port >= 0 && size_t(port) < kt9::kPortNames.size()
                                 ? QLatin1String(kt9::kPortNames[size_t(port)])
                                 : QStringLiteral("?");
    return QCoreApplication::translate("TfmMain", "%1 %2: sent %3, router has %4")
        .arg(portName, option, onOffWord(difference.sent), onOffWord(difference.kept));
}

QStringList differenceWords(const kt9::ConfigDifferences& differences) {
    QStringList words;
    for (const kt9::ConfigDifference& difference : differences)
        words << differenceWords(difference);
    return words;
}

std::optional<StripMessage> stripMessageFor(const kt9::SessionEvent& event) {
    return std::visit(SessionWords{}, event);
}

std::optional<StripMessage> stripMessageFor(const kt9::LinkEvent& event) {
    return std::visit(LinkWords{}, event);
}

QString searchVerdictText(const kt9::SearchReport& report) {
    const kt9::SearchReport::Verdict verdict = report.verdict();
    const QString speeds = speedList(verdict.speeds);
    using Finding = kt9::SearchReport::Finding;
    switch (verdict.finding) {
    case Finding::Answered:
        return QCoreApplication::translate("TfmMain", "a KT-9 answered at %1").arg(speeds);
    case Finding::Garbled:
        return QCoreApplication::translate(
                   "TfmMain",
                   "garbled replies at %1: a router on a noisy line, or a reply cut short by a "
                   "speed change")
            .arg(speeds);
    case Finding::BytesOnly:
        return QCoreApplication::translate(
                   "TfmMain",
                   "bytes but no reply at %1: another device, or a router at an unexpected speed")
            .arg(speeds);
    case Finding::SpeedNotSet:
        return QCoreApplication::translate("TfmMain", "the port could not be set to %1 baud")
            .arg(speeds);
    // Leaves the switch for the return at the end, which also covers a value outside the
    // enumeration.
    case Finding::Silence:
        break;
    }
    return QCoreApplication::translate("TfmMain",
                                       "no answer at any speed: check the port and the cable");
}

// Without a loaded translation translate() hands back the source text, so the English appears. Any
// %1 is still in the result: ShowError() fills it with its subject.
QString Sentence::shown() const {
    return QCoreApplication::translate(context, source);
}

LinkStatus linkStatusOf(const kt9::RouterLink& link) {
    using Kind = LinkStatus::Kind;
    // A closed link has no speed to show, so waiting is reported with the port's name and 0 baud,
    // and anything else as the defaults of LinkStatus: Disabled, no port, 0 baud.
    if (!link.isOpen()) {
        if (link.isWaitingForDevice())
            return {Kind::WaitingForDevice, link.port().name, 0, {}};
        return {};
    }
    // The search report goes only into NotFound. ShowLinkState() compares whole LinkStatus values,
    // so a report copied in while searching would have the field rewritten whenever the report
    // changed.
    switch (link.linkState()) {
    case lsConfigured:
        return {Kind::Configured, link.port().name, link.speed(), {}};
    case lsSearching:
        return {Kind::Searching, link.port().name, link.speed(), {}};
    case lsIdle:
        break;
    }
    // Open and no longer searching: the search gave up.
    return {Kind::NotFound, link.port().name, link.speed(), link.searchReport()};
}

FieldWords linkStatusWords(const LinkStatus& status) {
    using Kind = LinkStatus::Kind;
    switch (status.kind) {
    case Kind::Searching:
        return {QCoreApplication::translate("TfmMain", "%1 at %2 baud: searching for a KT-9")
                    .arg(status.port)
                    .arg(status.baud),
                {}};
    case Kind::Configured:
        return {QCoreApplication::translate("TfmMain", "%1 at %2 baud: configuration read")
                    .arg(status.port)
                    .arg(status.baud),
                {}};
    case Kind::NotFound:
        return {QCoreApplication::translate("TfmMain", "%1: no KT-9 found").arg(status.port),
                searchVerdictText(status.report)};
    case Kind::WaitingForDevice:
        return {QCoreApplication::translate("TfmMain", "%1: waiting for the adapter to come back")
                    .arg(status.port),
                {}};
    case Kind::Disabled:
        break;
    }
    return {QCoreApplication::translate("TfmMain", "Disabled: no port open"), {}};
}
