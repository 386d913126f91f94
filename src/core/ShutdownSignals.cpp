/*
 * Delivers termination signals as a Qt signal. block() has to come first, so that the signals stay
 * pending for the signalfd that the constructor opens on the same set; a notifier then runs
 * readSignal from the event loop.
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

bool ShutdownSignals::block() {
    const sigset_t set = shutdownSet();
    return pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

ShutdownSignals::ShutdownSignals(QObject* parent) : QObject(parent) {
    const sigset_t set = shutdownSet();
    m_fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ShutdownSignals::readSignal);
}

ShutdownSignals::~ShutdownSignals() {
    // The notifier goes first, so that it never watches a closed descriptor.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void ShutdownSignals::readSignal() {
    signalfd_siginfo info{};
    // Several signals may be pending at one wake-up; the non-blocking read fails once none is
    // left, which ends the loop.
    while (::read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        emit received(static_cast<int>(info.ssi_signo));
}

} // namespace kt9
