#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace kt9 {

// One serial port as the port list shows it.
struct PortEntry {
    QString name;      // what the list shows: "ttyUSB0", or an extra path made readable
    QByteArray device; // what to open, byte for byte as the system names it
    // USB adapters: from sysfs, empty when unknown or not USB.
    QString maker;
    QString product;
    QString serialNumber;
    bool usb = false;   // a USB adapter (kt9ctl probes these by default)
    bool extra = false; // listed in KT9_EXTRA_PORTS

    // "maker product, serial S", or empty when nothing is known.
    [[nodiscard]] QString identity() const;
    friend bool operator==(const PortEntry&, const PortEntry&) = default;
};

// Lists the PC's serial ports that the serial link can open, followed by the
// device paths listed in the environment variable KT9_EXTRA_PORTS, so that
// pseudo-terminals and socat links can be used. It runs on every one-second
// tick on the GUI thread, so a refresh must stay well under a millisecond.
class PortEnumerator {
public:
    // Looks again. Returns true when the list differs from the one the last
    // refresh gave (the first refresh always does).
    bool refresh();
    [[nodiscard]] const QList<PortEntry>& entries() const { return m_entries; }
    [[nodiscard]] QStringList names() const;

    // KT9_EXTRA_PORTS: paths separated by ','; a backslash takes the next
    // byte as it is ("\," for a comma, "\\" for a backslash). Every other
    // byte, spaces included, belongs to the path; empty entries are dropped.
    [[nodiscard]] static QList<QByteArray> parseExtraPorts(QByteArrayView value);
    // A path as the list shows it: decoded in the local encoding, bytes that
    // do not decode shown as \xHH.
    [[nodiscard]] static QString displayName(QByteArrayView path);

private:
    QList<PortEntry> m_entries;
    // Linux: the names seen under /sys/class/tty last time and the ports
    // found among them; the ports are looked at again only when they change.
    QStringList m_ttyNames;
    QList<PortEntry> m_systemPorts;
    bool m_scanned = false;
    QByteArray m_extraVariable;
    QList<PortEntry> m_extraPorts;
    bool m_refreshed = false;

    void refreshSystemPorts();
    void refreshExtraPorts();
};

} // namespace kt9
