#pragma once

#include "Protocol.h"

#include <QStringList>

namespace kt9 {

// The options that the router reports differently from what was sent, one
// entry each in words ("COM2 RTS: sent on, router has off"). Only the fields
// that `reported` carries are compared: a short record says nothing about
// listen-only, stop bits and isolation.
[[nodiscard]] QStringList configDifferences(const ConfigRecord& sent, const ConfigRecord& reported);

} // namespace kt9
