#pragma once

#include "RouterLink.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace kt9::ctl {

// The one place kt9ctl waits: the event loop runs here and nowhere else, so
// waits never nest. A wait ends when what it waits for has come (checked
// whenever a link reports something), when its time limit passes, or, if it
// may be interrupted, when kt9ctl is told to stop (Ctrl+C, SIGTERM).
class LinkWait {
  public:
    enum class OnInterrupt { Stop, Continue };

    // Runs the event loop until `done` holds, `limit` passes or, with
    // OnInterrupt::Stop, interrupt() is called (also before the wait).
    // Returns whether `done` holds.
    static bool until(const std::function<bool()>& done,
                      std::optional<std::chrono::milliseconds> limit = std::nullopt,
                      OnInterrupt onInterrupt = OnInterrupt::Stop);
    // Something a wait may be waiting for has happened: look again.
    static void recheck();
    // kt9ctl is to stop: the running wait ends, and every later one that
    // may be interrupted ends at once.
    static void interrupt();
    [[nodiscard]] static bool interrupted();
};

// What the link reported since a command started waiting.
struct SessionEvents {
    QList<ConfigRecord> records; // configuration and update replies, in order
    QList<SaveOutcome> saves;
    std::optional<QByteArray> firmware;
    std::optional<SearchReport> gaveUp; // an automatic search heard no router
    bool readUnanswered = false;
    int framingErrors = 0;
    // A save was asked for, but nothing was sent (the port had gone, or no
    // configuration had been read).
    bool saveNotSent = false;
    // The port failed: output it could not send, its device vanished, or a
    // speed it refused outside a search. What kt9ctl was waiting for will
    // not come.
    std::optional<QString> portFailure;
    bool lost = false;
};

// kt9ctl's ear on the router link: it keeps what the link reports for the
// command waiting for it. The link paces itself (its own timer wakes the
// session when a time limit or a search step is due), so many ports can
// share one wait.
class LinkListener : public QObject {
    Q_OBJECT
  public:
    explicit LinkListener(SessionSettings settings, QObject* parent = nullptr);

    [[nodiscard]] RouterLink& link() { return m_link; }
    [[nodiscard]] const RouterLink& link() const { return m_link; }
    // Opens the port at `speed` and starts a new link on it; an automatic
    // search starts at once. Returns false and leaves openError() set when
    // the port cannot be opened.
    [[nodiscard]] bool open(const PortEntry& port, PortSpeed speed);
    // "Error opening DEVICE: reason", in the window's words.
    [[nodiscard]] QString openError() const { return m_openError; }
    [[nodiscard]] qint32 speed() const { return m_link.speed(); }

    [[nodiscard]] const SessionEvents& events() const { return m_events; }
    void clearEvents() { m_events = {}; }
    // Waits (LinkWait) until `done` holds, the port fails or, when given,
    // `limit` has passed. Returns whether `done` holds.
    bool waitUntil(const std::function<bool()>& done,
                   std::optional<std::chrono::milliseconds> limit = std::nullopt,
                   LinkWait::OnInterrupt onInterrupt = LinkWait::OnInterrupt::Stop);

  signals:
    void changed();

  private:
    void heard(const SessionEvent& event);
    void heard(const LinkEvent& event);

    RouterLink m_link;
    SessionEvents m_events;
    QString m_openError;
};

} // namespace kt9::ctl
