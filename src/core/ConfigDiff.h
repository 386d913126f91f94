#pragma once

#include "Protocol.h"

#include <QStringList>

namespace kt9 {

// The options that the router reports differently from what was sent, one
// entry each in words ("COM2 RTS: sent on, router has off"). Only the fields
// that `reported` carries are compared: a short record says nothing about
// listen-only, stop bits and isolation.
// `words` names the two sides where they are not a save and the router
// ("COM2 RTS: profile on, router has off").
struct DifferenceWords {
    QString sent = QStringLiteral("sent");
    QString reported = QStringLiteral("router has");
};
[[nodiscard]] QStringList configDifferences(const ConfigRecord& sent, const ConfigRecord& reported,
                                            const DifferenceWords& words = {});

} // namespace kt9
