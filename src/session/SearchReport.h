#pragma once

#include <QDebug>
#include <QList>
#include <QString>
#include <QStringList>

namespace kt9 {

// What a search for the router heard at each speed it tried, so that a
// search that gives up can say why: silence at every speed (the wrong port,
// a cable) reads differently from bytes at one speed (another device, or a
// router at a speed the search does not try).
struct SearchReport {
    struct Attempt {
        qint32 baud = 0;
        qsizetype bytes = 0;      // everything received while this speed was tried
        int framingErrors = 0;    // replies with junk in front of them, or cut short
        bool answered = false;    // a configuration or update reply came
        bool speedNotSet = false; // the port could not be set to this speed

        friend bool operator==(const Attempt&, const Attempt&) = default;
    };
    QList<Attempt> attempts;

    // What the search heard, most telling first, and at which speeds, so
    // that each program can word it.
    enum class Finding { Answered, Garbled, BytesOnly, SpeedNotSet, Silence };
    struct Verdict {
        Finding finding = Finding::Silence;
        QList<qint32> speeds; // each once, in the order tried
        friend bool operator==(const Verdict&, const Verdict&) = default;
    };
    [[nodiscard]] Verdict verdict() const;

    // One line per speed, in the order tried ("57600 baud: 23 bytes without
    // a reply").
    [[nodiscard]] QStringList lines() const;
    // The whole search in one line, for a tooltip or a console.
    [[nodiscard]] QString summary() const;

    friend bool operator==(const SearchReport&, const SearchReport&) = default;
};

QDebug operator<<(QDebug debug, const SearchReport::Attempt& attempt);

} // namespace kt9
