/*
 * Turns bytes from the serial link into parsed replies and lets a caller block until one of them
 * suits. Incoming data passes through the framer, and each complete message is parsed and emitted
 * as a signal, which awaitReply() listens to from a local event loop. request() and waitFor() both
 * end there and differ in whether a command is sent first and may be repeated. The framer's state
 * must match the line, so it is reset on opening and on discarding input.
 */
#include "RouterConnection.h"

#include "Console.h"
#include "SerialLink.h"

#include <QEventLoop>
#include <QTimer>

namespace kt9::ctl {

namespace {

// How long a command may take to leave before the port is released. Without
// a window to keep responsive, kt9ctl waits for it, so that a command sent
// just before closing (a restart, a save at exit) is not lost.
constexpr std::chrono::milliseconds kCloseFlushBound{2000};

// A line that garbles one reply may garble the next; past this many the
// router is reported as not answering.
constexpr int kMaxResends = 3;

} // namespace

RouterConnection::RouterConnection(QObject* parent)
    : QObject(parent), m_link(new SerialLink(this)) {
    connect(m_link, &SerialLink::dataAvailable, this, &RouterConnection::readIncoming);
    connect(m_link, &SerialLink::deviceLost, this, &RouterConnection::lost);
}

RouterConnection::~RouterConnection() {
    close();
}

bool RouterConnection::open(const QByteArray& device, qint32 baud) {
    m_device = device;
    m_link->setBaudRate(baud);
    m_framer.resetRing();
    m_framer.clearLine();
    if (m_link->open(device)) {
        m_openError.clear();
        return true;
    }
    m_openError = QStringLiteral("Error opening %1: %2")
                      .arg(QString::fromLocal8Bit(device), m_link->reason());
    return false;
}

bool RouterConnection::isOpen() const {
    return m_link->isActive();
}

void RouterConnection::setBaudRate(qint32 baud) {
    m_link->setBaudRate(baud);
}

qint32 RouterConnection::baudRate() const {
    return m_link->baudRate();
}

void RouterConnection::discardInput() {
    (void)m_link->readAll();
    m_framer.resetRing();
    m_framer.clearLine();
}

void RouterConnection::send(const QByteArray& command) {
    m_link->write(command);
}

void RouterConnection::close() {
    m_link->close();
}

void RouterConnection::readIncoming() {
    const auto bytes = m_link->readAll();
    if (!bytes || bytes->isEmpty())
        return;
    m_framer.receive(*bytes, false, [this](const QByteArray& message) {
        const Reply reply = readReply(message);
        // Counted before the signal goes out, so a listener that reads framingErrors() already
        // sees this message included.
        if (reply.framingError)
            ++m_framingErrors;
        emit messageReceived(message, reply);
    });
}

std::optional<Reply> RouterConnection::request(const QByteArray& command, const Acceptor& accept,
                                               std::chrono::milliseconds timeout) {
    // Discarding comes before sending: a late reply to an earlier command could otherwise satisfy
    // `accept` and pass for the answer to this one.
    discardInput();
    send(command);
    return awaitReply(accept, timeout, command);
}

std::optional<Reply> RouterConnection::waitFor(const Acceptor& accept,
                                               std::chrono::milliseconds timeout) {
    return awaitReply(accept, timeout, {});
}

std::optional<Reply> RouterConnection::awaitReply(const Acceptor& accept,
                                                  std::chrono::milliseconds timeout,
                                                  const QByteArray& resend) {
    std::optional<Reply> answer;
    int resends = 0;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &RouterConnection::lost, &loop, &QEventLoop::quit);
    // The loop is the context object, so this connection ends with it; the lambda refers to locals
    // that are gone once the function returns.
    connect(this, &RouterConnection::messageReceived, &loop,
            [&](const QByteArray&, const Reply& reply) {
                // One chunk of bytes can hold several messages, and the rest still arrive after
                // quit(); the first accepted reply is kept.
                if (answer)
                    return;
                // With a limit of 3 the command goes out at most four times. A fourth garbled
                // reply is offered to `accept` like any other, as is every garbled reply when
                // `resend` is empty.
                if (reply.framingError && !resend.isEmpty() && resends < kMaxResends) {
                    ++resends;
                    discardInput();
                    send(resend);
                    return;
                }
                if (accept(reply)) {
                    answer = reply;
                    loop.quit();
                }
            });
    // Started once and not restarted by a resend, so `timeout` bounds the whole exchange.
    deadline.start(timeout);
    if (isOpen())
        loop.exec();
    return answer;
}

} // namespace kt9::ctl
