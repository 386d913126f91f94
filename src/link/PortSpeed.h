#pragma once

#include <QDebug>
#include <QtGlobal>

namespace kt9 {

// How a port is opened: at one speed, or searching the session's speeds
// (Auto). Which speed the port opens at is the link's to decide
// (RouterLink::openingSpeed), in one place for every program.
class PortSpeed {
  public:
    // Searching the session's speeds.
    [[nodiscard]] static PortSpeed automatic() { return PortSpeed(0); }
    // At `baud`, asking again at it on every tick.
    [[nodiscard]] static PortSpeed at(qint32 baud) { return PortSpeed(baud); }
    // The speed of the rate table's entry `index` (the window's speed
    // choice); 9600 for no entry (-1) or one past the table.
    [[nodiscard]] static PortSpeed ofRateIndex(int index);

    [[nodiscard]] bool isAutomatic() const { return m_baud == 0; }
    // The fixed speed; 0 for Auto.
    [[nodiscard]] qint32 baud() const { return m_baud; }

    friend bool operator==(const PortSpeed&, const PortSpeed&) = default;

  private:
    explicit PortSpeed(qint32 baud) : m_baud(baud) {}
    qint32 m_baud = 0;
};

QDebug operator<<(QDebug debug, const PortSpeed& speed);

} // namespace kt9
