#include "StuckCommWait_windows.h"

#include <chrono>
#include <cstdint>
#include <windows.h>

namespace kt9 {

namespace {

// Far longer than opening a COM port takes, short enough that a user sees no
// hang: a search's first request goes out within it.
constexpr std::chrono::milliseconds kPatience{400};
// Handle values are multiples of 4, handed out lowest first; this program
// holds a few hundred at most.
constexpr std::uintptr_t kHandleValuesEnd = 0x4000;

bool runsUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Gives every comm handle of the process the event mask it has, which ends
// a wait on it. Handles that are no comm port refuse GetCommMask.
void endCommWaits() {
    for (std::uintptr_t value = 4; value < kHandleValuesEnd; value += 4) {
        const auto handle = reinterpret_cast<HANDLE>(value);
        DWORD mask = 0;
        if (::GetFileType(handle) == FILE_TYPE_CHAR && ::GetCommMask(handle, &mask)) {
            ::SetCommMask(handle, mask);
        }
    }
}

} // namespace

StuckCommWait::StuckCommWait() {
    // Touching handles this program does not own is safe under Wine only:
    // on Windows a query on a handle with a synchronous read pending waits
    // for the read.
    if (runsUnderWine()) {
        m_thread = std::jthread([this](const std::stop_token& stop) { watch(stop); });
    }
}

// The thread stops and is joined as the object goes.
StuckCommWait::~StuckCommWait() = default;

void StuckCommWait::watch(const std::stop_token& stop) {
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, stop, kPatience, [&stop] { return stop.stop_requested(); })) {
        lock.unlock();
        endCommWaits();
        lock.lock();
    }
}

} // namespace kt9
