#pragma once

#include "Protocol.h"

#include <QDebug>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kt9 {

// The record's options, as one difference names them.
enum class ConfigOption { BaudRate, Rts, Dtr, ListenOnly, StopBits, Isolated };

// One option the two records hold differently, as a fact: each program words
// it in its own language. `port` is the index into kPortBits for the options
// each port has, none for the others; `sent` and `kept` are the option's
// value on each side: a rate or stop-bits index as the record holds it, 0 or
// 1 for an option that is on or off.
struct ConfigDifference {
    ConfigOption option = ConfigOption::BaudRate;
    std::optional<int> port;
    quint8 sent = 0;
    quint8 kept = 0;

    friend bool operator==(const ConfigDifference&, const ConfigDifference&) = default;
};

using ConfigDifferences = QList<ConfigDifference>;

// The options that `reported` holds differently from `sent`, in the record's
// order. Only the fields that `reported` carries are compared: a short
// record says nothing about listen-only, stop bits and isolation.
[[nodiscard]] ConfigDifferences configDifferences(const ConfigRecord& sent,
                                                  const ConfigRecord& reported);

// How the English words name the two sides: a save and the router by
// default ("COM2 RTS: sent on, router has off"), or a profile and the router
// ("COM2 RTS: profile on, router has off").
struct DifferenceWords {
    QString sent = QStringLiteral("sent");
    QString reported = QStringLiteral("router has");
};
// A difference in English, for kt9ctl and the debug log.
[[nodiscard]] QString differenceText(const ConfigDifference& difference,
                                     const DifferenceWords& words = {});
[[nodiscard]] QStringList differenceTexts(const ConfigDifferences& differences,
                                          const DifferenceWords& words = {});

// A change from `sent` (what was) to `kept` (what is), in English:
// "COM2 RTS: on -> off", "baud rate: 9600 baud -> 19200 baud".
[[nodiscard]] QString changeText(const ConfigDifference& difference);
// The option and the value `sent` asks for: "COM1 Listen only: on".
[[nodiscard]] QString settingText(const ConfigDifference& difference);

// What `wanted` asks of a router reporting `current` that its record cannot
// hold: a short record has no listen-only, stop-bits or isolation option, so
// such a router works with them off and one stop bit. Each comes as a
// difference from those values, `sent` being what `wanted` asks. Empty for
// an extended record, or when `wanted` leaves them as such a router has them.
// The one check kt9ctl's set, apply and workshop make before a save.
[[nodiscard]] ConfigDifferences optionsBeyondRecord(const ConfigRecord& current,
                                                    const ConfigRecord& wanted);

QDebug operator<<(QDebug debug, const ConfigDifference& difference);

} // namespace kt9
