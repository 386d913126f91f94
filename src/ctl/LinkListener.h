#pragma once

#include "RouterLink.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace kt9::ctl {

// What the link reported since a command started waiting.
struct SessionEvents {
    QList<ConfigRecord> records; // configuration and update replies, in order
    QList<SaveOutcome> saves;
    std::optional<QByteArray> firmware;
    std::optional<SearchReport> gaveUp; // an automatic search heard no router
    bool readUnanswered = false;
    int framingErrors = 0;
    // The port failed: a speed it refused, output it could not send, or its
    // device vanished. What kt9ctl was waiting for will not come.
    std::optional<QString> portFailure;
    bool lost = false;
};

// kt9ctl's ear on the router link: it keeps what the link reports for the
// command waiting for it, and runs the event loop until that has come. The
// link paces itself (its own timer wakes the session when a time limit or a
// search step is due), so many ports can share one loop.
class LinkListener : public QObject {
    Q_OBJECT
  public:
    explicit LinkListener(SessionSettings settings, QObject* parent = nullptr);

    [[nodiscard]] RouterLink& link() { return m_link; }
    [[nodiscard]] const RouterLink& link() const { return m_link; }
    // Opens the port at `baud` and starts a new link on it; an automatic
    // search starts at once. Returns false and leaves openError() set when
    // the port cannot be opened.
    [[nodiscard]] bool open(const QByteArray& device, qint32 baud, bool autoSearch);
    // "Error opening DEVICE: reason", in the window's words.
    [[nodiscard]] QString openError() const { return m_openError; }
    [[nodiscard]] qint32 speed() const { return m_link.session().speed(); }

    [[nodiscard]] const SessionEvents& events() const { return m_events; }
    void clearEvents() { m_events = {}; }
    // Runs the event loop until `done` holds, the port fails or, when given,
    // `limit` has passed. Returns whether `done` holds.
    bool waitUntil(const std::function<bool()>& done,
                   std::optional<std::chrono::milliseconds> limit = std::nullopt);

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
