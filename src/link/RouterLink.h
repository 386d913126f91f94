#pragma once

#include "DeviceFollower.h"
#include "DeviceIdentity.h"
#include "LinkEvent.h"
#include "PendingRequest.h"
#include "PortEntry.h"
#include "PortEnumerator.h"
#include "PortProblem.h"
#include "PortSpeed.h"
#include "RequestOutcome.h"
#include "RouterSession.h"
#include "VanishingAdapter.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <optional>

namespace kt9 {

class SerialLink;

// One link to one router, below the window and kt9ctl alike, and the only
// door to the port: it owns the serial link, the router session, the
// session's clock, the port list and the one timer that wakes it for every
// time limit (a save's or a read's answer, a search step,
// a scan while it waits for a device, the caller's own limit). It decides
// the speed a port opens at, carries out what the session asks for (the
// speed, then the bytes) and reports what happens as typed events, in
// order. It also knows which device it talks to: what told that device
// apart when it was opened is what a device coming back must match, and it
// never takes one it cannot tell apart from another.
//
// A program asks it for something (ask()) and waits, running its event
// loop in one place, for that request's one outcome; the window also shows
// the events as they come (sessionEvent, linkEvent). The link never runs a
// loop of its own.
class RouterLink : public QObject {
    Q_OBJECT
  public:
    // An automatic search paced by ticks opens the port here; the first
    // tick moves it to the first speed of the search.
    static constexpr qint32 kAutoOpeningSpeed = 57600;

    explicit RouterLink(SessionSettings settings = {}, QObject* parent = nullptr);
    ~RouterLink() override;

    // ---- the PC's ports -------------------------------------------------

    // Looks at the system's ports again (KT9_SYS_CLASS_TTY, KT9_DEV_DIR and
    // KT9_EXTRA_PORTS as PortEnumerator reads them); true when the list
    // changed. The window calls it on every tick; the link calls it itself
    // while it follows a device with a scan interval set. Each scan tells
    // the followed device apart again (narrowing its identity, never
    // widening it), opens a device waited for, and watches for adapters
    // that vanish right after they appear (AdapterVanished).
    bool scanPorts();
    // The same with the ports as listed elsewhere: a test's tree as a system
    // that knows no USB sockets (Windows) lists it.
    bool scanPorts(const QList<PortEntry>& listed);
    [[nodiscard]] const QList<PortEntry>& ports() const { return m_present; }
    // A port as a user names it: a listed name ("ttyUSB0", "COM3"), a device
    // path, or a link to one (/dev/serial/by-id/...), as the entry of the
    // last scan it stands for, adapter and all, under the name given; a port
    // not listed is an entry of its own path. Scans first when nothing has
    // been scanned yet.
    [[nodiscard]] PortEntry entryFor(const QString& text);

    // ---- opening and closing --------------------------------------------

    // The speed a port opens at for `speed`: the fixed speed, or for Auto
    // the first step of a search paced by time (which asks at once) or
    // kAutoOpeningSpeed for one paced by ticks.
    [[nodiscard]] qint32 openingSpeed(PortSpeed speed) const;
    // Opens the port at openingSpeed(speed) and starts a new link on it.
    // On failure the link is closed and problem() and reason() say why.
    // Ends any wait for a device.
    [[nodiscard]] bool open(const PortEntry& port, PortSpeed speed);
    // Sends what is still queued, then releases the port; ends any wait for
    // a device.
    void close();
    // What destroying the link does, for a program that ends without
    // destroying it (a Windows session end): sends what is pending, within
    // a bound, and releases every device.
    void shutDown();
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] PortProblem problem() const;
    [[nodiscard]] QString reason() const;
    // The port as last opened or re-attached.
    [[nodiscard]] const PortEntry& port() const { return m_port; }
    // The device behind it, as told apart when it was opened (and narrowed
    // since, when a twin was seen).
    [[nodiscard]] const DeviceIdentity& device() const { return m_follower.device(); }
    // After each arrival the port reads nothing more for this long, so that
    // bytes trickling in are taken together; zero reads them as they come.
    void setReadPause(std::chrono::milliseconds pause);
    [[nodiscard]] std::chrono::milliseconds readPause() const;

    // ---- following a device ---------------------------------------------

    // Whether a vanished device is waited for and opened again.
    void setReattach(bool on) { m_follower.setReattach(on); }
    // The speed a re-attach opens at from now on, as the program now asks
    // for it (the window's Auto box and rate box), whatever it was at the
    // first open.
    void setOpeningSpeed(PortSpeed speed);
    // The link scans the ports itself every `interval` while it follows an
    // open device or waits for one (kt9ctl); without it, the caller's
    // scanPorts() is all it looks (the window's tick).
    void setScanInterval(std::optional<std::chrono::milliseconds> interval);
    // Waits for the device `port` stands for to be listed, alone, and opens
    // it at `speed` (DeviceAppeared, or ReattachFailed while it cannot be
    // opened yet); a port already there is opened at once. A device known
    // by its path is waited for until the path exists. Follows it
    // afterwards as setReattach(true) does.
    void waitForDevice(const PortEntry& port, PortSpeed speed);
    [[nodiscard]] bool isWaitingForDevice() const { return m_follower.isWaiting(); }

    // ---- requests -------------------------------------------------------

    // How requests are taken to their outcomes: a search confirmed by a
    // second request, the presence checks, the Defaults answer time.
    void setRequestRules(const RequestRules& rules) { m_rules = rules; }
    // A router that confirmed a new rate (its answer to a save holds the
    // rate it was sent, or its answer to Defaults holds another) talks at
    // it afterwards: the link moves to it, and a re-attach without a search
    // opens at it.
    void setFollowRate(bool on) { m_followRate = on; }
    [[nodiscard]] const RequestRules& requestRules() const { return m_rules; }
    // Starts `request`; its one outcome is reported (outcome) and kept for
    // takeOutcome() under the id returned. One request at a time: a new one
    // ends the one pending as Interrupted. A request that needs the port
    // while none is open ends at once. DeviceRequest follows the device the
    // link already follows (waiting for it, or open), or else `port`: a
    // device the link cannot tell apart from others is waited for by its
    // path.
    RequestId ask(const Request& request);
    // The program is to stop: the request pending ends Interrupted, unless
    // it is a save already sent, which is given its time to answer; every
    // later request ends Interrupted at once, sending nothing.
    void interrupt();
    [[nodiscard]] bool isInterrupted() const { return m_interrupted; }
    [[nodiscard]] bool hasOutcome(RequestId id) const { return m_outcomes.contains(id); }
    // The outcome of `id`, once; none while it is pending.
    [[nodiscard]] std::optional<Outcome> takeOutcome(RequestId id);

    // ---- time -----------------------------------------------------------

    // Reports TimeLimitPassed once, `limit` from now, unless set again or
    // cleared.
    void setTimeLimit(std::chrono::milliseconds limit);
    void clearTimeLimit();
    [[nodiscard]] RouterSession::Time now() const;

    // ---- the router -----------------------------------------------------

    // The window's one-second tick: what the driver holds is taken at the
    // speed it came at, then the session takes its step.
    void tick();
    void read();
    void save(const ConfigRecord& wanted);
    void restoreDefaults();
    // Sends the reset and releases the port: the router expects the PC to
    // open it anew.
    void restart();
    void setAutoSearch(bool on);
    void setPollRadio(bool on);
    // Talks on at another speed, as a new link.
    void changeSpeed(qint32 baud);
    // The answer that ended an automatic search was not confirmed: the
    // search goes on at the speed after the one it came at.
    void searchOn();
    // Starts over on the open port as if it had just been opened at the
    // speed it has: an automatic search steps through the speeds again.
    void askAgain();
    // One complete message (terminator removed), as if framed from the bytes.
    void receiveMessage(const QByteArray& message);
    // Empties the receive ring; the message being assembled is kept.
    void resetRing() { m_session.resetRing(); }

    // The speed the port has: never one it refused. A configuration is
    // reported (sessionEvent) only when its reply began and ended at the
    // speed() the port has as it is reported; what the driver held is taken
    // before every speed change.
    [[nodiscard]] qint32 speed() const { return m_session.speed(); }
    [[nodiscard]] TLinkState linkState() const { return m_session.linkState(); }
    [[nodiscard]] qint32 searchStep() const { return m_session.searchStep(); }
    // The configuration last read on this link.
    [[nodiscard]] const std::optional<ConfigRecord>& configuration() const {
        return m_session.configuration();
    }
    [[nodiscard]] const SearchReport& searchReport() const { return m_session.searchReport(); }
    // The session, to look at only.
    [[nodiscard]] const RouterSession& session() const { return m_session; }

  signals:
    void sessionEvent(const kt9::SessionEvent& event);
    void linkEvent(const kt9::LinkEvent& event);
    // English lines for the debug log.
    void debugLines(const QStringList& lines);
    // Something was reported (for callers that wait on the link).
    void changed();
    // A request ended.
    void outcome(const kt9::RequestOutcome& outcome);

  private:
    bool takeListing(const QList<PortEntry>& listed, bool changed);
    void apply(const SessionOutput& output);
    void readIncoming();
    void takeWaitingInput();
    void wakeUp();
    void scheduleWake();
    void deviceVanished();
    void report(const LinkEvent& event);
    [[nodiscard]] bool openDevice(const PortEntry& port, qint32 baud, bool autoSearch);
    void lookForDevice();
    void carryOut(const DeviceFollower::Decision& decision);
    [[nodiscard]] bool scanning() const;
    void start(const Request& request);
    void carryOut(const PendingRequest::Step& step);
    void finish(const Outcome& outcome);

    SerialLink* m_serial;
    RouterSession m_session;
    QElapsedTimer m_clock;
    QTimer m_wake;
    PortEnumerator m_ports;
    QList<PortEntry> m_present;
    bool m_scanned = false;
    VanishingAdapter m_firstPlug;
    PortEntry m_port;
    DeviceFollower m_follower;
    // The speed and search the port was opened with, for a re-attach.
    qint32 m_openingSpeed = kFallbackSpeed;
    bool m_autoSearch = false;
    std::optional<std::chrono::milliseconds> m_scanInterval;
    std::optional<RouterSession::Time> m_nextScan;
    std::optional<RouterSession::Time> m_timeLimit;
    RequestRules m_rules;
    std::optional<PendingRequest> m_pending;
    RequestId m_pendingId = 0;
    RequestId m_lastId = 0;
    std::optional<RouterSession::Time> m_requestDue;
    QHash<RequestId, Outcome> m_outcomes;
    bool m_interrupted = false;
    bool m_followRate = false;
    // The rate the router reported before the output being carried out: a
    // router confirming the rate it already had has not moved.
    std::optional<quint8> m_reportedRate;
};

} // namespace kt9
