/*
 * Holds one device's identity and whether the window waits for it. Opening a port records the
 * device, losing it starts the wait if that identity can come back, and the search then looks
 * through each list it is given. A failed attempt leaves the wait running.
 */
#include "ReattachWait.h"

#include <algorithm>

void ReattachWait::portOpened(const kt9::PortEntry& entry) {
    m_device = kt9::DeviceIdentity::of(entry, {entry});
    m_waiting = false;
    m_lastFailure.clear();
}

bool ReattachWait::deviceLost() {
    m_waiting = m_device.canComeBack();
    m_lastFailure.clear();
    return m_waiting;
}

void ReattachWait::stop() {
    m_device = {};
    m_waiting = false;
    m_lastFailure.clear();
}

std::optional<qsizetype> ReattachWait::find(const QList<kt9::PortEntry>& entries) const {
    if (!m_waiting)
        return std::nullopt;
    const auto found =
        std::find_if(entries.begin(), entries.end(),
                     [&](const kt9::PortEntry& entry) { return m_device.matches(entry); });
    if (found == entries.end())
        return std::nullopt;
    return found - entries.begin();
}

bool ReattachWait::isNewFailure(const QString& reason) {
    if (reason == m_lastFailure)
        return false;
    // Only the latest reason is kept, so reasons A, A, B, A give true, false, true, true.
    m_lastFailure = reason;
    return true;
}
