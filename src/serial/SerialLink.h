#pragma once

#include "PortEnumerator.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class QSerialPort;

namespace kt9 {

// The one place the program touches the serial port. Its rules:
// - open() reports failure and leaves the link closed;
// - write() blocks until the driver has taken the bytes, and silently does
//   nothing on a closed link;
// - readAll() fails (nullopt) on a closed link;
// - close() first sends the output still pending, then discards the input,
//   drops DTR and RTS and releases the device;
// - dataAvailable is never emitted from inside write() or close(): it is
//   delivered from the event loop, so the receive handler never nests in a
//   handler that writes;
// - when the open device vanishes the link releases it at once and emits
//   deviceLost.
// Line settings are 8N1 without flow control.
class SerialLink : public QObject {
    Q_OBJECT
public:
    explicit SerialLink(QObject* parent = nullptr);
    ~SerialLink() override;

    [[nodiscard]] bool open(const QString& device);
    void close();
    [[nodiscard]] bool isActive() const;
    [[nodiscard]] QString deviceName() const;
    // Description of the last failure, naming the port.
    [[nodiscard]] QString errorString() const;

    // Takes effect at once on an open port, else at the next open.
    void setBaudRate(qint32 baud);
    [[nodiscard]] qint32 baudRate() const;

    void write(const QByteArray& bytes);
    [[nodiscard]] std::optional<QByteArray> readAll();

    // The PC's serial ports (see PortEnumerator).
    [[nodiscard]] QStringList availablePorts();

signals:
    void dataAvailable();
    void deviceLost();

private:
    QSerialPort* m_port;
    PortEnumerator m_enumerator;
    qint32 m_baudRate = 9600;
    // The device given to the last open(), as given.
    QString m_deviceName;
    QString m_errorString;
};

} // namespace kt9
