#pragma once

#include "RequestOutcome.h"

#include <QString>
#include <chrono>
#include <optional>

namespace kt9::ctl {

// What kt9ctl's words for an outcome need to know besides it.
struct WordingContext {
    QString port; // as the user named it
    bool autoBaud = false;
    // set and apply: a change was to be sent.
    bool changing = false;
    // A router had answered on the port before the outcome.
    bool routerAnswered = false;
    // How long a save was given to answer.
    std::chrono::milliseconds saveAnswerTime{0};
};

// What kt9ctl says on stderr about one request's outcome, and the exit
// status it stands for; nothing to say for a success, whose result each
// command prints its own way.
struct Said {
    int status = 0;
    QString error;
};

// kt9ctl's one wording of outcomes, in English.
[[nodiscard]] Said said(const Request& request, const Outcome& outcome,
                        const WordingContext& context);

// "Error opening DEVICE: reason", as the window says it.
[[nodiscard]] QString openErrorText(const QString& device, const QString& reason);

// What failed on the port, after "PORT: ".
[[nodiscard]] QString portFailureText(const LinkEvent& event);

} // namespace kt9::ctl
