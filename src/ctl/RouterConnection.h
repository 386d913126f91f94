#pragma once

#include "Reply.h"
#include "RxFramer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace kt9 {
class SerialLink;
}

namespace kt9::ctl {

// One router on one serial port: opens it at a speed, sends commands and
// turns the incoming bytes into messages. Every kt9ctl command talks to the
// router through this class, the search through its signal and the others
// through request().
class RouterConnection : public QObject {
    Q_OBJECT
  public:
    explicit RouterConnection(QObject* parent = nullptr);
    ~RouterConnection() override;

    // Returns false and leaves openError() set when the port cannot be opened.
    [[nodiscard]] bool open(const QByteArray& device, qint32 baud);
    // "Error opening DEVICE: reason", in the window's words.
    [[nodiscard]] QString openError() const { return m_openError; }
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] QByteArray device() const { return m_device; }

    void setBaudRate(qint32 baud);
    [[nodiscard]] qint32 baudRate() const;

    // Drops everything received so far and the message being assembled, so
    // that bytes heard at another speed are not taken for part of a reply.
    void discardInput();
    void send(const QByteArray& command);
    // Sends what is still queued, then releases the port.
    void close();

    using Acceptor = std::function<bool(const Reply&)>;
    // Sends `command` and waits for the first message that `accept` takes,
    // at most `timeout`. A reply with junk in front of its tag is the line's
    // fault, not the router's: the line is cleared and the command sent again,
    // a few times at most.
    [[nodiscard]] std::optional<Reply> request(const QByteArray& command, const Acceptor& accept,
                                               std::chrono::milliseconds timeout);
    // Waits for a message without sending anything.
    [[nodiscard]] std::optional<Reply> waitFor(const Acceptor& accept,
                                               std::chrono::milliseconds timeout);

    [[nodiscard]] int framingErrors() const { return m_framingErrors; }

  signals:
    // One complete message from the router, terminator removed, as read.
    void messageReceived(const QByteArray& message, const kt9::Reply& reply);
    void lost();

  private:
    void readIncoming();
    // `resend`, when not empty, goes out again after a framing error.
    [[nodiscard]] std::optional<Reply>
    awaitReply(const Acceptor& accept, std::chrono::milliseconds timeout, const QByteArray& resend);

    SerialLink* m_link;
    RxFramer m_framer;
    QByteArray m_device;
    QString m_openError;
    int m_framingErrors = 0;
};

} // namespace kt9::ctl
