/*
 * Takes the blocked termination signals from a signalfd and re-emits them as received() on the
 * event loop. block() and the constructor use the same set, since a signal left unblocked would
 * take its normal action instead of waiting to be read.
 */
#include "ShutdownSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace kt9 {

namespace {

sigset_t shutdownSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGQUIT);
    return set;
}

} // namespace

// The blocked signals, read from a signalfd on the event loop.
struct ShutdownSignals::Watch {
    int fd = -1;
    QSocketNotifier* notifier = nullptr;
};

// Threads inherit the mask of the thread that starts them, so one started earlier could still be
// interrupted by these signals.
bool ShutdownSignals::block() {
    const sigset_t set = shutdownSet();
    return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

ShutdownSignals::ShutdownSignals(QObject* parent)
    : QObject(parent), m_watch(std::make_unique<Watch>()) {
    const sigset_t set = shutdownSet();
    m_watch->fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    // Without a descriptor there is no notifier, and received() is not emitted.
    if (m_watch->fd < 0)
        return;
    m_watch->notifier = new QSocketNotifier(m_watch->fd, QSocketNotifier::Read, this);
    connect(m_watch->notifier, &QSocketNotifier::activated, this, [this] {
        signalfd_siginfo info{};
        while (::read(m_watch->fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            emit received(static_cast<int>(info.ssi_signo));
    });
}

ShutdownSignals::~ShutdownSignals() {
    // Deleted by hand because the QObject base would free its children only after the descriptor
    // is closed.
    delete m_watch->notifier;
    if (m_watch->fd >= 0)
        ::close(m_watch->fd);
}

} // namespace kt9
