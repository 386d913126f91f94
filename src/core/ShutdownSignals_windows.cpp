#include "ShutdownSignals.h"

#include <QMetaObject>
#include <csignal>
#include <mutex>
#include <windows.h>

namespace kt9 {

namespace {

// Windows gives a console's close, logoff and shutdown handlers about five
// seconds before it ends the process; the program cleans up within them.
constexpr DWORD kCleanUpWait = 4500;

// The console handler runs on a thread of its own that Windows starts; it
// reaches the one live ShutdownSignals through these.
std::mutex receiverMutex;
ShutdownSignals* receiver = nullptr;
// Set once the receiver is gone, that is once the program has left its
// event loop and cleaned up.
HANDLE cleanedUp = nullptr;

int signalFor(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        return SIGINT;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        return SIGTERM;
    default:
        return 0;
    }
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    const int signal = signalFor(event);
    if (signal == 0) {
        return FALSE;
    }
    {
        const std::lock_guard lock(receiverMutex);
        if (receiver == nullptr) {
            return FALSE; // the default handler ends the process
        }
        ShutdownSignals* target = receiver;
        QMetaObject::invokeMethod(
            target, [target, signal] { emit target->received(signal); }, Qt::QueuedConnection);
    }
    // Windows ends the process as soon as this returns from a close, logoff
    // or shutdown event: wait for the event loop to finish first.
    if (signal == SIGTERM && cleanedUp != nullptr) {
        ::WaitForSingleObject(cleanedUp, kCleanUpWait);
    }
    return TRUE;
}

} // namespace

struct ShutdownSignals::Watch {};

// Nothing to block: console events come on a thread of their own.
bool ShutdownSignals::block() {
    return true;
}

ShutdownSignals::ShutdownSignals(QObject* parent)
    : QObject(parent), m_watch(std::make_unique<Watch>()) {
    const std::lock_guard lock(receiverMutex);
    receiver = this;
    if (cleanedUp == nullptr) {
        cleanedUp = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ::ResetEvent(cleanedUp);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

ShutdownSignals::~ShutdownSignals() {
    const std::lock_guard lock(receiverMutex);
    if (receiver == this) {
        receiver = nullptr;
        ::SetEvent(cleanedUp);
    }
}

} // namespace kt9
