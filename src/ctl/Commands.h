#pragma once

#include "Invocation.h"
#include "PortEntry.h"

#include <QByteArray>
#include <QList>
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

// A port as the user names it (a path, or a name from `kt9ctl ports`) as the
// port list has it, with what is known of its adapter; a path the list does
// not show is an entry of its own.
[[nodiscard]] PortEntry portEntry(const QString& text, const QList<PortEntry>& present);
[[nodiscard]] PortEntry portEntry(const QString& text);

} // namespace kt9::ctl
