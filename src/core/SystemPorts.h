#pragma once

#include "PortEntry.h"

#include <QByteArray>
#include <QList>
#include <memory>

namespace kt9 {

// The PC's own serial ports, as the operating system lists them, each with
// what is known of the USB adapter behind it. One implementation per system:
// Linux reads sysfs below the given roots; Windows reads the registry's list
// of serial ports and SetupAPI, and ignores the roots.
class SystemPorts {
  public:
    SystemPorts(QByteArray sysClassTty, QByteArray devDir);
    ~SystemPorts();
    SystemPorts(SystemPorts&&) noexcept;
    SystemPorts& operator=(SystemPorts&&) noexcept;
    SystemPorts(const SystemPorts&) = delete;
    SystemPorts& operator=(const SystemPorts&) = delete;

    // Looks again, identities included. True when an entry differs from the
    // last look; cheap when nothing changed.
    bool refresh();
    [[nodiscard]] const QList<PortEntry>& ports() const { return m_ports; }
    // The device a port name that is not a path opens: "ttyUSB0" is
    // /dev/ttyUSB0 on Linux, "COM3" is itself on Windows.
    [[nodiscard]] QByteArray deviceOf(const QString& name) const;

  private:
    // What the system's own listing needs to keep between looks.
    struct Scan;
    std::unique_ptr<Scan> m_scan;
    QList<PortEntry> m_ports;
};

} // namespace kt9
