#pragma once

#include "PortEntry.h"

#include <QByteArray>
#include <QDebug>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace kt9 {

// A USB adapter that went away right after it appeared: on Linux, brltty
// (the braille display service) claims many USB serial chips as soon as
// they are plugged in, and the port vanishes.
struct VanishedAdapter {
    QString port; // the name the port list showed
    bool brlttyInstalled = false;

    friend bool operator==(const VanishedAdapter&, const VanishedAdapter&) = default;
};

QDebug operator<<(QDebug debug, const VanishedAdapter& adapter);

// Watches the port list scan after scan, with the time passed in, for a USB
// adapter that vanishes soon after it appeared. Ports already listed at the
// first scan did not appear.
class VanishingAdapter {
  public:
    // Longer than this and the adapter was unplugged, not taken.
    static constexpr std::chrono::milliseconds kQuickVanish{5000};

    // Where an installed brltty leaves its program or its udev rule.
    [[nodiscard]] static QStringList defaultBrlttyPaths();

    explicit VanishingAdapter(QStringList brlttyPaths = defaultBrlttyPaths());

    void scanned(const QList<PortEntry>& entries, std::chrono::milliseconds now);
    // The latest adapter found vanishing, once.
    [[nodiscard]] std::optional<VanishedAdapter> takeFinding();

  private:
    [[nodiscard]] bool brlttyInstalled() const;

    QStringList m_brlttyPaths;
    bool m_scannedBefore = false;
    struct Listed {
        QString name;
        // nullopt for an adapter listed from the first scan on.
        std::optional<std::chrono::milliseconds> appeared;
    };
    // The USB adapters of the last scan, by device.
    QHash<QByteArray, Listed> m_listed;
    std::optional<VanishedAdapter> m_finding;
};

// The hint the window shows for a vanished adapter, in the user's language.
[[nodiscard]] QString vanishedAdapterHint(const VanishedAdapter& adapter);

} // namespace kt9
