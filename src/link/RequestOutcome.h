#pragma once

#include "LinkEvent.h"
#include "PortEntry.h"
#include "PortSpeed.h"
#include "Protocol.h"
#include "SearchReport.h"
#include "SentSaves.h"

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <chrono>
#include <optional>
#include <variant>

namespace kt9 {

// What a program asks of the router through RouterLink::ask(); each ends in
// exactly one RequestOutcome.

// The configuration, at the speed the port has.
struct ReadRequest {};
// Sends `wanted` and waits for its verdict.
struct SaveRequest {
    ConfigRecord wanted;
};
// Sends Defaults and waits for the configuration that answers it, up to the
// session's save answer time.
struct DefaultsRequest {};
// The router's speed on a port just opened with PortSpeed::automatic().
struct SearchRequest {};
// Sends the reset, opens the port again at its speed and waits up to
// `limit` for the router to announce its firmware.
struct RestartRequest {
    std::chrono::milliseconds limit{0};
};
// Waits for the device `port` stands for and opens it at `speed`; none: for
// ever.
struct DeviceRequest {
    PortEntry port;
    PortSpeed speed = PortSpeed::at(kFallbackSpeed);
    std::optional<std::chrono::milliseconds> limit;
};
// Asks the router now and then (the link's PresenceRule) until it is gone
// or another router answers in its place. `stored`: what the router holds;
// none: its first answer.
struct PresenceRequest {
    std::optional<ConfigRecord> stored;
};

using Request = std::variant<ReadRequest, SaveRequest, DefaultsRequest, SearchRequest,
                             RestartRequest, DeviceRequest, PresenceRequest>;

// ---- outcomes -----------------------------------------------------------

// A read: the configuration, heard whole at `baud`.
struct RecordRead {
    ConfigRecord record;
    qint32 baud = 0;
    friend bool operator==(const RecordRead&, const RecordRead&) = default;
};
// A read, Defaults or restart went unanswered at `baud`.
struct Unanswered {
    qint32 baud = 0;
    int framingErrors = 0; // garbled replies heard meanwhile
    friend bool operator==(const Unanswered&, const Unanswered&) = default;
};
// A save: answered (exactly or not) or not in time.
struct SaveVerdict {
    SaveOutcome outcome;
    friend bool operator==(const SaveVerdict&, const SaveVerdict&) = default;
};
// Defaults: the configuration the router holds now.
struct DefaultsAnswered {
    ConfigRecord record;
    friend bool operator==(const DefaultsAnswered&, const DefaultsAnswered&) = default;
};
// A search: the speed (confirmed by a second request when the session asks
// for it) and the configuration read there.
struct SpeedFound {
    qint32 baud = 0;
    ConfigRecord record;
    friend bool operator==(const SpeedFound&, const SpeedFound&) = default;
};
// A search tried every speed and heard no router. `unconfirmed`: the report's
// steps whose answer a second request did not confirm.
struct NoSpeedFound {
    SearchReport report;
    QList<qsizetype> unconfirmed;
    friend bool operator==(const NoSpeedFound&, const NoSpeedFound&) = default;
};
// A restart: the firmware the router announced.
struct Announced {
    QByteArray version;
    friend bool operator==(const Announced&, const Announced&) = default;
};
// A device: listed, alone, and opened under `entry`'s name.
struct DeviceReady {
    PortEntry entry;
    friend bool operator==(const DeviceReady&, const DeviceReady&) = default;
};
// A device: not opened within the limit; `problem` is what last stood in the
// way (a failed open, two devices alike), if anything.
struct DeviceTimeLimit {
    std::optional<LinkEvent> problem;
};
// Presence: the router went (its device vanished, or it missed the checks
// the rule allows).
struct RouterGone {
    bool deviceLost = false;
    friend bool operator==(const RouterGone&, const RouterGone&) = default;
};
// Presence: a router holding something else answered in its place.
struct OtherRouter {
    ConfigRecord record;
    qint32 baud = 0;
    friend bool operator==(const OtherRouter&, const OtherRouter&) = default;
};
// A save or Defaults was never sent: `nothingRead` (no configuration read on
// this link yet) or the port dropped it whole.
struct NotSent {
    bool nothingRead = false;
    friend bool operator==(const NotSent&, const NotSent&) = default;
};
// The port failed under the request: what will not come.
struct PortFailed {
    LinkEvent cause;
};
// The program was interrupted before the request had its answer; nothing
// more was sent.
struct Interrupted {
    friend bool operator==(const Interrupted&, const Interrupted&) = default;
};

using Outcome = std::variant<RecordRead, Unanswered, SaveVerdict, DefaultsAnswered, SpeedFound,
                             NoSpeedFound, Announced, DeviceReady, DeviceTimeLimit, RouterGone,
                             OtherRouter, NotSent, PortFailed, Interrupted>;

using RequestId = quint64;

struct RequestOutcome {
    RequestId id = 0;
    Outcome outcome;
};

// The outcome's alternative, for a failing comparison.
[[nodiscard]] const char* outcomeName(const Outcome& outcome);
QDebug operator<<(QDebug debug, const Outcome& outcome);

} // namespace kt9
