#pragma once

#include "DeviceIdentity.h"
#include "PortEntry.h"
#include "VanishingAdapter.h"

#include <QDebug>
#include <QString>
#include <variant>

namespace kt9 {

// What the link to the router reports about the port itself, beside the
// session's events; each program words them once (the window in
// EventWording, kt9ctl in OutcomeWords).

// The device of the open port vanished. `waiting`: the link waits for that
// same device to come back; otherwise `device` says why not (nothing told it
// apart from a twin, a pseudo-terminal, or re-attach is off).
// `twinPresent`: another present device has all that told this one apart.
struct DeviceLost {
    QString port;
    DeviceIdentity device;
    bool waiting = false;
    bool twinPresent = false;
};

// The device waited for (RouterLink::waitForDevice) was listed, alone, and
// opened under `entry`'s name.
struct DeviceAppeared {
    PortEntry entry;
};

// The lost device came back and was opened again, under `entry`'s name.
struct Reattached {
    PortEntry entry;
};

// Two present devices answer to the lost one's identity: the link opens
// neither.
struct ReattachAmbiguous {
    DeviceIdentity device;
};

// The lost device is back but could not be opened (yet); said once per reason.
struct ReattachFailed {
    QString port;
    QString reason;
};

// The port refused a speed: what the session wanted sent then was not sent.
struct SpeedChangeFailed {
    qint32 baud = 0;
    QString reason;
};

// The port failed to send output while its device is still there.
struct WriteFailed {
    QString reason;
};

struct OutputStalled {
    qint64 pendingBytes = 0;
};

// A command did not fit behind output the device is not taking: not sent.
struct OutputDropped {
    qint64 bytes = 0;
};

// A port being closed could not hand over its pending output in time.
struct CloseFailed {
    QString device;
    QString reason;
};

// A USB adapter went away right after it appeared (brltty takes such).
struct AdapterVanished {
    VanishedAdapter adapter;
};

// The time limit set with RouterLink::setTimeLimit has passed.
struct TimeLimitPassed {};

using LinkEvent = std::variant<DeviceLost, DeviceAppeared, Reattached, ReattachAmbiguous,
                               ReattachFailed, SpeedChangeFailed, WriteFailed, OutputStalled,
                               OutputDropped, CloseFailed, AdapterVanished, TimeLimitPassed>;

// The event in plain English, for the window's debug log.
[[nodiscard]] QString linkEventText(const LinkEvent& event);

} // namespace kt9
