#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace kt9 {

// Ends a WaitCommEvent that holds up QSerialPort's open under Wine.
//
// QSerialPort's open asks for the next comm event with an OVERLAPPED that
// has no event handle, as a port read through a completion port may. Windows
// returns at once and reports the event later. Wine waits for the event
// before it returns, so on a port with modem lines and nothing sending (an
// idle adapter, a COM port with no chip behind it) the open never returns
// and the program hangs. Setting a port's event mask ends its pending wait
// with no event, on Windows and Wine alike; while this object lives and
// the program runs under Wine, a thread does that to every comm handle of
// the process once the open has taken longer than a port ever needs. On
// Windows itself the thread is never started.
class StuckCommWait {
  public:
    StuckCommWait();
    ~StuckCommWait();
    StuckCommWait(const StuckCommWait&) = delete;
    StuckCommWait& operator=(const StuckCommWait&) = delete;

  private:
    void watch(const std::stop_token& stop);

    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::jthread m_thread;
};

} // namespace kt9
