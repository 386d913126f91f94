#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace kt9::sim {

// The router's end of the cable: the master side of a pseudo-terminal. The
// PC side (the slave device) is what the configuration tool opens.
class PtyEndpoint {
  public:
    PtyEndpoint() = default;
    ~PtyEndpoint();
    PtyEndpoint(const PtyEndpoint&) = delete;
    PtyEndpoint& operator=(const PtyEndpoint&) = delete;

    // Creates the pair, the slave raw (no echo, no translation) at `baud`, so
    // a program that opens it without setting it up still gets clean bytes.
    [[nodiscard]] bool open(qint32 baud);

    [[nodiscard]] int masterFd() const { return m_master; }
    [[nodiscard]] const QString& slavePath() const { return m_slavePath; }
    [[nodiscard]] const QString& errorString() const { return m_errorString; }

    // The speed the slave is set to at this moment, in baud; 0 for a speed
    // outside the usual table. On Linux the master reads the slave's settings.
    [[nodiscard]] qint32 slaveSpeed() const;

    // True while nobody has the slave open after someone closed it: the
    // master then reports a hang-up until the next open.
    [[nodiscard]] bool isHungUp() const;

    // What the slave has written, possibly empty; nullopt on a hang-up.
    [[nodiscard]] std::optional<QByteArray> readAvailable();
    // Returns how many bytes the pty took.
    qsizetype write(QByteArrayView bytes);

  private:
    int m_master = -1;
    QString m_slavePath;
    QString m_errorString;
};

} // namespace kt9::sim
