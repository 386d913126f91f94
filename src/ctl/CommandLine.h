#pragma once

#include <QStringList>

namespace kt9::ctl {

// Reads kt9ctl's command line (program name first), runs the command and
// returns the exit status.
[[nodiscard]] int runCommandLine(const QStringList& arguments);

} // namespace kt9::ctl
