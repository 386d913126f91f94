#pragma once

#include <QByteArray>
#include <QString>

namespace kt9 {

// One serial port as the port list shows it.
struct PortEntry {
    QString name;      // what the list shows: "ttyUSB0", or an extra path made readable
    QByteArray device; // what to open, byte for byte as the system names it
    // USB adapters: from sysfs, empty when unknown or not USB.
    QString maker;
    QString product;
    QString serialNumber;
    quint16 vendorId = 0;  // USB idVendor, 0 when unknown
    quint16 productId = 0; // USB idProduct, 0 when unknown
    // Where the adapter sits: the USB device's name in sysfs below its bus,
    // "1-2" or "1-2.4" (udev's by-path names show it as "usb-0:2:1.0"); empty
    // when not USB or not known.
    QString usbSocket;
    // Which of the adapter's interfaces the port belongs to, "1.0" as sysfs
    // names it after the socket ("1-2:1.0"): tells apart the ports of a dual
    // or quad adapter, which share ids, serial number and socket.
    QString usbInterface;
    // udev's /dev/serial/by-id link to the device, empty when none. Not an
    // identity: adapters without a serial number share one name, and udev
    // points it at the one plugged last.
    QString byIdPath;
    bool usb = false;   // a USB adapter (kt9ctl probes these by default)
    bool extra = false; // listed in KT9_EXTRA_PORTS

    // "maker product, serial S", or empty when nothing is known.
    [[nodiscard]] QString identity() const;
    friend bool operator==(const PortEntry&, const PortEntry&) = default;
};

// Orders port names as people count them, by the name's stem and then by
// its number: ttyS2 before ttyS10, COM2 before COM10.
[[nodiscard]] bool naturalPortOrder(const QString& a, const QString& b);

} // namespace kt9
