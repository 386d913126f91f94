#pragma once

namespace kt9 {
class ShutdownSignals;
} // namespace kt9

// A logout, Ctrl+C or kill leaves the event loop as the Exit button does:
// the window and the serial link then send what is pending, drop the lines
// and unlock as they are destroyed. A session that ends under the program
// (Windows ends it inside WM_ENDSESSION, right after aboutToQuit, before the
// event loop returns) has the links do the same when the application is
// about to quit.
void quitOnShutdownSignals(const kt9::ShutdownSignals& shutdownSignals);
