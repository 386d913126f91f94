#pragma once

#include "RouterSession.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

namespace kt9 {
class SerialLink;
}

namespace kt9::ctl {

// What the router session reported since a command started waiting.
struct SessionEvents {
    QList<ConfigRecord> records; // configuration and update replies, in order
    QList<SaveOutcome> saves;
    std::optional<QByteArray> firmware;
    std::optional<SearchReport> gaveUp; // an automatic search heard no router
    bool readUnanswered = false;
    int framingErrors = 0;
};

// Runs the shared router session over one serial port for kt9ctl: the bytes
// the port receives and the passing time go in, the speed it sets and the
// bytes it sends go out, and what it reports is kept in events() for the
// command waiting for it. kt9ctl has no window and no ticks: time moves the
// session on only where it asks for it (wakeTime), and each command waits
// in an event loop for what it needs, so many ports can share one loop.
class SessionDriver : public QObject {
    Q_OBJECT
  public:
    explicit SessionDriver(SessionSettings settings, QObject* parent = nullptr);
    ~SessionDriver() override;

    // Opens the port at `baud` and starts a new link on it; an automatic
    // search starts at once. Returns false and leaves openError() set when
    // the port cannot be opened.
    [[nodiscard]] bool open(const QByteArray& device, qint32 baud, bool autoSearch);
    // "Error opening DEVICE: reason", in the window's words.
    [[nodiscard]] QString openError() const { return m_openError; }
    [[nodiscard]] bool isOpen() const;
    // Sends what is still queued, then releases the port.
    void close();
    // Talks on at another speed, as a new link.
    void changeSpeed(qint32 baud);
    [[nodiscard]] qint32 speed() const { return m_session.speed(); }

    [[nodiscard]] RouterSession& session() { return m_session; }
    [[nodiscard]] RouterSession::Time now() const;
    // Carries out one of the session's outputs: speed, bytes, then events.
    void apply(const SessionOutput& output);

    [[nodiscard]] const SessionEvents& events() const { return m_events; }
    void clearEvents() { m_events = {}; }
    // Runs the event loop until `done` holds, the device is lost or, when
    // given, `limit` has passed. Returns whether `done` holds.
    bool waitUntil(const std::function<bool()>& done,
                   std::optional<std::chrono::milliseconds> limit = std::nullopt);

  signals:
    // Something was reported, or the device was lost.
    void changed();
    void lost();

  private:
    void readIncoming();
    void wakeUp();
    void scheduleWake();

    SerialLink* m_link;
    RouterSession m_session;
    QElapsedTimer m_clock;
    QTimer m_wake;
    SessionEvents m_events;
    QString m_openError;
};

} // namespace kt9::ctl
