#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>

class QSerialPort;
class QTimer;

namespace kt9 {

class OutputQueue;

// A port the link has closed while output was still on its way to the line:
// in the background, without the caller waiting, it keeps sending that
// output, waits until the driver has sent it down the line, and only then
// drops DTR and RTS and releases the device, so that a command written just
// before the close (a reset) reaches the device whole. All of it within a
// bound: output the device does not take by then is dropped, from the queue
// and from the driver, so that releasing the device never waits for a
// wedged adapter to drain. Meanwhile the port belongs to no one: its input
// is discarded and nothing new is written to it.
class ClosingPort : public QObject {
    Q_OBJECT
  public:
    // How long a device that stopped reading may keep a closed port.
    static constexpr std::chrono::milliseconds kSendBound{2000};
    // How often the driver's buffer is looked at while it drains.
    static constexpr std::chrono::milliseconds kDrainCheck{5};

    // Takes over `port` and `output`, reparenting both. `deviceKey` names
    // the device whatever name opened it.
    ClosingPort(QSerialPort* port, OutputQueue* output, const QString& device,
                const QByteArray& deviceKey, QObject* parent);

    [[nodiscard]] QString device() const { return m_device; }
    // Empty once the device is released.
    [[nodiscard]] QByteArray deviceKey() const;
    // Gives the output at most `bound` more, blocking, then releases the
    // device at once.
    void finishWithin(std::chrono::milliseconds bound);

  signals:
    // The device was released with `bytes` of its output never sent.
    void outputDropped(const QString& device, qint64 bytes);

  private:
    void watchDriver();
    void finish();

    QSerialPort* m_port;
    OutputQueue* m_output;
    QString m_device;
    QByteArray m_deviceKey;
    QTimer* m_bound;
    QTimer* m_drainCheck;
    bool m_finished = false;
};

} // namespace kt9
