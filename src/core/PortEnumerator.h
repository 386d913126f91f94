#pragma once

#include <QStringList>

namespace kt9 {

// Lists the names of the PC's serial ports that the serial link can open,
// followed by the device paths listed (comma-separated) in the environment
// variable KT9_EXTRA_PORTS, so that pseudo-terminals and socat links can be
// used. It runs on every one-second tick on the GUI thread, so a call must
// stay well under a millisecond.
class PortEnumerator {
public:
    [[nodiscard]] QStringList ports();

    // The paths from KT9_EXTRA_PORTS, in order, blanks dropped.
    [[nodiscard]] static QStringList extraPorts();

private:
    [[nodiscard]] QStringList systemPorts();

    // Linux: the names seen under /sys/class/tty last time and the serial
    // ports found among them; the ports are looked at again only when the
    // names change.
    QStringList m_ttyNames;
    QStringList m_systemPorts;
    bool m_scanned = false;
};

} // namespace kt9
