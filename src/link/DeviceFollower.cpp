#include "DeviceFollower.h"

#include <algorithm>
#include <utility>

namespace kt9 {

namespace {

// The entry of `present` that `device` opens, if listed.
const PortEntry* listedEntry(const QList<PortEntry>& present, const QByteArray& device) {
    const auto found = std::find_if(present.begin(), present.end(),
                                    [&](const PortEntry& entry) { return entry.device == device; });
    return found == present.end() ? nullptr : &*found;
}

} // namespace

void DeviceFollower::opened(const PortEntry& port, const QList<PortEntry>& present) {
    m_waiting = false;
    m_firstAppearance = false;
    m_ambiguityReported = false;
    m_lastFailure.clear();
    m_port = port;
    m_device = DeviceIdentity::of(port, present);
}

void DeviceFollower::waitFor(const PortEntry& port, const QList<PortEntry>& present) {
    m_reattach = true;
    m_waiting = true;
    m_firstAppearance = true;
    m_ambiguityReported = false;
    m_lastFailure.clear();
    m_port = port;
    // A port listed now is pinned as it is told apart now; one not listed
    // (a path that does not exist yet) when it appears.
    const PortEntry* listed = listedEntry(present, port.device);
    m_device = DeviceIdentity::of(listed ? *listed : port, present);
}

void DeviceFollower::stop() {
    m_waiting = false;
}

LinkEvent DeviceFollower::lost(const QList<PortEntry>& present) {
    m_waiting = m_reattach && m_device.canComeBack();
    m_firstAppearance = false;
    m_ambiguityReported = false;
    m_lastFailure.clear();
    const bool twinPresent = std::any_of(present.begin(), present.end(), [&](const PortEntry& e) {
        return e.device != m_port.device && m_device.isTwin(e);
    });
    return DeviceLost{m_port.name, m_device, m_waiting, twinPresent};
}

DeviceFollower::Decision DeviceFollower::listed(const QList<PortEntry>& present, bool open,
                                                bool pathExists) {
    Decision decision;
    if (open) {
        // What tells the open device apart may only grow.
        if (const PortEntry* entry = listedEntry(present, m_port.device))
            m_device = m_device.narrowedBy(*entry, present);
        return decision;
    }
    if (!m_waiting)
        return decision;
    m_beforeOpen = m_device;
    const bool byPath = m_device.kind() == DeviceIdentity::Kind::Path;
    if (byPath || (m_firstAppearance && m_device.kind() == DeviceIdentity::Kind::Unknown)) {
        // Nothing but the path tells this device: it is tried while the
        // path is listed or leads somewhere.
        const PortEntry* entry = listedEntry(present, m_port.device);
        if (!entry && !pathExists)
            return decision;
        if (m_firstAppearance && entry) {
            m_device = DeviceIdentity::of(*entry, present);
            m_beforeOpen = m_device;
        }
        decision.open = entry ? *entry : m_port;
        return decision;
    }
    const DeviceIdentity::Match match = m_device.lookup(present);
    switch (match.result) {
    case DeviceIdentity::Lookup::Found:
        decision.open = present[match.index];
        break;
    case DeviceIdentity::Lookup::Ambiguous:
        if (!m_ambiguityReported)
            decision.report << ReattachAmbiguous{m_device};
        m_ambiguityReported = true;
        break;
    case DeviceIdentity::Lookup::Absent:
        m_ambiguityReported = false;
        break;
    }
    return decision;
}

DeviceFollower::Decision DeviceFollower::openResult(const PortEntry& entry, bool opened,
                                                    const QString& reason,
                                                    const QList<PortEntry>& present) {
    Decision decision;
    // Never wider than it was: only what the present ports add.
    m_device = m_beforeOpen;
    if (!opened) {
        // Not yet: udev may still be setting the device's permissions, or
        // another program holds it. The next listing tries again; said once
        // per reason.
        if (reason != m_lastFailure) {
            m_lastFailure = reason;
            decision.report << ReattachFailed{entry.name, reason};
        }
        return decision;
    }
    m_waiting = false;
    m_port = entry;
    if (const PortEntry* listed = listedEntry(present, entry.device))
        m_device = m_device.narrowedBy(*listed, present);
    if (std::exchange(m_firstAppearance, false))
        decision.report << DeviceAppeared{entry};
    else
        decision.report << Reattached{entry};
    return decision;
}

} // namespace kt9
