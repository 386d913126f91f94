#pragma once

#include "Protocol.h"
#include "SearchReport.h"
#include "SentSaves.h"

#include <QByteArray>
#include <QDebug>
#include <variant>

namespace kt9 {

// What a router session reports, as facts: each program words them in its
// own language (the window through its translations, kt9ctl on its console).

// A configuration or update reply arrived and was taken as the router's.
// It began and ended at the session's speed() as it is when this is
// reported: a reply that straddles a speed change is no answer at all.
struct ConfigurationArrived {
    ConfigRecord record;
    bool update = false; // "KT9UPDATE": the configuration after a change
    // The update answered a Defaults. An update that answers a save is
    // followed by its SaveJudged; one that answers nothing only shows the
    // configuration.
    bool defaultsRestored = false;
    friend bool operator==(const ConfigurationArrived&, const ConfigurationArrived&) = default;
};

// A save was judged: answered (exactly or not), or not answered in time.
// Shown after the ConfigurationArrived that answered it, so it has the
// last word.
struct SaveJudged {
    SaveOutcome outcome;
    friend bool operator==(const SaveJudged&, const SaveJudged&) = default;
};

// A search step asked for the configuration at this speed.
struct SearchingAt {
    qint32 baud = 0;
    friend bool operator==(const SearchingAt&, const SearchingAt&) = default;
};

// An automatic search tried every speed and heard no router.
struct SearchGaveUp {
    SearchReport report;
    friend bool operator==(const SearchGaveUp&, const SearchGaveUp&) = default;
};

// The router announced its firmware version (bytes as received).
struct FirmwareReported {
    QByteArray version;
    friend bool operator==(const FirmwareReported&, const FirmwareReported&) = default;
};

// A reply arrived garbled (junk before its tag, or cut short).
struct FramingErrorSeen {
    friend bool operator==(const FramingErrorSeen&, const FramingErrorSeen&) = default;
};

// A save was asked for before any configuration was read on this link:
// nothing was sent.
struct SaveRefusedNothingRead {
    friend bool operator==(const SaveRefusedNothingRead&, const SaveRefusedNothingRead&) = default;
};

// A read with a time limit got no configuration in time.
struct ReadUnanswered {
    friend bool operator==(const ReadUnanswered&, const ReadUnanswered&) = default;
};

// The speed a search step or a new link needs could not be set on the
// port: nothing was sent at the wrong speed.
struct SpeedNotSet {
    qint32 baud = 0;
    friend bool operator==(const SpeedNotSet&, const SpeedNotSet&) = default;
};

using SessionEvent =
    std::variant<ConfigurationArrived, SaveJudged, SearchingAt, SearchGaveUp, FirmwareReported,
                 FramingErrorSeen, SaveRefusedNothingRead, ReadUnanswered, SpeedNotSet>;

QDebug operator<<(QDebug debug, const SessionEvent& event);

} // namespace kt9
