/*
 * Turns a session event into one short piece of debug text, such as SearchingAt(9600), for logs
 * and for the messages of failing tests. The stream operator sets the format and hands the variant
 * to a visitor that writes to the same stream. The visitor has an overload per event type and no
 * catch-all, so a type added to the variant does not compile until it has one here.
 */
#include "SessionEvent.h"

namespace kt9 {

namespace {

struct EventPrinter {
    QDebug& debug;
    void operator()(const ConfigurationArrived& event) const {
        debug << (event.update ? "Update(" : "Configuration(") << encodeRecord(event.record).toHex()
              << ')';
    }
    void operator()(const SaveJudged& event) const {
        debug << "SaveJudged(" << (event.outcome.reported ? "answered" : "unanswered") << ", "
              << (event.outcome.late ? "late, " : "") << event.outcome.differences << ')';
    }
    void operator()(const SearchingAt& event) const {
        debug << "SearchingAt(" << event.baud << ')';
    }
    void operator()(const SearchGaveUp& event) const {
        debug << "SearchGaveUp(" << event.report.summary() << ')';
    }
    void operator()(const FirmwareReported& event) const {
        debug << "Firmware(" << event.version << ')';
    }
    void operator()(const FramingErrorSeen&) const { debug << "FramingError"; }
    void operator()(const SaveRefusedNothingRead&) const { debug << "SaveRefusedNothingRead"; }
    void operator()(const ReadUnanswered&) const { debug << "ReadUnanswered"; }
    void operator()(const SpeedNotSet& event) const {
        debug << "SpeedNotSet(" << event.baud << ')';
    }
};

} // namespace

QDebug operator<<(QDebug debug, const SessionEvent& event) {
    // Puts the caller's stream settings back on return; without it nospace and noquote would stay
    // set for whatever is written next.
    const QDebugStateSaver saver(debug);
    debug.nospace().noquote();
    std::visit(EventPrinter{debug}, event);
    return debug;
}

} // namespace kt9
