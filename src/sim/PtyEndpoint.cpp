/*
 * Opens a pseudo-terminal, keeps its master descriptor and moves bytes through it without
 * blocking. A successful open() has to come first, since the speed query, the hang-up check,
 * reading and writing all work on the descriptor it stores. The slave's speed is looked up afresh
 * on each query, so a change made by the program on the other side shows at once.
 */
#include "PtyEndpoint.h"

#include <QtGlobal>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace kt9::sim {

namespace {

struct SpeedCode {
    speed_t code;
    qint32 baud;
};

constexpr std::array kSpeedCodes{
    SpeedCode{B300, 300},       SpeedCode{B600, 600},       SpeedCode{B1200, 1200},
    SpeedCode{B2400, 2400},     SpeedCode{B4800, 4800},     SpeedCode{B9600, 9600},
    SpeedCode{B19200, 19200},   SpeedCode{B38400, 38400},   SpeedCode{B57600, 57600},
    SpeedCode{B115200, 115200}, SpeedCode{B230400, 230400}, SpeedCode{B460800, 460800},
    SpeedCode{B921600, 921600},
};

qint32 baudOf(speed_t code) {
    for (const auto& entry : kSpeedCodes) {
        if (entry.code == code)
            return entry.baud;
    }
    return 0;
}

std::optional<speed_t> codeOf(qint32 baud) {
    for (const auto& entry : kSpeedCodes) {
        if (entry.baud == baud)
            return entry.code;
    }
    return std::nullopt;
}

// Reads errno, so it has to run before another call can overwrite it; open() therefore builds its
// message before closing the descriptor.
QString systemError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}

constexpr qsizetype kReadChunk = 4096;

} // namespace

PtyEndpoint::~PtyEndpoint() {
    if (m_master >= 0)
        ::close(m_master);
}

bool PtyEndpoint::open(qint32 baud) {
    const auto code = codeOf(baud);
    if (!code) {
        m_errorString = QStringLiteral("unsupported speed %1").arg(baud);
        return false;
    }
    const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        m_errorString = systemError("posix_openpt");
        return false;
    }
    std::array<char, 128> name{};
    termios settings{};
    // The chain stops at the first step that fails, which keeps errno paired with the name stored
    // here.
    const char* failed = nullptr;
    if (grantpt(fd) != 0)
        failed = "grantpt";
    else if (unlockpt(fd) != 0)
        failed = "unlockpt";
    else if (ptsname_r(fd, name.data(), name.size()) != 0)
        failed = "ptsname_r";
    else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0)
        failed = "fcntl";
    else if (tcgetattr(fd, &settings) != 0)
        failed = "tcgetattr";
    if (!failed) {
        cfmakeraw(&settings);
        cfsetispeed(&settings, *code);
        cfsetospeed(&settings, *code);
        if (tcsetattr(fd, TCSANOW, &settings) != 0)
            failed = "tcsetattr";
    }
    if (failed) {
        m_errorString = systemError(failed);
        ::close(fd);
        return false;
    }
    // Stored only once every step has passed, so a failed first open leaves -1 here and the
    // destructor has nothing to close.
    m_master = fd;
    m_slavePath = QString::fromLocal8Bit(name.data());
    return true;
}

qint32 PtyEndpoint::slaveSpeed() const {
    termios settings{};
    if (tcgetattr(m_master, &settings) != 0)
        return 0;
    return baudOf(cfgetospeed(&settings));
}

bool PtyEndpoint::isHungUp() const {
    // The zero timeout makes this a pure query. POLLHUP is reported whether or not it is asked
    // for.
    pollfd entry{m_master, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLHUP) != 0;
}

// Drains the master in chunks of up to 4096 bytes until a read brings nothing more. If a hang-up
// follows some data, this call returns the data and the nullopt is left to a later call.
std::optional<QByteArray> PtyEndpoint::readAvailable() {
    QByteArray bytes;
    for (;;) {
        std::array<char, kReadChunk> chunk{};
        const ssize_t count = ::read(m_master, chunk.data(), chunk.size());
        if (count > 0) {
            bytes.append(chunk.data(), count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // EIO: the last slave user went away. Bytes read before still count.
        if (count < 0 && errno == EIO && bytes.isEmpty())
            return std::nullopt;
        return bytes;
    }
}

// Continues after short writes and interrupted calls, and stops when the non-blocking master takes
// no more. With 10 bytes given and 6 taken it returns 6; the other 4 are not kept here.
qsizetype PtyEndpoint::write(QByteArrayView bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(m_master, bytes.data() + done, bytes.size() - done);
        if (count > 0)
            done += count;
        else if (!(count < 0 && errno == EINTR))
            break;
    }
    return done;
}

} // namespace kt9::sim
