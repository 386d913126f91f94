#include "LinkWords.h"

namespace kt9::ctl {

namespace {

// One overload per event: a new event does not compile until it is worded.
struct Wording {
    QString operator()(const DeviceLost&) const { return QStringLiteral("the device vanished"); }
    QString operator()(const Reattached& event) const {
        return QStringLiteral("the device is back as %1").arg(event.entry.name);
    }
    QString operator()(const ReattachAmbiguous& event) const {
        return QStringLiteral("more than one adapter is %1: not guessing which; unplug the other")
            .arg(event.device.describe());
    }
    QString operator()(const ReattachFailed& event) const {
        return QStringLiteral("the device is back as %1 but cannot be opened: %2")
            .arg(event.port, event.reason);
    }
    QString operator()(const SpeedChangeFailed& event) const {
        return QStringLiteral("cannot set %1 baud: %2").arg(event.baud).arg(event.reason);
    }
    QString operator()(const WriteFailed& event) const {
        return QStringLiteral("cannot write: %1").arg(event.reason);
    }
    // A stall that ends is no failure; one that does not ends in a drop.
    QString operator()(const OutputStalled&) const { return {}; }
    QString operator()(const OutputDropped& event) const {
        return QStringLiteral("the port is not taking output: %1 bytes not sent").arg(event.bytes);
    }
    QString operator()(const CloseFailed& event) const {
        return QStringLiteral("%1 did not take its last output: %2")
            .arg(event.device, event.reason);
    }
};

} // namespace

QString linkEventText(const LinkEvent& event) {
    return std::visit(Wording{}, event);
}

} // namespace kt9::ctl
