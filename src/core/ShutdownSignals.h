#pragma once

#include <QObject>
#include <memory>

namespace kt9 {

// Turns the system's requests to end the program into a Qt signal, so the
// program leaves through its event loop and cleans up (the --link symlink,
// the serial port's pending output and lines) as usual. Linux: SIGINT,
// SIGTERM, SIGHUP and SIGQUIT. Windows: the console's Ctrl+C and Ctrl+Break
// (reported as SIGINT) and its close, logoff and shutdown events (SIGTERM).
class ShutdownSignals : public QObject {
    Q_OBJECT
  public:
    // Must run before any thread starts: on Linux the signals are blocked in
    // this thread and read from a signalfd instead.
    static bool block();

    explicit ShutdownSignals(QObject* parent = nullptr);
    ~ShutdownSignals() override;

  signals:
    // The signal's number, as <csignal> names it.
    void received(int signal);

  private:
    // How the system's requests reach this object.
    struct Watch;
    std::unique_ptr<Watch> m_watch;
};

} // namespace kt9
