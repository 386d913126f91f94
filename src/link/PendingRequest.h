#pragma once

#include "LinkEvent.h"
#include "RequestOutcome.h"
#include "SessionEvent.h"

#include <chrono>
#include <optional>

namespace kt9 {

// How a link watches a configured router: a pause, then a read; a router
// that misses `missesBeforeGone` reads in a row is gone (one lost reply on
// a noisy line is no new router).
struct PresenceRule {
    std::chrono::milliseconds interval{1000};
    int missesBeforeGone = 3;
};

// How a link takes its requests to their outcomes.
struct RequestRules {
    // A search's answer names a speed only once a second request at it is
    // answered too: a late router may answer the request of the speed
    // before.
    bool confirmSearch = false;
    PresenceRule presence;
    // How long Defaults are given to answer.
    std::chrono::milliseconds defaultsAnswerTime{3000};
};

// One request on its way to its outcome, with no I/O: the session's and the
// port's events, the passing of its limit and an interrupt go in; what the
// link has to do next and, once, the outcome come out. RouterLink carries it
// out.
class PendingRequest {
  public:
    enum class Action {
        None,
        Read,     // ask for the configuration
        SearchOn, // the answer that ended the search was not confirmed
    };
    struct Step {
        Action action = Action::None;
        // Start (or restart) the request's own limit.
        std::optional<std::chrono::milliseconds> limit;
        std::optional<Outcome> outcome;
    };

    PendingRequest(Request request, RequestRules rules);

    [[nodiscard]] const Request& request() const { return m_request; }
    // What to do as the request is made, before the link sends anything of it.
    [[nodiscard]] Step started() const;
    // `speed`: the port's as the event is reported; `attempts`: how many
    // speeds the search has tried so far.
    [[nodiscard]] Step heard(const SessionEvent& event, qint32 speed, qsizetype attempts);
    // `searching`: an automatic search is stepping through the speeds.
    [[nodiscard]] Step heard(const LinkEvent& event, bool searching);
    // The limit the last Step started has passed.
    [[nodiscard]] Step limitPassed(qint32 speed);
    // Interrupted: the outcome now, or none when the request goes on (a save
    // already sent is given its time to answer).
    [[nodiscard]] std::optional<Outcome> interrupted() const;

  private:
    [[nodiscard]] Step presenceCheck(const std::optional<ConfigRecord>& answer, qint32 speed);

    Request m_request;
    RequestRules m_rules;
    bool m_confirming = false;
    QList<qsizetype> m_unconfirmed;
    int m_framingErrors = 0;
    int m_misses = 0;
    bool m_asking = false; // presence: a read is out
    std::optional<LinkEvent> m_problem;
};

} // namespace kt9
