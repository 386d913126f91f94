#pragma once

#include "LinkState.h"
#include "Protocol.h"
#include "Reply.h"
#include "RxFramer.h"
#include "SearchReport.h"
#include "SentSaves.h"
#include "SessionEvent.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

namespace kt9 {

// One speed of an automatic search and how long it is given once its request
// is out. A wait of zero lasts until the next tick(): the window tries one
// speed a second; kt9ctl gives each speed the time its bytes take on the wire.
struct SearchStep {
    qint32 baud = 0;
    std::chrono::milliseconds wait{0};

    friend bool operator==(const SearchStep&, const SearchStep&) = default;
};

// How the debug log marks a line that went out to the router and one that
// came from it; other lines are notes.
inline const QString kSentMark = QStringLiteral("> ");
inline const QString kReceivedMark = QStringLiteral("< ");
// The commands in bytes written to the port, a debug line each ("> KT9GET;").
[[nodiscard]] QStringList sentLines(QByteArrayView sent);

// The six speeds from 4800 up, one per tick.
[[nodiscard]] QList<SearchStep> tickedSearchSteps();

// Whether a search of these steps is paced by time (its first step asks as
// the port opens, and each moves on when its wait is over) rather than by
// the caller's ticks.
[[nodiscard]] bool pacedByTime(const QList<SearchStep>& steps);

// How long the router is given to answer a save, Defaults or a read, in
// both programs unless told otherwise (kt9ctl's --timeout).
inline constexpr std::chrono::milliseconds kAnswerTime{3000};

struct SessionSettings {
    QList<SearchStep> searchSteps = tickedSearchSteps();
    // How often in a row a garbled reply is answered by asking again, per
    // request or search step; none: every time.
    std::optional<int> framingResendLimit;
    // How long the router is given to answer a save before the user is told
    // it did not. Its answer is still judged when it comes later.
    std::chrono::milliseconds saveAnswerTime = kAnswerTime;
    // How long a read() is given; none: no limit.
    std::optional<std::chrono::milliseconds> readAnswerTime;
};

// What the caller has to do after one input, in this order: set the port's
// speed (and, should that fail, tell the session and send nothing), write the
// bytes, then word the events, in order: a later one has the last word.
struct SessionOutput {
    std::optional<qint32> speed;
    QByteArray send;
    QList<SessionEvent> events;
    // For the debug log: English, as the router's bytes are.
    QStringList debug;

    // The events of one kind, in order.
    template <typename Event> [[nodiscard]] QList<Event> eventsOf() const {
        QList<Event> found;
        for (const SessionEvent& event : events)
            if (const Event* match = std::get_if<Event>(&event))
                found.append(*match);
        return found;
    }
    // The configuration and update records received, in order.
    [[nodiscard]] QList<ConfigRecord> records() const;
};

// One link to one router, from the PC's side, with no I/O: the bytes
// received, the commands asked for and the time go in; what to send, the
// speed to set and what to show come out. The window and kt9ctl both talk to
// the router through it, so they frame, sort and judge replies one way.
// Time is passed in, never read: every input carries `now`, and wakeTime()
// says when advance() has something to do.
class RouterSession {
  public:
    using Time = std::chrono::milliseconds; // since any fixed origin

    explicit RouterSession(SessionSettings settings = {});
    // The framer calls back into this object: a copy would call the original.
    Q_DISABLE_COPY_MOVE(RouterSession)

    // A port was opened at `baud`: a new link with nothing read on it yet.
    // The search for the router starts; an automatic one steps through the
    // search steps, any other asks at `baud` on every tick.
    [[nodiscard]] SessionOutput portOpened(qint32 baud, bool autoSearch, Time now);
    // The port was closed or lost. A search still running keeps stepping, but
    // nothing is sent any more.
    void portClosed();
    void setAutoSearch(bool on) { m_autoSearch = on; }
    // While on, every message is discarded and each tick polls with "FA;"
    // instead of searching.
    void setPollRadio(bool on) { m_pollRadio = on; }

    [[nodiscard]] SessionOutput receive(QByteArrayView bytes, Time now);
    // One complete message (terminator removed), as if framed from the bytes.
    [[nodiscard]] SessionOutput receiveMessage(const QByteArray& message, Time now);
    // Empties the receive ring; the message being assembled is kept.
    void resetRing() { m_framer.resetRing(); }
    // One tick of the window's timer: time limits, then a step of the search.
    [[nodiscard]] SessionOutput tick(Time now);
    // Time limits and search steps that wait for a time, not a tick.
    [[nodiscard]] SessionOutput advance(Time now);
    // When advance() will have something to do, if ever.
    [[nodiscard]] std::optional<Time> wakeTime() const;

    // The port could not be set to the speed the last output asked for;
    // its bytes were not sent.
    [[nodiscard]] SessionOutput speedNotSet(qint32 baud, Time now);
    // The answer that ended an automatic search was not confirmed: the
    // search goes on at its next step, as if the answer had not come.
    [[nodiscard]] SessionOutput searchOn(Time now);
    // The port failed to send what was written: nothing sent since can be
    // waiting for an answer.
    void outputLost();
    // The port dropped the bytes of the last output whole (its output queue
    // was full): a save or Defaults among them never went out, and no answer
    // to it is waited for.
    void outputDropped();

    [[nodiscard]] SessionOutput read(Time now);
    // Sends `wanted` only once a configuration has been read on this link.
    [[nodiscard]] SessionOutput save(const ConfigRecord& wanted, Time now);
    [[nodiscard]] SessionOutput restoreDefaults(Time now);
    [[nodiscard]] SessionOutput restart(Time now);

    [[nodiscard]] TLinkState linkState() const { return m_linkState; }
    // 1-based index of the search step being tried; for a search at one
    // speed, of that speed's rate index.
    [[nodiscard]] qint32 searchStep() const { return m_searchStep; }
    // The speed the port has: a speed it refused is never current.
    [[nodiscard]] qint32 speed() const { return m_speed; }
    [[nodiscard]] const SessionSettings& settings() const { return m_settings; }
    [[nodiscard]] bool isPortOpen() const { return m_portOpen; }
    // The configuration last read on this link.
    [[nodiscard]] const std::optional<ConfigRecord>& configuration() const {
        return m_configuration;
    }
    [[nodiscard]] const SearchReport& searchReport() const { return m_report; }
    [[nodiscard]] const RxFramer& framer() const { return m_framer; }

  private:
    void handleMessage(const QByteArray& message, SessionOutput& out);
    void handleFramingError(const Reply& reply, const QByteArray& message, SessionOutput& out);
    void handleConfiguration(const Reply& reply, SessionOutput& out);
    void reportSave(const SaveOutcome& outcome, SessionOutput& out);
    void searchingAt(qint32 baud, SessionOutput& out);
    void setSpeed(qint32 baud, SessionOutput& out);
    void searchTick(SessionOutput& out);
    void takeSearchStep(Time now, SessionOutput& out);
    void giveUp(SessionOutput& out);
    void ask(SessionOutput& out);
    void checkTimeLimits(Time now, SessionOutput& out);
    [[nodiscard]] bool searchingAutomatically() const;
    [[nodiscard]] bool movesOnTicks() const;
    [[nodiscard]] SearchReport::Attempt* currentAttempt();

    SessionSettings m_settings;
    RxFramer m_framer;
    TLinkState m_linkState = lsIdle;
    bool m_portOpen = false;
    bool m_autoSearch = false;
    bool m_pollRadio = false;
    qint32 m_speed = kFallbackSpeed;
    // The speed before the last change asked for, should the port refuse it.
    qint32 m_previousSpeed = kFallbackSpeed;
    // Counts the port's speed changes; the message being assembled began
    // under m_lineSpeedChange, the one being handled under m_messageSpeedChange.
    quint64 m_speedChange = 0;
    quint64 m_lineSpeedChange = 0;
    quint64 m_messageSpeedChange = 0;
    qint32 m_searchStep = 0;
    // When the current timed search step ends.
    std::optional<Time> m_stepEnd;
    std::optional<Time> m_readEnd;
    // When the bytes being framed arrived.
    Time m_receivedAt{0};
    int m_framingResends = 0;
    std::optional<ConfigRecord> m_configuration;
    SentSaves m_saves;
    // Whether the last output that sent anything was a save or Defaults.
    bool m_saveWrittenLast = false;
    SearchReport m_report;
    // The output of the read being handled, for the framer's message
    // handler, which is made once.
    SessionOutput* m_out = nullptr;
    RxFramer::MessageHandler m_onMessage;
};

} // namespace kt9
