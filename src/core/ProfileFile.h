#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <variant>

namespace kt9 {

// A profile is a few hundred bytes: anything larger is something else, and
// is not read into memory to find that out.
inline constexpr qint64 kLargestProfile = 64 * 1024;
// A pipe, a FIFO or a device may never end; a profile that has not ended by
// then is refused rather than waited for.
inline constexpr std::chrono::milliseconds kProfileReadTime{500};

// Why a profile's bytes could not be read.
struct ProfileFileProblem {
    enum Kind {
        CannotOpen, // `detail` says why
        NotAFile,   // a directory
        TooLarge,   // more than kLargestProfile bytes; `size` when it is known, else -1
        NoEnd,      // still open after kProfileReadTime
    };
    Kind kind = CannotOpen;
    QString detail;
    qint64 size = -1;
};

using ProfileFileRead = std::variant<QByteArray, ProfileFileProblem>;

// The bytes of a profile file, bounded in size and in time, whatever the
// path turns out to be: a file, a FIFO, a device such as /dev/zero or a tty.
[[nodiscard]] ProfileFileRead readProfileFile(const QString& path);
// The same from standard input, which is left open.
[[nodiscard]] ProfileFileRead readProfileFromStandardInput();

} // namespace kt9
