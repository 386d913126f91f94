#pragma once

#include "LinkEvent.h"

#include <QString>

namespace kt9::ctl {

// What the link reports about the port, in kt9ctl's plain English: the one
// place its events are worded. Empty for an event kt9ctl says nothing about.
[[nodiscard]] QString linkEventText(const LinkEvent& event);

} // namespace kt9::ctl
