#pragma once

#include "Invocation.h"

#include <QByteArray>
#include <QString>

namespace kt9::ctl {

// Each returns the exit status; results go to stdout, errors to stderr.
[[nodiscard]] int runPorts(const Invocation& invocation);
[[nodiscard]] int runFind(const Invocation& invocation);
[[nodiscard]] int runGet(const Invocation& invocation);
// The same as get --json: the profile that apply takes.
[[nodiscard]] int runExport(const Invocation& invocation);
[[nodiscard]] int runSet(const Invocation& invocation);
[[nodiscard]] int runApply(const Invocation& invocation);
[[nodiscard]] int runDefaults(const Invocation& invocation);
[[nodiscard]] int runRestart(const Invocation& invocation);

} // namespace kt9::ctl
