/*
 * Words an event of the link as one English sentence. linkEventText() visits the variant with
 * PlainWords, which picks the overload for the type held. An alternative added to LinkEvent needs
 * an overload here too, or the visit does not compile.
 */
#include "LinkEvent.h"

namespace kt9 {

namespace {

struct PlainWords {
    QString operator()(const DeviceLost& event) const {
        // Both values go into one arg() call, which fills the markers in a single pass, so a
        // percent sign in the port name is not taken for a marker.
        return event.waiting ? QStringLiteral("Lost %1: waiting for %2 to come back")
                                   .arg(event.port, event.device.describe())
                             : QStringLiteral("Lost %1").arg(event.port);
    }
    QString operator()(const DeviceAppeared& event) const {
        return QStringLiteral("Found %1").arg(event.entry.name);
    }
    QString operator()(const Reattached& event) const {
        return QStringLiteral("Re-attached to %1").arg(event.entry.name);
    }
    QString operator()(const ReattachAmbiguous& event) const {
        return QStringLiteral("Not re-attaching: more than one device is %1")
            .arg(event.device.describe());
    }
    QString operator()(const ReattachFailed& event) const {
        return QStringLiteral("Re-attach to %1 failed: %2").arg(event.port, event.reason);
    }
    QString operator()(const SpeedChangeFailed& event) const {
        // The number needs an arg() call of its own. The reason goes in last, so nothing in its
        // text is replaced afterwards.
        return QStringLiteral("Cannot set %1 baud: %2").arg(event.baud).arg(event.reason);
    }
    QString operator()(const WriteFailed& event) const {
        return QStringLiteral("Write failed: %1").arg(event.reason);
    }
    QString operator()(const OutputStalled& event) const {
        return QStringLiteral("Output stalled: %1 bytes pending").arg(event.pendingBytes);
    }
    QString operator()(const OutputDropped& event) const {
        return QStringLiteral("Output dropped: %1 bytes not sent").arg(event.bytes);
    }
    QString operator()(const CloseFailed& event) const {
        return QStringLiteral("Error closing %1: %2").arg(event.device, event.reason);
    }
    QString operator()(const AdapterVanished& event) const {
        // The wording comes from the adapter code, which knows what to advise.
        return vanishedAdapterHint(event.adapter);
    }
    QString operator()(const TimeLimitPassed&) const { return QStringLiteral("Time limit passed"); }
};

} // namespace

QString linkEventText(const LinkEvent& event) {
    return std::visit(PlainWords{}, event);
}

} // namespace kt9
