#pragma once

#include "ConfigDiff.h"
#include "LinkEvent.h"
#include "SessionEvent.h"

#include <QColor>
#include <QString>
#include <optional>

// The window's words for what the link to the router reports, in the
// user's language: the status strip's message, its colour and tooltip.
struct StripMessage {
    QString text;
    QColor colour;
    QString toolTip;
};

namespace strip {
// Lime reports success, yellow a search in progress, red a failure.
inline const QColor kLime(0, 255, 0);
inline const QColor kYellow(255, 255, 0);
inline const QColor kRed(255, 0, 0);
} // namespace strip

[[nodiscard]] std::optional<StripMessage> stripMessageFor(const kt9::SessionEvent& event);
[[nodiscard]] std::optional<StripMessage> stripMessageFor(const kt9::LinkEvent& event);
// One option the router holds otherwise than sent, in the user's language
// ("COM2 RTS: sent on, router has off").
[[nodiscard]] QString differenceWords(const kt9::ConfigDifference& difference);
[[nodiscard]] QStringList differenceWords(const kt9::ConfigDifferences& differences);
// What a search that gave up heard, in one line, for the strip's tooltip.
[[nodiscard]] QString searchVerdictText(const kt9::SearchReport& report);
