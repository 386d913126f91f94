#pragma once

#include "DeviceIdentity.h"
#include "LinkEvent.h"
#include "PortEntry.h"

#include <QList>
#include <QString>
#include <optional>

namespace kt9 {

// Which device a link follows, with no I/O: the port listings, whether a
// device path exists, and the results of opening what it asked for go in;
// "open this entry" and what to report come out. What told the device
// apart when it was opened is what a device coming back must match, and it
// never takes one it cannot tell apart from another. RouterLink keeps the
// port, the clock and the timer and carries the decisions out.
class DeviceFollower {
  public:
    struct Decision {
        // Open this entry (at the speed the link keeps for a re-attach).
        std::optional<PortEntry> open;
        QList<LinkEvent> report;
    };

    // Whether a vanished device is waited for and opened again.
    void setReattach(bool on) { m_reattach = on; }
    [[nodiscard]] bool reattaches() const { return m_reattach; }

    // The caller opened `port`: what tells it apart now is what it must
    // match from here on; no wait goes on.
    void opened(const PortEntry& port, const QList<PortEntry>& present);
    // Waits for the device `port` stands for: pinned as it is told apart
    // now when listed, when it appears otherwise. Follows it afterwards.
    void waitFor(const PortEntry& port, const QList<PortEntry>& present);
    // The caller let go of the port: no wait goes on.
    void stop();
    // The open device vanished: what to report.
    [[nodiscard]] LinkEvent lost(const QList<PortEntry>& present);
    // A new listing. `open`: the device is open; `pathExists`: the path of
    // the port followed leads somewhere. While open, its identity narrows
    // (a twin plugged in since adds its socket); while waiting, the device
    // is looked for.
    [[nodiscard]] Decision listed(const QList<PortEntry>& present, bool open, bool pathExists);
    // What came of opening `entry` as decided; `reason` when it failed.
    [[nodiscard]] Decision openResult(const PortEntry& entry, bool opened, const QString& reason,
                                      const QList<PortEntry>& present);

    [[nodiscard]] bool isWaiting() const { return m_waiting; }
    [[nodiscard]] const PortEntry& port() const { return m_port; }
    [[nodiscard]] const DeviceIdentity& device() const { return m_device; }

  private:
    bool m_reattach = false;
    bool m_waiting = false;
    // A device waited for before it was ever opened: DeviceAppeared, not
    // Reattached.
    bool m_firstAppearance = false;
    bool m_ambiguityReported = false;
    QString m_lastFailure;
    PortEntry m_port;
    DeviceIdentity m_device;
    // The identity before an open was tried: an open never widens it.
    DeviceIdentity m_beforeOpen;
};

} // namespace kt9
