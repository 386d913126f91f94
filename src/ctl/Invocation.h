#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace kt9::ctl {

// How long a read or a save is given for its answer unless --timeout says
// otherwise; the help text quotes it from here.
inline constexpr std::chrono::milliseconds kDefaultReplyTime{2000};

// One kt9ctl command as the command line gave it, checked for form.
struct Invocation {
    QString command;
    QString portText; // --port as given: a path, or a name from kt9ctl ports
    qint32 baud = 9600;
    bool autoBaud = false;
    bool json = false;
    bool all = false;     // find: built-in UARTs too
    bool verbose = false; // find: what was heard at each speed
    // restart: wait for the router's announcement; apply: wait for a router
    // to appear on the port.
    bool wait = false;
    bool repeat = false; // apply --wait: then the next router, and the next
    std::chrono::milliseconds timeout = kDefaultReplyTime;
    // apply --wait: how long to wait for a router; none: for ever.
    std::optional<std::chrono::milliseconds> waitLimit;
    QString recordPath;     // set, apply: --record, the CSV file to append a row to per router
    QStringList positional; // find: ports; set: assignments; apply: the file
};

} // namespace kt9::ctl
