#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>
#include <termios.h>

namespace kt9::test {

// A pseudo-terminal standing in for a serial device: the code under test
// opens slavePath() like a serial port, the test plays the device on the
// master side.
class PseudoTerminal {
  public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    [[nodiscard]] bool isValid() const { return m_master >= 0; }
    [[nodiscard]] QString slavePath() const { return m_slavePath; }

    // Bytes for the slave side to read.
    [[nodiscard]] bool send(const QByteArray& bytes);
    // What the slave side wrote: returns once `count` bytes came, the slave
    // side is closed and drained, or the timeout passed.
    [[nodiscard]] QByteArray receive(qsizetype count, std::chrono::milliseconds timeout);

    // The slave's output speed as a termios constant (B9600...): on Linux
    // tcgetattr() on the master reads the slave's settings.
    [[nodiscard]] std::optional<speed_t> slaveOutputSpeed() const;

    // The device vanishes: the slave side hangs up.
    void closeMaster();

    // Descriptors of this process that are open on the slave.
    [[nodiscard]] QList<int> slaveDescriptors() const;
    // Waits until at least `bytes` of input are ready on a descriptor this
    // process holds on the slave, without reading them.
    [[nodiscard]] bool waitForSlaveInput(std::chrono::milliseconds timeout,
                                         qsizetype bytes = 1) const;

  private:
    int m_master = -1;
    QString m_slavePath;
};

} // namespace kt9::test
