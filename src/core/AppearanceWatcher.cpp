/*
 * Turns successive port lists into changes by comparing the first matching entry with the one kept
 * from the last update.
 */
#include "AppearanceWatcher.h"

#include <algorithm>
#include <utility>

namespace kt9 {

AppearanceWatcher::AppearanceWatcher(DeviceIdentity identity) : m_identity(std::move(identity)) {}

AppearanceWatcher::Change AppearanceWatcher::update(const QList<PortEntry>& entries) {
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const PortEntry& entry) {
        return m_identity.matches(entry);
    });
    if (found == entries.end()) {
        // The exchange forgets the entry while testing it, so a lasting absence reports Vanished
        // only once.
        return std::exchange(m_entry, std::nullopt) ? Change::Vanished : Change::None;
    }
    const bool sameDevice = m_entry && m_entry->device == found->device;
    m_entry = *found;
    return sameDevice ? Change::None : Change::Appeared;
}

} // namespace kt9
