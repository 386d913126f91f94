/*
 * Turns a rate table index into an opening speed, checking its range before the table is read, and
 * prints speeds for debug output.
 */
#include "PortSpeed.h"

#include "Protocol.h"

namespace kt9 {

PortSpeed PortSpeed::ofRateIndex(int index) {
    const bool known = index >= 0 && index < kRateCount;
    return at(known ? kSpeeds[index] : kFallbackSpeed);
}

QDebug operator<<(QDebug debug, const PortSpeed& speed) {
    const QDebugStateSaver saver(debug);
    if (speed.isAutomatic())
        return debug.nospace() << "PortSpeed(Auto)";
    return debug.nospace() << "PortSpeed(" << speed.baud() << ')';
}

} // namespace kt9
