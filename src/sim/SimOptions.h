#pragma once

#include "RouterModel.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace kt9::sim {

struct SimOptions {
    RouterSettings router;
    int junk = 0;
    QString linkPath;  // empty: no symlink
    QString logTarget; // empty: no log; "-": standard output
};

// Reads a record given as hex byte pairs (separators ' ', ':', '-' allowed):
// six bytes, or three for a short record (then not extended). No byte may be
// the terminator and the isolated byte must be 00 or 01.
[[nodiscard]] std::optional<ConfigRecord> parseRecordHex(QStringView text, QString* error);

// Fills `options` from the command line. --help and --version print and exit.
// Returns an error message, empty when all is well.
[[nodiscard]] QString parseCommandLine(const QStringList& arguments, SimOptions& options);

} // namespace kt9::sim
