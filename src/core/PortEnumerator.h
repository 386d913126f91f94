#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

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

// Lists the PC's serial ports that the serial link can open, followed by the
// device paths listed in the environment variable KT9_EXTRA_PORTS, so that
// pseudo-terminals and socat links can be used. It runs on every one-second
// tick on the GUI thread: when nothing changed, a refresh is one directory
// read into a kept buffer and one comparison of the variable's bytes, and
// allocates nothing.
class PortEnumerator {
  public:
    static constexpr char kSysClassTty[] = "/sys/class/tty";
    static constexpr char kDevDir[] = "/dev";

    // The roots are parameters so that a test can give a tree of its own.
    explicit PortEnumerator(QByteArray sysClassTty = kSysClassTty, QByteArray devDir = kDevDir);

    // Looks again. Returns true when the list differs (names or devices) from
    // the one the last refresh gave (the first refresh always does).
    bool refresh();
    [[nodiscard]] const QList<PortEntry>& entries() const { return m_entries; }
    [[nodiscard]] QStringList names() const;

    // KT9_EXTRA_PORTS: paths separated by ','; a backslash takes the next
    // byte as it is ("\," for a comma, "\\" for a backslash). Every other
    // byte, spaces included, belongs to the path; empty entries are dropped.
    [[nodiscard]] static QList<QByteArray> parseExtraPorts(QByteArrayView value);
    // A path as the list shows it: decoded in the local encoding, bytes that
    // do not decode and control bytes shown as \xHH.
    [[nodiscard]] static QString displayName(QByteArrayView path);

  private:
    QByteArray m_sysClassTty;
    QByteArray m_devDir;
    QList<PortEntry> m_entries;
    bool m_refreshed = false;

    // Linux: the names under the tty class as the last read listed them,
    // each ended by '\0', and the ports found among them; the ports are
    // looked at again only when the names change.
    std::vector<char> m_directoryBuffer;
    std::string m_ttyNames;
    std::string m_scannedNames;
    bool m_scanned = false;
    QList<PortEntry> m_systemPorts;

    // The variable's bytes as last parsed, and whether it was set.
    QByteArray m_extraVariable;
    bool m_extraSet = false;
    QList<PortEntry> m_extraPorts;

    // Each returns true when its part of the list was rebuilt.
    bool refreshSystemPorts();
    bool refreshExtraPorts();
};

} // namespace kt9
