#pragma once

#include "DeviceIdentity.h"
#include "LinkEvent.h"
#include "PortEntry.h"
#include "PortProblem.h"
#include "RouterSession.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <chrono>

namespace kt9 {

class SerialLink;

// One link to one router, below the window and kt9ctl alike: it owns the
// serial link, the router session, the session's clock and the one timer
// that wakes the session for its time limits. It carries out what the
// session asks for (the speed, then the bytes) and reports what happens as
// typed events, in order. It also knows which device it talks to: when that
// device vanishes it waits for the same device (DeviceIdentity) to be listed
// again and opens it, and never one it cannot tell apart from another.
class RouterLink : public QObject {
    Q_OBJECT
  public:
    explicit RouterLink(SessionSettings settings = {}, QObject* parent = nullptr);
    ~RouterLink() override;

    // Opens the port at `baud` and starts a new link on it (an automatic
    // search steps through the session's speeds). On failure the link is
    // closed and problem() and reason() say why.
    [[nodiscard]] bool open(const PortEntry& port, qint32 baud, bool autoSearch);
    // Sends what is still queued, then releases the port; ends any wait for
    // a lost device.
    void close();
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] PortProblem problem() const;
    [[nodiscard]] QString reason() const;
    // The port as last opened or re-attached.
    [[nodiscard]] const PortEntry& port() const { return m_port; }
    // The device behind it, as told apart from every other present device.
    [[nodiscard]] const DeviceIdentity& device() const { return m_device; }

    // Whether a vanished device is waited for and opened again.
    void setReattach(bool on) { m_reattach = on; }
    [[nodiscard]] bool isWaitingForDevice() const { return m_waiting; }
    // The ports now present. The device's identity is worked out afresh
    // against them, and a device waited for is opened when it is among
    // them, alone.
    void portsScanned(const QList<PortEntry>& present);

    // The window's one-second tick: what waits at the port is taken at the
    // speed it came at, then the session takes its step.
    void tick();
    void read();
    void save(const ConfigRecord& wanted);
    void restoreDefaults();
    void restart();
    void setAutoSearch(bool on);
    // The answer that ended the automatic search was not confirmed at its
    // speed: the search goes on with the next speed.
    void searchOn();
    void setPollRadio(bool on);
    // Talks on at another speed, as a new link.
    void changeSpeed(qint32 baud);
    // One complete message (terminator removed), as if framed from the bytes.
    void receiveMessage(const QByteArray& message);
    // Empties the receive ring; the message being assembled is kept.
    void resetRing() { m_session.resetRing(); }

    [[nodiscard]] const RouterSession& session() const { return m_session; }
    [[nodiscard]] RouterSession::Time now() const;
    [[nodiscard]] SerialLink& serial() const { return *m_serial; }

  signals:
    void sessionEvent(const kt9::SessionEvent& event);
    void linkEvent(const kt9::LinkEvent& event);
    // English lines for the debug log.
    void debugLines(const QStringList& lines);
    // Something was reported (for callers that wait on the link).
    void changed();

  private:
    void apply(const SessionOutput& output);
    void readIncoming();
    void wakeUp();
    void scheduleWake();
    void deviceVanished();
    void report(const LinkEvent& event);
    [[nodiscard]] bool openDevice(const PortEntry& port, qint32 baud, bool autoSearch);
    void reattach(const PortEntry& port);

    SerialLink* m_serial;
    RouterSession m_session;
    QElapsedTimer m_clock;
    QTimer m_wake;
    PortEntry m_port;
    DeviceIdentity m_device;
    QList<PortEntry> m_present;
    bool m_reattach = false;
    bool m_waiting = false;
    // The speed and search the port was opened with, for a re-attach.
    qint32 m_openingSpeed = 9600;
    bool m_autoSearch = false;
    bool m_ambiguityReported = false;
    QString m_lastReattachFailure;
};

} // namespace kt9
