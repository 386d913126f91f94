#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class QSerialPort;

namespace kt9 {

// Why a port could not be opened (or closed), in the words the window's
// error dialog and kt9ctl both use.
enum class PortProblem {
    None,
    Missing,          // "no such device"
    PermissionDenied, // "permission denied: join the group dialout ..."
    Busy,             // "in use by kt9config (pid 1234)", or "in use"
    NotSerial,        // a directory, a regular file, /dev/null...
    OutputNotTaken,   // closing: the device did not take the pending output in time
    Other,            // the system's own error text
};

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

    // `device` is the path byte for byte as the system names it.
    [[nodiscard]] bool open(const QByteArray& device);
    [[nodiscard]] bool open(const QString& device);
    void close();
    [[nodiscard]] bool isActive() const;
    [[nodiscard]] QString deviceName() const;
    // Description of the last failure, naming the port.
    [[nodiscard]] QString errorString() const;
    // Why the last open() or close() failed, and that reason in words
    // without the port's name ("no such device", "in use by kt9sim (pid 42)").
    [[nodiscard]] PortProblem problem() const { return m_problem; }
    [[nodiscard]] QString reason() const { return m_reason; }

    // Takes effect at once on an open port, else at the next open.
    void setBaudRate(qint32 baud);
    [[nodiscard]] qint32 baudRate() const;

    void write(const QByteArray& bytes);
    [[nodiscard]] std::optional<QByteArray> readAll();

signals:
    void dataAvailable();
    void deviceLost();
    // The device has taken none of the pending output for a while.
    void outputStalled(qint64 pendingBytes);
    // A port being closed could not hand over its pending output in time.
    void closeFailed(const QString& device, const QString& reason);

private:
    QSerialPort* m_port;
    qint32 m_baudRate = 9600;
    // The device given to the last open(), as given.
    QString m_deviceName;
    QString m_errorString;
    PortProblem m_problem = PortProblem::None;
    QString m_reason;
};

} // namespace kt9
