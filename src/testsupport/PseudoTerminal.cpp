/*
 * Plays the device end of a serial line on a pseudo-terminal's master, while the code under test
 * opens the slave by its path. Data crosses through send() and receive(), which both stop once
 * closeMaster() has hung up the line. The remaining methods look at the slave from outside: its
 * speed through the master, and this process's descriptors on it through /proc. Those descriptors
 * let waitForSlaveInput() see input arrive without taking it from the reader.
 */
#include "PseudoTerminal.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kt9::test {

namespace {

constexpr char kOwnDescriptors[] = "/proc/self/fd";
constexpr char kDeletedSuffix[] = " (deleted)";
constexpr std::size_t kSlaveNameSize = 64;
constexpr qsizetype kReadChunk = 4096;

// Clamped at 0 because poll() takes a negative timeout as no limit at all.
int remainingMs(const QDeadlineTimer& deadline) {
    return static_cast<int>(qMax<qint64>(0, deadline.remainingTime()));
}

} // namespace

PseudoTerminal::PseudoTerminal() {
    // Non-blocking, so a read or write on the master never hangs the test. Close-on-exec keeps it
    // out of child programs, where a copy would hold the line up after closeMaster().
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master < 0) {
        return;
    }
    char name[kSlaveNameSize];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return;
    }
    // Set only after every step has succeeded, so a valid object always has a slave path.
    m_master = master;
    m_slavePath = QString::fromLocal8Bit(name);
}

PseudoTerminal::~PseudoTerminal() {
    closeMaster();
}

bool PseudoTerminal::send(const QByteArray& bytes) {
    qsizetype done = 0;
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t count = ::write(m_master, bytes.constData() + done, bytes.size() - done);
        if (count < 0 && errno != EINTR) {
            return false;
        }
        // An interrupted write returns -1; it counts as 0 bytes and the same piece is tried again.
        done += qMax<ssize_t>(count, 0);
    }
    return m_master >= 0;
}

QByteArray PseudoTerminal::receive(qsizetype count, std::chrono::milliseconds timeout) {
    QByteArray received;
    const QDeadlineTimer deadline(timeout);
    while (m_master >= 0 && received.size() < count) {
        pollfd ready{m_master, POLLIN, 0};
        const int polled = ::poll(&ready, 1, remainingMs(deadline));
        if (polled == 0) {
            break;
        }
        if (polled < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // A read takes whatever is waiting, so the result can be longer than asked: with count 7
        // and 20 bytes ready, all 20 come back.
        char chunk[kReadChunk];
        const ssize_t got = ::read(m_master, chunk, sizeof chunk);
        if (got > 0) {
            received.append(chunk, got);
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            break; // EIO: the slave is closed and everything it wrote was read
        }
    }
    return received;
}

std::optional<speed_t> PseudoTerminal::slaveOutputSpeed() const {
    termios settings{};
    if (m_master < 0 || ::tcgetattr(m_master, &settings) != 0) {
        return std::nullopt;
    }
    return ::cfgetospeed(&settings);
}

void PseudoTerminal::closeMaster() {
    if (m_master >= 0) {
        ::close(m_master);
        // Makes a second call, such as the destructor's, do nothing. The slave path stays, so
        // slaveDescriptors() still works after the hang-up.
        m_master = -1;
    }
}

QList<int> PseudoTerminal::slaveDescriptors() const {
    QList<int> descriptors;
    const QDir dir(QString::fromLatin1(kOwnDescriptors));
    // Terminals are character devices, which QDir lists only with QDir::System.
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        char link[PATH_MAX];
        const ssize_t size =
            ::readlink(QFile::encodeName(dir.filePath(entry)).constData(), link, sizeof link);
        // The descriptor that listed the directory may be in the list itself and is closed by now,
        // so its link cannot be read.
        if (size <= 0) {
            continue;
        }
        const QString target = QFile::decodeName(QByteArray(link, size));
        // Once the master is closed the slave's node is gone, and the kernel adds the suffix to
        // the link of a descriptor still open on it.
        if (target == m_slavePath || target == m_slavePath + QLatin1String(kDeletedSuffix)) {
            descriptors.append(entry.toInt());
        }
    }
    return descriptors;
}

bool PseudoTerminal::waitForSlaveInput(std::chrono::milliseconds timeout, qsizetype bytes) const {
    const QList<int> descriptors = slaveDescriptors();
    if (descriptors.isEmpty()) {
        return false;
    }
    const QDeadlineTimer deadline(timeout);
    for (;;) {
        pollfd ready{descriptors.first(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, remainingMs(deadline));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0 || !(ready.revents & POLLIN)) {
            return false;
        }
        // poll() only tells that something is there, so the bytes are counted: with 7 wanted and 3
        // waiting, the loop goes round again until the deadline.
        int waiting = 0;
        if (::ioctl(descriptors.first(), FIONREAD, &waiting) != 0) {
            return false;
        }
        if (waiting >= bytes) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        // The rest is still on its way through the line discipline.
        sched_yield();
    }
}

} // namespace kt9::test
