/*
 * Builds one port list from two sources, the system's ports and the paths in an environment
 * variable. A refresh lets each source update its own part, then joins and compares the lists only
 * if one of them was rebuilt. The stored list stays empty until the first refresh, and readers see
 * the result of the last one. Resolving a name given by a user works on a list the caller passes
 * in, not on the stored one.
 */
#include "PortEnumerator.h"

#include "Escaping.h"

#include <QFile>
#include <QFileInfo>
#include <QtGlobal>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace kt9 {

namespace {

constexpr char kExtraPortsVariable[] = "KT9_EXTRA_PORTS";
constexpr char kSysClassTtyVariable[] = "KT9_SYS_CLASS_TTY";
constexpr char kDevDirVariable[] = "KT9_DEV_DIR";

QByteArray rootFrom(const char* variable, const char* system) {
    const QByteArray value = qgetenv(variable);
    return value.isEmpty() ? QByteArray(system) : value;
}

} // namespace

QByteArray PortEnumerator::defaultSysClassTty() {
    return rootFrom(kSysClassTtyVariable, kSysClassTty);
}

QByteArray PortEnumerator::defaultDevDir() {
    return rootFrom(kDevDirVariable, kDevDir);
}

PortEnumerator::PortEnumerator(QByteArray sysClassTty, QByteArray devDir)
    : m_system(std::move(sysClassTty), std::move(devDir)) {}

bool PortEnumerator::refresh() {
    const bool systemRebuilt = m_system.refresh();
    // Called on its own line, not behind an || with the system's result: a rebuilt system list
    // would otherwise skip it and leave a changed variable unnoticed until a later refresh.
    const bool extraRebuilt = refreshExtraPorts();
    if (m_refreshed && !systemRebuilt && !extraRebuilt) {
        return false;
    }
    QList<PortEntry> entries = m_system.ports() + m_extraPorts;
    // A rebuilt part can hold the same entries as before, so only the comparison of the whole
    // lists, order included, decides what is reported.
    const bool changed = !m_refreshed || entries != m_entries;
    m_entries = std::move(entries);
    m_refreshed = true;
    return changed;
}

QStringList PortEnumerator::names() const {
    QStringList names;
    names.reserve(m_entries.size());
    for (const PortEntry& entry : m_entries)
        names << entry.name;
    return names;
}

QList<QByteArray> PortEnumerator::parseExtraPorts(QByteArrayView value) {
    QList<QByteArray> paths;
    QByteArray path;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        // A backslash as the very last byte has nothing to escape and is kept as part of the path.
        // The value a\,b,,c gives two paths, "a,b" and "c".
        if (c == '\\' && i + 1 < value.size()) {
            path.append(value[++i]);
        } else if (c == ',') {
            if (!path.isEmpty())
                paths.append(path);
            path.clear();
        } else {
            path.append(c);
        }
    }
    if (!path.isEmpty())
        paths.append(path);
    return paths;
}

namespace {

// Length of the well-formed UTF-8 sequence at the start of bytes, or 0.
qsizetype utf8SequenceLength(QByteArrayView bytes) {
    // The lead byte is read without a size check, so bytes must not be empty; displayName() calls
    // this only while bytes remain.
    const auto at = [&](qsizetype i) { return static_cast<quint8>(bytes[i]); };
    const quint8 lead = at(0);
    qsizetype length = 0;
    quint8 low = 0x80; // the second byte's range excludes overlong and surrogate forms
    quint8 high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 needs a second byte from 90 up, or the form is overlong; F4 allows none above 8F,
        // since the code point would pass U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is at least 2 here, and the size is tested first, so the later bytes are read
    // only when they exist.
    if (bytes.size() < length || at(1) < low || at(1) > high) {
        return 0;
    }
    for (qsizetype i = 2; i < length; ++i) {
        if (at(i) < 0x80 || at(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace

// Paths are shown as UTF-8, Qt's local 8-bit encoding on Linux. Windows
// port names are ASCII ("COM3"); an extra path given there in another code
// page shows its other bytes as \xHH, which is still enough to tell it apart.
QString PortEnumerator::displayName(QByteArrayView path) {
    QString text;
    text.reserve(path.size());
    qsizetype runStart = 0;
    qsizetype i = 0;
    // Bytes from runStart up to i are known to be well formed and are decoded in one go. For "a",
    // FF, "b" the run "a" is flushed, FF is escaped, and "b" is flushed after the loop.
    const auto flushRun = [&] { text += QString::fromUtf8(path.sliced(runStart, i - runStart)); };
    while (i < path.size()) {
        const auto byte = static_cast<quint8>(path[i]);
        const qsizetype length =
            (byte < 0x20 || byte == 0x7F) ? 0 : utf8SequenceLength(path.sliced(i));
        if (length > 0) {
            i += length;
            continue;
        }
        flushRun();
        appendEscaped(text, byte);
        runStart = ++i;
    }
    flushRun();
    return text;
}

bool PortEnumerator::refreshExtraPorts() {
    // Read without a copy and compared byte for byte: the variable is parsed
    // only when it changes.
    const char* value = std::getenv(kExtraPortsVariable);
    const bool set = value != nullptr;
    const QByteArrayView bytes =
        set ? QByteArrayView(value, qsizetype(std::strlen(value))) : QByteArrayView();
    if (m_refreshed && set == m_extraSet && bytes == QByteArrayView(m_extraVariable)) {
        return false;
    }
    m_extraSet = set;
    // A copy of its own is needed: the view points into the environment, which may change before
    // the next comparison.
    m_extraVariable = bytes.toByteArray();
    m_extraPorts.clear();
    const QList<QByteArray> paths = parseExtraPorts(bytes);
    m_extraPorts.reserve(paths.size());
    for (const QByteArray& path : paths) {
        PortEntry entry;
        entry.name = displayName(path);
        entry.device = path;
        entry.extra = true;
        m_extraPorts.append(std::move(entry));
    }
    return true;
}

PortEntry PortEnumerator::entryFor(const QString& text, const QList<PortEntry>& present) const {
    for (const PortEntry& entry : present)
        if (entry.name == text)
            return entry;
    const QByteArray device = m_system.deviceOf(text);
    // canonicalFilePath() follows links and is empty for a path that does not exist; the check
    // below keeps two missing paths from counting as the same port.
    const QString canonical = QFileInfo(QFile::decodeName(device)).canonicalFilePath();
    for (const PortEntry& entry : present) {
        const bool same =
            entry.device == device ||
            (!canonical.isEmpty() &&
             QFileInfo(QFile::decodeName(entry.device)).canonicalFilePath() == canonical);
        if (same) {
            PortEntry named = entry;
            named.name = text;
            return named;
        }
    }
    PortEntry typed;
    typed.name = text;
    typed.device = device;
    return typed;
}

} // namespace kt9
