#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace kt9::test {

// A sysfs tty class and a /dev in a temporary directory, for a port list
// whose USB adapters come and go under the test's control. Each adapter's
// device node links to a real device (a pseudo-terminal), so the port opens.
// Give sysClassTty() and devDir() to the port list's enumerator.
class FakeTtyTree {
  public:
    [[nodiscard]] bool isValid() const { return m_root.isValid(); }
    [[nodiscard]] QByteArray sysClassTty() const;
    [[nodiscard]] QByteArray devDir() const;

    // A usb-serial adapter `name` (ttyUSB0) on USB port `usbPort` (1-2)
    // with the given ids and serial number, its node linking to `device`.
    [[nodiscard]] bool addUsbAdapter(const QString& name, const QString& usbPort,
                                     const QByteArray& vendorProduct, const QString& serialNumber,
                                     const QString& device);
    // The adapter is unplugged: its tty and its node go.
    [[nodiscard]] bool remove(const QString& name);

  private:
    [[nodiscard]] bool write(const QString& relative, const QByteArray& bytes);
    QTemporaryDir m_root;
};

} // namespace kt9::test
