#pragma once

#include <QProcess>
#include <QStringList>
#include <chrono>

namespace kt9::test {

// A running kt9sim, the simulated router, for tests that talk to it over a
// real pseudo-terminal. It logs every command it receives on its standard
// output, which the test can wait for.
class SimulatorProcess {
  public:
    explicit SimulatorProcess(QStringList arguments = {});
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Starts the simulator and waits until it names its device.
    [[nodiscard]] bool start(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    [[nodiscard]] QString device() const { return m_device; }

    // The commands received so far, as the simulator logs them (binary bytes
    // as \xHH, terminator included), oldest first.
    [[nodiscard]] QStringList commands();
    // Waits until `command` has been received `count` times in all.
    [[nodiscard]] bool waitForCommand(const QString& command, int count = 1,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Other log lines (noise at a wrong speed, restarts), without the "# ".
    [[nodiscard]] QStringList events();

    // The router is unplugged: the process ends and its pseudo-terminal goes.
    void kill();

  private:
    void readLines();

    QProcess m_process;
    QStringList m_arguments;
    QString m_device;
    QStringList m_commands;
    QStringList m_events;
    QByteArray m_partial;
};

} // namespace kt9::test
