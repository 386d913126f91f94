#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace kt9::ctl {

// One kt9ctl command as the command line gave it, checked for form.
struct Invocation {
    QString command;
    std::optional<QByteArray> device; // --port, resolved to the path to open
    QString portText;                 // --port as given, for messages
    qint32 baud = 9600;
    bool autoBaud = false;
    bool json = false;
    bool all = false;       // find: built-in UARTs too
    bool waitAfter = false; // restart: wait for the router's announcement
    std::chrono::milliseconds timeout{2000};
    QStringList positional; // find: ports; set: assignments; apply: the file
};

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

// A port as the user names it: a path, or a name from `kt9ctl ports`.
[[nodiscard]] QByteArray resolvePort(const QString& text);

} // namespace kt9::ctl
