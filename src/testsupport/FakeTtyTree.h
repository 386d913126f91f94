#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

namespace kt9::test {

// A sysfs tty class and a /dev in a temporary directory, for a port list
// whose USB adapters come and go under the test's control, and udev's
// /dev/serial/by-id links beside them. Each adapter's device node links to a
// real device (a pseudo-terminal), so the port opens, or is a plain file when
// none is given. Give sysClassTty() and devDir() to the port list's enumerator.
class FakeTtyTree {
  public:
    [[nodiscard]] bool isValid() const { return m_root.isValid(); }
    [[nodiscard]] QByteArray sysClassTty() const;
    [[nodiscard]] QByteArray devDir() const;

    // A usb-serial adapter `name` (ttyUSB0) in USB socket `usbPort` (1-2)
    // with the given ids and serial number (empty: the adapter has none),
    // its node linking to `device` (empty: a plain file). `usbInterface`
    // tells apart the ports of one dual adapter ("1.0", "1.1").
    [[nodiscard]] bool addUsbAdapter(const QString& name, const QString& usbPort,
                                     const QByteArray& vendorProduct, const QString& serialNumber,
                                     const QString& device = {},
                                     const QString& usbInterface = QStringLiteral("1.0"));
    // The adapter is unplugged: its tty and its node go, and its USB device
    // with them once no other port of it is left.
    [[nodiscard]] bool remove(const QString& name);

    // udev's link /dev/serial/by-id/`linkName` to the tty `name`, made or
    // pointed elsewhere as udev does, by renaming a new link over it.
    [[nodiscard]] bool linkById(const QString& linkName, const QString& name);
    [[nodiscard]] bool unlinkById(const QString& linkName);

  private:
    [[nodiscard]] bool write(const QString& relative, const QByteArray& bytes);
    QTemporaryDir m_root;
    // Each adapter's USB device directory, relative to the root, by tty name.
    QMap<QString, QString> m_usbDevices;
};

} // namespace kt9::test
