#pragma once

#include "PortEntry.h"
#include "SystemPorts.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

namespace kt9 {

// Lists the PC's serial ports that the serial link can open, followed by the
// device paths listed in the environment variable KT9_EXTRA_PORTS, so that
// pseudo-terminals and socat links can be used. It runs on every one-second
// tick on the GUI thread: when nothing changed, a refresh is one look at the
// system's list (on Linux one directory read into a kept buffer and a few
// attributes of each USB adapter, on Windows one registry key) and one
// comparison of the variable's bytes.
class PortEnumerator {
  public:
    static constexpr char kSysClassTty[] = "/sys/class/tty";
    static constexpr char kDevDir[] = "/dev";

    // The roots are where Linux keeps its tty class and device nodes, as
    // parameters so that a test can give a tree of its own; Windows lists
    // its ports from the registry and ignores them.
    explicit PortEnumerator(QByteArray sysClassTty = defaultSysClassTty(),
                            QByteArray devDir = defaultDevDir());

    // KT9_SYS_CLASS_TTY and KT9_DEV_DIR when set and not empty, else the
    // system's: so that a test can show a whole program (kt9ctl) a tree of
    // its own.
    [[nodiscard]] static QByteArray defaultSysClassTty();
    [[nodiscard]] static QByteArray defaultDevDir();

    // Looks again. Returns true when the list differs (names, devices or what
    // is known of the adapters) from the one the last refresh gave (the first
    // refresh always does).
    bool refresh();
    [[nodiscard]] const QList<PortEntry>& entries() const { return m_entries; }
    [[nodiscard]] QStringList names() const;
    // A port as a user names it: a listed name ("ttyUSB0", "COM3"), a device
    // path, or a link to one (/dev/serial/by-id/...), as the entry of
    // `present` it stands for, adapter and all, under the name given; a port
    // not listed is an entry of its own device (/dev/ttyUSB0 for "ttyUSB0"
    // on Linux).
    [[nodiscard]] PortEntry entryFor(const QString& text, const QList<PortEntry>& present) const;

    // KT9_EXTRA_PORTS: paths separated by ','; a backslash takes the next
    // byte as it is ("\," for a comma, "\\" for a backslash). Every other
    // byte, spaces included, belongs to the path; empty entries are dropped.
    [[nodiscard]] static QList<QByteArray> parseExtraPorts(QByteArrayView value);
    // A path as the list shows it: decoded in the local encoding, bytes that
    // do not decode and control bytes shown as \xHH.
    [[nodiscard]] static QString displayName(QByteArrayView path);

  private:
    SystemPorts m_system;
    QList<PortEntry> m_entries;
    bool m_refreshed = false;

    // The variable's bytes as last parsed, and whether it was set.
    QByteArray m_extraVariable;
    bool m_extraSet = false;
    QList<PortEntry> m_extraPorts;

    // True when the extra part of the list was rebuilt.
    bool refreshExtraPorts();
};

} // namespace kt9
