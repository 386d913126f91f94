/*
 * Translates between record values and the words shown for them, with kSpeeds as the table for
 * both directions. An index outside its range is printed as a bare number, so an unexpected byte
 * stays visible in the output.
 */
#include "RouterWords.h"

#include <algorithm>

namespace kt9 {

std::optional<quint8> rateIndexOf(qint64 baud) {
    const auto* found = std::find(kSpeeds.cbegin(), kSpeeds.cend(), baud);
    if (found == kSpeeds.cend())
        return std::nullopt;
    // The position in the table is the index: 19200 is the third entry and gives 2.
    return static_cast<quint8>(found - kSpeeds.cbegin());
}

std::optional<qint32> speedOf(quint8 rateIndex) {
    if (rateIndex >= kRateCount)
        return std::nullopt;
    return kSpeeds[rateIndex];
}

QString speedList() {
    QStringList names;
    for (const char* name : kBaudNames)
        names << QLatin1String(name);
    return names.join(QStringLiteral(", "));
}

QString speedText(qint32 baud) {
    return baud > 0 ? QStringLiteral("%1 baud").arg(baud) : QStringLiteral("an unknown speed");
}

QString rateText(quint8 rateIndex) {
    const auto speed = speedOf(rateIndex);
    return speed ? speedText(*speed) : QStringLiteral("index %1").arg(rateIndex);
}

QString stopBitsText(quint8 stopBits) {
    // The byte is one less than the count: 1 reads "2", while 2 reads "index 2".
    return stopBits < 2 ? QString::number(stopBits + 1) : QStringLiteral("index %1").arg(stopBits);
}

QString onOff(bool on) {
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

} // namespace kt9
