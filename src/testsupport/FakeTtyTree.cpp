/*
 * Builds the sysfs and /dev entries of USB serial adapters below m_root and hands out the paths of
 * the two directories. Adapters come and go by tty name, and m_usbDevices remembers the USB device
 * directory behind each name, so that remove() can tell when its last port is gone.
 */
#include "FakeTtyTree.h"

#include <QDir>
#include <QFile>
#include <cstdio>

namespace kt9::test {

namespace {

constexpr char kByIdDir[] = "dev/serial/by-id";

} // namespace

QByteArray FakeTtyTree::sysClassTty() const {
    return QFile::encodeName(m_root.filePath(QStringLiteral("sys/class/tty")));
}

QByteArray FakeTtyTree::devDir() const {
    return QFile::encodeName(m_root.filePath(QStringLiteral("dev")));
}

// Laid out as the kernel lays it out: the tty's "device" links to the
// usb-serial port's directory, which has a driver and sits below the
// interface ("1-2:1.0") and the USB device ("1-2") that holds the ids and the
// serial number. An adapter without a serial number has no such attribute.
bool FakeTtyTree::addUsbAdapter(const QString& name, const QString& usbPort,
                                const QByteArray& vendorProduct, const QString& serialNumber,
                                const QString& device, const QString& usbInterface) {
    // Expects two ids joined by one colon, as in "1234:5678"; anything else is refused before a
    // directory is made.
    const QList<QByteArray> ids = vendorProduct.split(':');
    if (ids.size() != 2)
        return false;
    const QString usb = QStringLiteral("sys/devices/pci0000:00/usb1/") + usbPort;
    const QString port = usb + QLatin1Char('/') + usbPort + QLatin1Char(':') + usbInterface +
                         QLatin1Char('/') + name;
    const QString tty = QStringLiteral("sys/class/tty/") + name;
    const QString node = QStringLiteral("dev/") + name;
    const QDir root(m_root.path());
    // The order matters: mkpath() makes the parents that write() and link() need. The chain stops
    // at the first failure and leaves what it had made.
    const bool made =
        root.mkpath(port + QStringLiteral("/driver")) && root.mkpath(tty) &&
        root.mkpath(QStringLiteral("dev")) && write(usb + QStringLiteral("/idVendor"), ids[0]) &&
        write(usb + QStringLiteral("/idProduct"), ids[1]) &&
        (serialNumber.isEmpty() || write(usb + QStringLiteral("/serial"), serialNumber.toUtf8())) &&
        QFile::link(m_root.filePath(port), m_root.filePath(tty + QStringLiteral("/device"))) &&
        (device.isEmpty() ? write(node, {}) : QFile::link(device, m_root.filePath(node)));
    if (made)
        m_usbDevices.insert(name, usb);
    return made;
}

bool FakeTtyTree::remove(const QString& name) {
    const bool removed =
        QDir(m_root.filePath(QStringLiteral("sys/class/tty/") + name)).removeRecursively() &&
        QFile::remove(m_root.filePath(QStringLiteral("dev/") + name));
    // Taken out before the search below, or the entry would find itself. Two ports of one adapter
    // share the directory, so it goes with the second.
    const QString usb = m_usbDevices.take(name);
    if (!removed || usb.isEmpty() || m_usbDevices.values().contains(usb))
        return removed;
    return QDir(m_root.filePath(usb)).removeRecursively();
}

bool FakeTtyTree::linkById(const QString& linkName, const QString& name) {
    const QString dir = m_root.filePath(QLatin1String(kByIdDir));
    const QString link = dir + QLatin1Char('/') + linkName;
    // QFile::link() does not replace an existing link, so the new one is made beside it and
    // renamed over it; the name never goes missing in between.
    const QString fresh = link + QStringLiteral(".new");
    return QDir().mkpath(dir) && QFile::link(QStringLiteral("../../") + name, fresh) &&
           std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(link).constData()) ==
               0;
}

bool FakeTtyTree::unlinkById(const QString& linkName) {
    return QFile::remove(m_root.filePath(QLatin1String(kByIdDir)) + QLatin1Char('/') + linkName);
}

bool FakeTtyTree::write(const QString& relative, const QByteArray& bytes) {
    QFile file(m_root.filePath(relative));
    // The added newline makes even empty content a one-byte file.
    return file.open(QIODevice::WriteOnly) && file.write(bytes + '\n') == bytes.size() + 1;
}

} // namespace kt9::test
