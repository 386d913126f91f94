#include "ProfileFile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kt9 {

namespace {

ProfileFileProblem systemProblem(int error) {
    return {ProfileFileProblem::CannotOpen, QString::fromLocal8Bit(std::strerror(error))};
}

// Refuses what stat already tells apart, before anything is read.
std::optional<ProfileFileProblem> statProblem(const struct stat& info) {
    if (S_ISDIR(info.st_mode))
        return ProfileFileProblem{ProfileFileProblem::NotAFile, {}};
    if (S_ISREG(info.st_mode) && info.st_size > kLargestProfile)
        return ProfileFileProblem{ProfileFileProblem::TooLarge, {}, qint64(info.st_size)};
    return std::nullopt;
}

// Reads to the end, but no more than one byte past the size limit and no
// longer than the time limit: poll first, so a silent tty or a FIFO whose
// writer never closes cannot hold the read.
ProfileFileRead readBounded(int fd) {
    const QDeadlineTimer deadline(kProfileReadTime);
    QByteArray bytes;
    std::array<char, 4096> buffer{};
    for (;;) {
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return systemProblem(errno);
        if (ready == 0)
            return ProfileFileProblem{ProfileFileProblem::NoEnd, {}};
        const auto wanted =
            std::min<qint64>(qint64(buffer.size()), kLargestProfile + 1 - bytes.size());
        const ssize_t count = ::read(fd, buffer.data(), size_t(wanted));
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count < 0)
            return systemProblem(errno);
        if (count == 0)
            return bytes;
        bytes.append(buffer.data(), count);
        if (bytes.size() > kLargestProfile)
            return ProfileFileProblem{ProfileFileProblem::TooLarge, {}};
    }
}

} // namespace

ProfileFileRead readProfileFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return systemProblem(errno);
    if (auto problem = statProblem(info))
        return *problem;
    // Not blocking: a FIFO with no writer, or a serial port waiting for its
    // carrier, would otherwise hold the open itself. Not the controlling
    // terminal either, should it be a tty.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return systemProblem(errno);
    ProfileFileRead read = readBounded(fd);
    ::close(fd);
    return read;
}

ProfileFileRead readProfileFromStandardInput() {
    struct stat info {};
    if (::fstat(STDIN_FILENO, &info) != 0)
        return systemProblem(errno);
    if (auto problem = statProblem(info))
        return *problem;
    // Left blocking: its flags are shared with whoever gave it to us, and
    // polling before each read is enough.
    return readBounded(STDIN_FILENO);
}

} // namespace kt9
