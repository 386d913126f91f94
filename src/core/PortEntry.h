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
    // A stable name of the device that survives re-plugging, such as
    // /dev/serial/by-id/usb-FTDI_..._A50285BI-if00-port0; empty when none.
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
