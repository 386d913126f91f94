#include "ProfileFile.h"

#include <QFile>
#include <cstdio>

namespace kt9 {

namespace {

// Windows has no poll for a console or a pipe: the size is bounded, the time
// is not.
ProfileFileRead readBounded(QFile& file) {
    if (!file.isSequential() && file.size() > kLargestProfile)
        return ProfileFileProblem{ProfileFileProblem::TooLarge, {}, file.size()};
    QByteArray bytes = file.read(kLargestProfile + 1);
    if (bytes.size() > kLargestProfile)
        return ProfileFileProblem{ProfileFileProblem::TooLarge, {}};
    return bytes;
}

} // namespace

ProfileFileRead readProfileFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ProfileFileProblem{ProfileFileProblem::CannotOpen, file.errorString()};
    return readBounded(file);
}

ProfileFileRead readProfileFromStandardInput() {
    QFile file;
    if (!file.open(stdin, QIODevice::ReadOnly))
        return ProfileFileProblem{ProfileFileProblem::CannotOpen, file.errorString()};
    return readBounded(file);
}

} // namespace kt9
