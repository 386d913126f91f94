#pragma once

#include "Protocol.h"

#include <QString>

namespace kt9 {

// COM3 cannot listen only while it is isolated. The rule has one home and
// three callers, each with its own meaning:
//  - the user isolates COM3 (a click on "Isolated"): its listen-only option
//    goes off and stays unavailable;
//  - a record is shown as the router holds it: listen-only is kept as the
//    router reports it, so that a Save with nothing touched sends it back,
//    and is only unavailable while COM3 is isolated;
//  - a change is asked for (kt9ctl set): it is refused when it newly asks for
//    both, judged on the change, not on what the router already holds.
enum class IsolationCaller { UserIsolates, RecordShown };

// COM3's listen-only option once the rule is met.
struct Com3Listen {
    bool on = false;
    bool available = true;
};

[[nodiscard]] constexpr Com3Listen com3Listen(bool isolated, bool listening,
                                              IsolationCaller caller) {
    const bool cleared = caller == IsolationCaller::UserIsolates && isolated;
    return {.on = listening && !cleared, .available = !isolated};
}

// The problem with the change from `current` to `wanted` in words, or an
// empty text when it may be sent: a router may report both (it takes them
// when both arrive in one save), and asking it to keep what it has, or to
// change anything else, is no problem.
[[nodiscard]] QString isolationProblem(const ConfigRecord& current, const ConfigRecord& wanted);

} // namespace kt9
