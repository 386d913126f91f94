#pragma once

#include "ConfigDiff.h"
#include "LinkEvent.h"
#include "SearchReport.h"
#include "SessionEvent.h"

#include <QColor>
#include <QString>
#include <optional>

namespace kt9 {
class RouterLink;
} // namespace kt9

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

// A sentence of the window's own, written once in English: the debug log
// keeps the English, the window shows it in the user's language.
struct Sentence {
    const char* context;
    const char* source; // marked with QT_TRANSLATE_NOOP(context, ...)
    [[nodiscard]] QString english() const { return QString::fromUtf8(source); }
    [[nodiscard]] QString shown() const;
};

namespace sentences {
inline constexpr Sentence kBadSpeedNothingSaved{
    "TfmMain", QT_TRANSLATE_NOOP("TfmMain", "Baud rate: pick one of 4800 … 115200: nothing saved")};
inline constexpr Sentence kBadSpeedNotOpened{
    "TfmMain",
    QT_TRANSLATE_NOOP("TfmMain", "Baud rate: pick one of 4800 … 115200: port not opened")};
inline constexpr Sentence kErrorOpening{"TfmMain",
                                        QT_TRANSLATE_NOOP("TfmMain", "Error opening %1")};
inline constexpr Sentence kErrorClosing{"TfmMain",
                                        QT_TRANSLATE_NOOP("TfmMain", "Error closing %1")};
inline constexpr Sentence kNothingReadNothingSaved{
    "TfmMain", QT_TRANSLATE_NOOP("TfmMain", "No configuration read yet: nothing saved")};
} // namespace sentences

// The link as it is, for the field that stays until it changes: which port
// at which speed, and what the link is doing there.
struct LinkStatus {
    enum class Kind { Disabled, Searching, Configured, NotFound, WaitingForDevice };
    Kind kind = Kind::Disabled;
    QString port;
    qint32 baud = 0;
    // What a search that gave up heard (NotFound only).
    kt9::SearchReport report;

    friend bool operator==(const LinkStatus&, const LinkStatus&) = default;
};

[[nodiscard]] LinkStatus linkStatusOf(const kt9::RouterLink& link);

struct FieldWords {
    QString text;
    QString toolTip;
};
// The state field's words for the link as it is, in the user's language.
[[nodiscard]] FieldWords linkStatusWords(const LinkStatus& status);
