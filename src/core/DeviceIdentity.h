#pragma once

#include "PortEntry.h"

#include <QByteArray>
#include <QDebug>
#include <QList>
#include <QString>

namespace kt9 {

// Which device a port entry stands for, so that it is known again when it
// comes back under another name (ttyUSB0 replugged as ttyUSB1), and never
// taken for another adapter of the same model. Two adapters may share
// everything but the socket they sit in: cheap ones have no serial number,
// clones share one, and udev points a shared /dev/serial/by-id name at the
// one plugged last. So a USB adapter is named by its serial number only while
// no other present adapter has it, else by its USB socket, and a ttyUSB name
// or a by-id link is never an identity. Where the system names no sockets
// (Windows), an adapter with no twin present is named by its model alone.
// What told a device apart when it was first seen is what it must match
// later: an identity may narrow (narrowedBy) but never widens.
class DeviceIdentity {
  public:
    enum class Kind {
        None,      // no device
        UsbSerial, // vendor and product id and serial number, unique among the present
        UsbSocket, // vendor and product id and the USB socket
        UsbModel,  // vendor and product id alone: no twin present, no socket known
        Path,      // a port that is not USB, by its device path
        Unknown,   // a USB adapter that nothing tells apart from a present twin
    };

    DeviceIdentity() = default;
    // The most stable identity of `entry` that no other entry of `present`
    // shares (`present` may hold `entry` itself): vendor and product id and
    // serial number while no other present adapter has the same three, else
    // vendor and product id and the USB socket, else, with no socket known
    // and no twin present, vendor and product id alone. A port that is not
    // USB is named by its path.
    [[nodiscard]] static DeviceIdentity of(const PortEntry& entry, const QList<PortEntry>& present);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] bool isNull() const { return m_kind == Kind::None; }
    // Whether the entry is this device, whatever name it is listed under.
    // Never for None and Unknown.
    [[nodiscard]] bool matches(const PortEntry& entry) const;
    // Whether `entry` is an adapter this identity could not be told from but
    // by its socket: the same model, port and serial number (or none).
    [[nodiscard]] bool isTwin(const PortEntry& entry) const;
    // This identity, as the present ports tell `entry` (this device, as
    // listed now) apart: narrower when a twin came (a shared serial number
    // adds the socket; with no socket known nothing tells it apart any
    // more), never wider when the twin has gone.
    [[nodiscard]] DeviceIdentity narrowedBy(const PortEntry& entry,
                                            const QList<PortEntry>& present) const;

    enum class Lookup {
        Found,     // exactly one entry is this device
        Absent,    // none is
        Ambiguous, // several are: a twin came that this identity cannot tell apart
    };
    struct Match {
        Lookup result = Lookup::Absent;
        qsizetype index = -1; // into the entries, when found
        friend bool operator==(const Match&, const Match&) = default;
    };
    // Where this device is among `entries`: found only when exactly one
    // entry matches.
    [[nodiscard]] Match lookup(const QList<PortEntry>& entries) const;

    // Whether a device listed with this identity later is this device again.
    // Not so for None and Unknown, nor for a pseudo-terminal named by its own
    // path: the system gives its number to the next terminal opened.
    [[nodiscard]] bool canComeBack() const;
    // For logs and workshop lines: "0403:6001 serial A1B2C3",
    // "0403:6001 at USB socket 1-2", or the path as the port list shows it;
    // empty for no device.
    [[nodiscard]] QString describe() const;

    friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;

  private:
    Kind m_kind = Kind::None;
    quint16 m_vendorId = 0;
    quint16 m_productId = 0;
    QString m_serialNumber; // also kept for a socket: another serial there is another adapter
    QString m_usbSocket;
    QString m_usbInterface;
    QByteArray m_path;
};

QDebug operator<<(QDebug debug, const DeviceIdentity& identity);
QDebug operator<<(QDebug debug, DeviceIdentity::Lookup lookup);

} // namespace kt9
