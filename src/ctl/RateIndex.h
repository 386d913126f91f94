#pragma once

#include "Protocol.h"

#include <algorithm>
#include <optional>

namespace kt9::ctl {

// The rate index of a speed in baud, or nothing for a speed the router lacks.
[[nodiscard]] inline std::optional<quint8> rateIndexOf(qint64 baud) {
    const auto* found = std::find(kSpeeds.cbegin(), kSpeeds.cend(), baud);
    if (found == kSpeeds.cend())
        return std::nullopt;
    return static_cast<quint8>(found - kSpeeds.cbegin());
}

// The speed of a rate index, or nothing for an index the router should not report.
[[nodiscard]] inline std::optional<qint32> speedOf(quint8 rateIndex) {
    if (rateIndex >= kRateCount)
        return std::nullopt;
    return kSpeeds[rateIndex];
}

// "4800, 9600, 19200, 38400, 57600, 115200" for messages.
[[nodiscard]] inline QString speedList() {
    QStringList names;
    for (const char* name : kBaudNames)
        names << QLatin1String(name);
    return names.join(QStringLiteral(", "));
}

} // namespace kt9::ctl
