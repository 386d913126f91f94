#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>

namespace kt9::ctl {

// Results to stdout as they are, errors to stderr prefixed with the program's name.
inline void printResult(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

inline void printResult(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

inline void printError(const QString& text) {
    std::fprintf(stderr, "kt9ctl: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace kt9::ctl
