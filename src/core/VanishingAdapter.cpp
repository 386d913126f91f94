/*
 * Compares each port list with the one before it and reports a USB adapter that left soon after it
 * came. scanned() needs the lists in order and `now` from one steady clock, as it reads no time
 * itself. takeFinding() hands the result out and empties it, and vanishedAdapterHint() turns it
 * into text.
 */
#include "VanishingAdapter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <utility>

namespace kt9 {

QDebug operator<<(QDebug debug, const VanishedAdapter& adapter) {
    const QDebugStateSaver saver(debug);
    debug.nospace() << "VanishedAdapter(" << adapter.port
                    << ", brltty installed: " << adapter.brlttyInstalled << ')';
    return debug;
}

QStringList VanishingAdapter::defaultBrlttyPaths() {
    return {QStringLiteral("/usr/bin/brltty"), QStringLiteral("/bin/brltty"),
            QStringLiteral("/usr/lib/udev/rules.d/85-brltty.rules"),
            QStringLiteral("/lib/udev/rules.d/85-brltty.rules")};
}

VanishingAdapter::VanishingAdapter(QStringList brlttyPaths)
    : m_brlttyPaths(std::move(brlttyPaths)) {}

void VanishingAdapter::scanned(const QList<PortEntry>& entries, std::chrono::milliseconds now) {
    QHash<QByteArray, Listed> listed;
    for (const PortEntry& entry : entries) {
        if (!entry.usb) {
            continue;
        }
        // A device still listed keeps its first time, so the limit runs from its arrival and not
        // from the last scan. A null time is carried on too, so an adapter there from the start is
        // not reported.
        const auto known = m_listed.constFind(entry.device);
        std::optional<std::chrono::milliseconds> appeared;
        if (known != m_listed.cend()) {
            appeared = known->appeared;
        } else if (m_scannedBefore) {
            appeared = now;
        }
        listed.insert(entry.device, Listed{entry.name, appeared});
    }
    for (auto before = m_listed.cbegin(); before != m_listed.cend(); ++before) {
        // The limit itself still counts: appeared at 1000 ms, gone at 6000 ms is a finding, gone
        // at 6001 ms is not.
        if (!listed.contains(before.key()) && before->appeared &&
            now - *before->appeared <= kQuickVanish) {
            // Overwrites a finding nobody took yet; when several vanish in one scan, the last in
            // hash order stays.
            m_finding = VanishedAdapter{before->name, brlttyInstalled()};
        }
    }
    m_listed = std::move(listed);
    m_scannedBefore = true;
}

std::optional<VanishedAdapter> VanishingAdapter::takeFinding() {
    return std::exchange(m_finding, std::nullopt);
}

bool VanishingAdapter::brlttyInstalled() const {
    for (const QString& path : m_brlttyPaths) {
        if (QFileInfo::exists(path)) {
            return true;
        }
    }
    return false;
}

QString vanishedAdapterHint(const VanishedAdapter& adapter) {
    if (adapter.brlttyInstalled) {
        return QCoreApplication::translate(
                   "VanishingAdapter",
                   "%1 vanished right after it appeared: brltty, the braille display service, "
                   "takes such adapters. Without a braille display, remove it: sudo apt remove "
                   "brltty")
            .arg(adapter.port);
    }
    return QCoreApplication::translate("VanishingAdapter",
                                       "%1 vanished right after it appeared: the system log "
                                       "(sudo dmesg) tells what took it or why it went")
        .arg(adapter.port);
}

} // namespace kt9
