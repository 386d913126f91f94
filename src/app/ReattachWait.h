#pragma once

#include "DeviceIdentity.h"
#include "PortEntry.h"

#include <QList>
#include <QString>
#include <optional>

// The device behind the port the user chose, and whether the window waits
// for it to come back after it vanished under the open port. The window
// opens nothing else: only the device the user picked, and only until the
// user picks an entry again.
class ReattachWait {
  public:
    // The user's choice is open: its device is the one to wait for should
    // it vanish.
    void portOpened(const kt9::PortEntry& entry);
    // That device vanished: wait for it, if it is one that can come back.
    // Returns whether the window now waits.
    bool deviceLost();
    // The user picked an entry, or Disable: nothing to wait for any more.
    void stop();

    [[nodiscard]] bool isWaiting() const { return m_waiting; }
    [[nodiscard]] const kt9::DeviceIdentity& device() const { return m_device; }
    // Where in `entries` the device waited for is listed, if it is.
    [[nodiscard]] std::optional<qsizetype> find(const QList<kt9::PortEntry>& entries) const;
    // Opening it again failed. Returns true when the reason differs from the
    // last attempt's, so that each reason is reported once, not every second.
    [[nodiscard]] bool isNewFailure(const QString& reason);

  private:
    kt9::DeviceIdentity m_device;
    bool m_waiting = false;
    QString m_lastFailure;
};
