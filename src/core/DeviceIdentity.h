#pragma once

#include "PortEntry.h"

#include <QByteArray>
#include <QDebug>
#include <QString>

namespace kt9 {

// Which device a port entry stands for, so that it is known again when it
// comes back under another name (ttyUSB0 replugged as ttyUSB1): a USB
// adapter by its vendor and product ids and serial number, or, without a
// serial number, by its /dev/serial/by-id link; anything else by its path.
class DeviceIdentity {
  public:
    enum class Kind {
        None,      // no device
        UsbSerial, // vendor id, product id and serial number
        ById,      // the by-id link
        Path,      // the device path
        Unknown,   // a USB adapter nothing tells apart from a present twin
    };

    DeviceIdentity() = default;
    // The most stable identity the entry offers.
    [[nodiscard]] static DeviceIdentity of(const PortEntry& entry);
    [[nodiscard]] static DeviceIdentity of(const PortEntry& entry,
                                           const QList<PortEntry>& present) {
        Q_UNUSED(present);
        return of(entry);
    }
    enum class Lookup { Found, Absent, Ambiguous };
    struct Match {
        Lookup result = Lookup::Absent;
        qsizetype index = -1;
    };
    [[nodiscard]] Match lookup(const QList<PortEntry>& entries) const {
        Match match;
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (matches(entries[i])) {
                match.result = match.index < 0 ? Lookup::Found : Lookup::Ambiguous;
                match.index = i;
            }
        return match;
    }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] bool isNull() const { return m_kind == Kind::None; }
    // Whether the entry is this device, whatever name it is listed under.
    [[nodiscard]] bool matches(const PortEntry& entry) const;
    // Whether a device listed with this identity later is this device again.
    // Not so for a pseudo-terminal named by its own path: the system gives
    // its number to the next terminal opened, whoever opens it.
    [[nodiscard]] bool canComeBack() const;
    // "0403:6001 serial A1B2C3", the by-id link, or the path as the port list
    // shows it; empty for no device.
    [[nodiscard]] QString describe() const;

    friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;

  private:
    Kind m_kind = Kind::None;
    quint16 m_vendorId = 0;
    quint16 m_productId = 0;
    QString m_serialNumber;
    QString m_byIdPath;
    QByteArray m_path;
};

QDebug operator<<(QDebug debug, const DeviceIdentity& identity);

} // namespace kt9
