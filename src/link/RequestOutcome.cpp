/*
 * Puts an outcome into words for debug output. A visitor picks the name of the alternative held,
 * and the stream operator adds the values of four alternatives in parentheses.
 */
#include "RequestOutcome.h"

namespace kt9 {

namespace {

// std::visit needs a call that fits each alternative of Outcome, so a new struct added to the
// variant needs its overload here before this compiles.
struct Names {
    const char* operator()(const RecordRead&) const { return "RecordRead"; }
    const char* operator()(const Unanswered&) const { return "Unanswered"; }
    const char* operator()(const SaveVerdict&) const { return "SaveVerdict"; }
    const char* operator()(const DefaultsAnswered&) const { return "DefaultsAnswered"; }
    const char* operator()(const SpeedFound&) const { return "SpeedFound"; }
    const char* operator()(const NoSpeedFound&) const { return "NoSpeedFound"; }
    const char* operator()(const Announced&) const { return "Announced"; }
    const char* operator()(const DeviceReady&) const { return "DeviceReady"; }
    const char* operator()(const DeviceTimeLimit&) const { return "DeviceTimeLimit"; }
    const char* operator()(const RouterGone&) const { return "RouterGone"; }
    const char* operator()(const OtherRouter&) const { return "OtherRouter"; }
    const char* operator()(const NotSent&) const { return "NotSent"; }
    const char* operator()(const PortFailed&) const { return "PortFailed"; }
    const char* operator()(const Interrupted&) const { return "Interrupted"; }
};

} // namespace

// The pointer is to a string literal, so it outlives the outcome it was asked about.
const char* outcomeName(const Outcome& outcome) {
    return std::visit(Names{}, outcome);
}

QDebug operator<<(QDebug debug, const Outcome& outcome) {
    QDebugStateSaver saver(debug);
    // nospace() switches the stream itself, so the pieces added below join without blanks too: a
    // SpeedFound at 9600 prints as SpeedFound(9600).
    debug.nospace() << outcomeName(outcome);
    if (const auto* read = std::get_if<RecordRead>(&outcome))
        debug << '(' << read->record << " at " << read->baud << ')';
    else if (const auto* found = std::get_if<SpeedFound>(&outcome))
        debug << '(' << found->baud << ')';
    else if (const auto* unanswered = std::get_if<Unanswered>(&outcome))
        debug << '(' << unanswered->baud << ')';
    else if (const auto* failed = std::get_if<PortFailed>(&outcome))
        debug << '(' << linkEventText(failed->cause) << ')';
    return debug;
}

} // namespace kt9
