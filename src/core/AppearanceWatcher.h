#pragma once

#include "DeviceIdentity.h"
#include "PortEnumerator.h"

#include <QList>
#include <optional>

namespace kt9 {

// Follows one device through successive port lists and says when it
// appears and when it vanishes, so that a program can wait for an adapter
// to be plugged in, and for it to go before waiting for the next one. It
// starts out believing the device absent: a first list that holds it
// reports it as appeared.
class AppearanceWatcher {
  public:
    enum class Change {
        None,     // as it was: still absent, or still listed under the same device
        Appeared, // listed now, after being absent or under another device
        Vanished, // listed before, not now
    };

    explicit AppearanceWatcher(DeviceIdentity identity);

    // Looks at the latest list. A device that went and came back between two
    // looks under another device path counts as appeared again; one that
    // came back under the same path cannot be told from one that never left.
    [[nodiscard]] Change update(const QList<PortEntry>& entries);

    [[nodiscard]] const DeviceIdentity& identity() const { return m_identity; }
    [[nodiscard]] bool isPresent() const { return m_entry.has_value(); }
    // The entry the device is listed under now, as the last update saw it.
    [[nodiscard]] const std::optional<PortEntry>& entry() const { return m_entry; }

  private:
    DeviceIdentity m_identity;
    std::optional<PortEntry> m_entry;
};

} // namespace kt9
