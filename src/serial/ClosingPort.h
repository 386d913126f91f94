#pragma once

#include <QObject>
#include <QString>
#include <chrono>

class QSerialPort;
class QTimer;

namespace kt9 {

class OutputQueue;

// A port the link has closed while output was still waiting for the
// device: it keeps sending that output for a bounded time in the
// background, then releases the device. Meanwhile the port belongs to no
// one: its input is discarded and nothing new is written to it.
class ClosingPort : public QObject {
    Q_OBJECT
  public:
    // How long a device that stopped reading may keep a closed port.
    static constexpr std::chrono::milliseconds kSendBound{2000};

    // Takes over `port` and `output`, reparenting both.
    ClosingPort(QSerialPort* port, OutputQueue* output, const QString& device, QObject* parent);

    [[nodiscard]] QString device() const { return m_device; }
    [[nodiscard]] int descriptor() const;
    // Gives the output at most `bound` more, blocking, then releases the
    // device at once.
    void finishWithin(std::chrono::milliseconds bound);

  signals:
    // The device was released with `bytes` of its output never sent.
    void outputDropped(const QString& device, qint64 bytes);

  private:
    void finish();

    QSerialPort* m_port;
    OutputQueue* m_output;
    QString m_device;
    QTimer* m_bound;
    bool m_finished = false;
};

} // namespace kt9
