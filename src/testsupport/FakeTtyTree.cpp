#include "FakeTtyTree.h"

#include <QDir>
#include <QFile>

namespace kt9::test {

QByteArray FakeTtyTree::sysClassTty() const {
    return QFile::encodeName(m_root.filePath(QStringLiteral("sys/class/tty")));
}

QByteArray FakeTtyTree::devDir() const {
    return QFile::encodeName(m_root.filePath(QStringLiteral("dev")));
}

// Laid out as the kernel lays it out: the tty's "device" links to the
// usb-serial port's directory, which has a driver and sits below the
// interface and the USB device that holds the ids and the serial number.
bool FakeTtyTree::addUsbAdapter(const QString& name, const QString& usbPort,
                                const QByteArray& vendorProduct, const QString& serialNumber,
                                const QString& device) {
    const QList<QByteArray> ids = vendorProduct.split(':');
    if (ids.size() != 2)
        return false;
    const QString usb = QStringLiteral("sys/devices/pci0000:00/usb1/") + usbPort;
    const QString port = usb + QLatin1Char('/') + usbPort + QStringLiteral(":1.0/") + name;
    const QString tty = QStringLiteral("sys/class/tty/") + name;
    const QDir root(m_root.path());
    return root.mkpath(port + QStringLiteral("/driver")) && root.mkpath(tty) &&
           root.mkpath(QStringLiteral("dev")) && write(usb + QStringLiteral("/idVendor"), ids[0]) &&
           write(usb + QStringLiteral("/idProduct"), ids[1]) &&
           write(usb + QStringLiteral("/serial"), serialNumber.toUtf8()) &&
           QFile::link(m_root.filePath(port), m_root.filePath(tty + QStringLiteral("/device"))) &&
           QFile::link(device, m_root.filePath(QStringLiteral("dev/") + name));
}

bool FakeTtyTree::remove(const QString& name) {
    return QDir(m_root.filePath(QStringLiteral("sys/class/tty/") + name)).removeRecursively() &&
           QFile::remove(m_root.filePath(QStringLiteral("dev/") + name));
}

bool FakeTtyTree::write(const QString& relative, const QByteArray& bytes) {
    QFile file(m_root.filePath(relative));
    return file.open(QIODevice::WriteOnly) && file.write(bytes + '\n') == bytes.size() + 1;
}

} // namespace kt9::test
