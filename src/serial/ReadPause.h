#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>

class QSerialPort;
class QSocketNotifier;

namespace kt9 {

// Holds a port's reads back for a moment after each one. A device that
// trickles bytes (a reply every millisecond or two at 115200 baud) would
// otherwise cost a wake-up, a read and a handler run for each few bytes;
// paused, the bytes that arrive meanwhile wait in the driver and are read in
// one go. Nothing is lost or reordered, and a hang-up is seen when the pause
// ends. A pause of zero (the default) reads as soon as bytes arrive.
class ReadPause : public QObject {
    Q_OBJECT
  public:
    // From this size on, a read is taken to be one of a stream that needs no pause.
    static constexpr qint64 kLargeRead = 1024;
    // Short reads in a row after a large one before pauses resume.
    static constexpr int kShortReadsInStream = 4;

    explicit ReadPause(QObject* parent = nullptr);

    void setLength(std::chrono::milliseconds length) { m_length = length; }
    [[nodiscard]] std::chrono::milliseconds length() const { return m_length; }

    // Called after `bytesRead` bytes of the port were read: reading stops
    // until the pause ends. A device that sends faster than the pause could
    // gather is already read in large pieces and is not held back: not after
    // a large read, nor after the few short ones that come between large
    // ones when a stream catches the driver between two batches. A pause
    // still running on another port ends first.
    void begin(QSerialPort& port, qint64 bytesRead);
    // Reading resumes at once, if the port is still open.
    void end();

  private:
    std::chrono::milliseconds m_length{0};
    QTimer m_timer;
    int m_shortReadsSinceLarge = kShortReadsInStream;
    QPointer<QSerialPort> m_port;
    QPointer<QSocketNotifier> m_notifier;
};

} // namespace kt9
