#pragma once

#include "Protocol.h"

#include <QString>

namespace kt9 {

// COM3 cannot listen only while it is isolated. The rule judges the change
// asked for, not what the router already holds: a router may report both
// (it takes them when both arrive in one save), and asking it to keep what it
// has, or to change anything else, is no problem. Returns the problem in
// words, or an empty text when the change may be sent.
[[nodiscard]] QString isolationProblem(const ConfigRecord& current, const ConfigRecord& wanted);

} // namespace kt9
