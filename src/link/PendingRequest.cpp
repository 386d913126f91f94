/*
 * Decides what each thing that happens means for the one request being waited on, without doing
 * any I/O. started() gives the first time limit; after that session events, link events and passed
 * limits go in, and each returns a Step: an action to carry out, a new limit, or the outcome that
 * ends the request. An empty Step means to go on waiting. Searches and presence checks keep state
 * between calls, so events must arrive in the order they happened.
 */
#include "PendingRequest.h"

#include "RouterSession.h"

namespace kt9 {

namespace {

// A step that ends the request: only the outcome is set, with no action to take and no new limit.
PendingRequest::Step finished(Outcome outcome) {
    PendingRequest::Step step;
    step.outcome = std::move(outcome);
    return step;
}

} // namespace

PendingRequest::PendingRequest(Request request, RequestRules rules)
    : m_request(std::move(request)), m_rules(rules) {}

// Reads, saves and searches set no limit here: they end through events, and limitPassed() does
// nothing for them.
PendingRequest::Step PendingRequest::started() const {
    Step step;
    if (const auto* restart = std::get_if<RestartRequest>(&m_request))
        step.limit = restart->limit;
    else if (const auto* device = std::get_if<DeviceRequest>(&m_request))
        step.limit = device->limit;
    else if (std::holds_alternative<PresenceRequest>(m_request))
        step.limit = m_rules.presence.interval;
    else if (std::holds_alternative<DefaultsRequest>(m_request))
        step.limit = m_rules.defaultsAnswerTime;
    return step;
}

PendingRequest::Step PendingRequest::heard(const SessionEvent& event, qint32 speed,
                                           qsizetype attempts) {
    if (std::holds_alternative<FramingErrorSeen>(event)) {
        // Counted whatever the request is, and reported with Unanswered, where errors beside
        // silence say more than silence alone.
        ++m_framingErrors;
        return {};
    }
    const auto* arrived = std::get_if<ConfigurationArrived>(&event);
    const bool unanswered = std::holds_alternative<ReadUnanswered>(event);
    // Each branch is compiled only for its own request type, and an event that means nothing to
    // that type falls through to the empty step at the end.
    return std::visit(
        [&](const auto& request) -> Step {
            using R = std::decay_t<decltype(request)>;
            if constexpr (std::is_same_v<R, ReadRequest>) {
                if (arrived)
                    return finished(RecordRead{arrived->record, speed});
                if (unanswered)
                    return finished(Unanswered{speed, m_framingErrors});
            } else if constexpr (std::is_same_v<R, SaveRequest>) {
                // NotSent carries true here, where nothing had been read, and false when the port
                // dropped the output.
                if (std::holds_alternative<SaveRefusedNothingRead>(event))
                    return finished(NotSent{true});
                // Only this save's verdict (the same command on the wire):
                // an earlier one's may still come.
                if (const auto* judged = std::get_if<SaveJudged>(&event);
                    judged &&
                    encodeSaveCommand(judged->outcome.sent) == encodeSaveCommand(request.wanted))
                    return finished(SaveVerdict{judged->outcome});
            } else if constexpr (std::is_same_v<R, DefaultsRequest>) {
                // A record that arrives without the restored mark is no answer to this request, so
                // the wait goes on.
                if (arrived && arrived->defaultsRestored)
                    return finished(DefaultsAnswered{arrived->record});
            } else if constexpr (std::is_same_v<R, SearchRequest>) {
                if (const auto* gaveUp = std::get_if<SearchGaveUp>(&event))
                    return finished(NoSpeedFound{gaveUp->report, m_unconfirmed});
                // Ends the search at once when no confirmation is asked for, or when this record
                // is the second answer in a row at the same speed.
                if (arrived && (!m_rules.confirmSearch || m_confirming))
                    return finished(SpeedFound{speed, arrived->record});
                if (arrived) {
                    // Asked again at the same speed: only a router at that
                    // speed answers.
                    m_confirming = true;
                    return {Action::Read, std::nullopt, std::nullopt};
                }
                // Silence counts only while confirming; otherwise the search handles it by itself.
                if (unanswered && m_confirming) {
                    m_confirming = false;
                    // With attempts at 3 this notes 2. The notes go out with NoSpeedFound, to tell
                    // speeds that answered once from those that never did.
                    m_unconfirmed << attempts - 1;
                    return {Action::SearchOn, std::nullopt, std::nullopt};
                }
            } else if constexpr (std::is_same_v<R, RestartRequest>) {
                if (const auto* firmware = std::get_if<FirmwareReported>(&event))
                    return finished(Announced{firmware->version});
            } else if constexpr (std::is_same_v<R, PresenceRequest>) {
                // A record that arrives while no check is running was not asked for here, and
                // counts neither as an answer nor as another router.
                if (m_asking && arrived)
                    return presenceCheck(arrived->record, speed);
                if (m_asking && unanswered)
                    return presenceCheck(std::nullopt, speed);
            }
            return {};
        },
        m_request);
}

// Judges one check. With missesBeforeGone at 3, two silent checks each start another interval and
// the third ends the request. An answer in between sets the count back to 0, so only misses in a
// row add up.
PendingRequest::Step PendingRequest::presenceCheck(const std::optional<ConfigRecord>& answer,
                                                   qint32 speed) {
    // Cleared first, so later records are ignored until limitPassed() asks again.
    m_asking = false;
    auto& presence = std::get<PresenceRequest>(m_request);
    if (!answer) {
        if (++m_misses >= m_rules.presence.missesBeforeGone)
            return finished(RouterGone{false});
    } else {
        m_misses = 0;
        // Without its word on the save, a router's first answer is what it
        // holds; one that holds something else is another router.
        if (!presence.stored)
            presence.stored = answer;
        else if (*answer != *presence.stored)
            return finished(OtherRouter{*answer, speed});
    }
    // The new limit is what leads to the next check; without it no further read would be asked
    // for.
    return {Action::None, m_rules.presence.interval, std::nullopt};
}

// A device request is dealt with first and returns in every case, so the port failures further
// down never end it.
PendingRequest::Step PendingRequest::heard(const LinkEvent& event, bool searching) {
    const bool device = std::holds_alternative<DeviceRequest>(m_request);
    if (device) {
        if (const auto* appeared = std::get_if<DeviceAppeared>(&event))
            return finished(DeviceReady{appeared->entry});
        if (const auto* back = std::get_if<Reattached>(&event))
            return finished(DeviceReady{back->entry});
        // Only the latest problem is kept, to be given as the reason if the time limit passes.
        if (std::holds_alternative<ReattachFailed>(event) ||
            std::holds_alternative<ReattachAmbiguous>(event))
            m_problem = event;
        // Waiting for a device, its going is what is waited through.
        return {};
    }
    // For a presence check the lost device is itself the answer: true says the device went, false
    // that the router stopped answering.
    if (std::holds_alternative<DeviceLost>(event)) {
        if (std::holds_alternative<PresenceRequest>(m_request))
            return finished(RouterGone{true});
        return finished(PortFailed{event});
    }
    // Must come before the general port failures below, which would otherwise report a dropped
    // save as PortFailed instead of NotSent.
    if (std::holds_alternative<OutputDropped>(event) &&
        (std::holds_alternative<SaveRequest>(m_request) ||
         std::holds_alternative<DefaultsRequest>(m_request)))
        return finished(NotSent{false});
    // A speed refused while the search steps through them is a line of its
    // report, and the search goes on.
    if (std::holds_alternative<SpeedChangeFailed>(event) && searching &&
        std::holds_alternative<SearchRequest>(m_request))
        return {};
    if (std::holds_alternative<SpeedChangeFailed>(event) ||
        std::holds_alternative<WriteFailed>(event) || std::holds_alternative<OutputDropped>(event))
        return finished(PortFailed{event});
    // Other events, such as stalled output, leave the request pending.
    return {};
}

// The limit means something different for each type: a device request ends with the last problem
// seen, a restart or defaults request ends unanswered, and a presence check begins its next read.
PendingRequest::Step PendingRequest::limitPassed(qint32 speed) {
    return std::visit(
        [&](const auto& request) -> Step {
            using R = std::decay_t<decltype(request)>;
            if constexpr (std::is_same_v<R, DeviceRequest>)
                return finished(DeviceTimeLimit{m_problem});
            else if constexpr (std::is_same_v<R, PresenceRequest>) {
                // Set before the read goes out, so that its answer or its silence is taken as the
                // result of this check.
                m_asking = true;
                return {Action::Read, std::nullopt, std::nullopt};
            } else if constexpr (std::is_same_v<R, RestartRequest> ||
                                 std::is_same_v<R, DefaultsRequest>)
                return finished(Unanswered{speed, m_framingErrors});
            else
                return {};
        },
        m_request);
}

// An empty result tells the caller that the request cannot be dropped yet.
std::optional<Outcome> PendingRequest::interrupted() const {
    // started() is the only way a save is made; once a save is pending it
    // was handed to the port, and its answer is awaited.
    if (std::holds_alternative<SaveRequest>(m_request))
        return std::nullopt;
    return Interrupted{};
}

} // namespace kt9
