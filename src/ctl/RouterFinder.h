#pragma once

#include "LinkListener.h"
#include "Protocol.h"
#include "RouterSession.h"
#include "SearchReport.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

namespace kt9::ctl {

// What the search found on one port.
struct ProbeResult {
    QByteArray device;
    QString openError; // set when the port could not be opened
    std::optional<qint32> baud;
    std::optional<ConfigRecord> record;
    SearchReport report; // what was heard at each speed tried
    // The steps of the report (indexes) whose answer a second request at
    // that speed did not confirm.
    QList<qsizetype> unconfirmed;
    // The report's lines, those steps marked.
    [[nodiscard]] QStringList reportLines() const;
};

// The search for the router's speed on one open link. The link's search
// steps through the speeds; an answer names a speed only once a second
// request at that speed is answered too. A router that answers late may
// answer a request made at one speed after the port has moved on to the
// next, and would be named at the wrong one; unconfirmed, the search goes on
// with the next speed. A speed the port refuses is a line of the report.
class SpeedSearch : public QObject {
    Q_OBJECT
  public:
    // Follows the listener's link from its opening with an automatic search.
    explicit SpeedSearch(LinkListener& listener);

    // Found, given up, or the port failed.
    [[nodiscard]] bool isDone() const { return m_state == State::Done; }
    // The confirmed speed and the configuration read there.
    [[nodiscard]] std::optional<qint32> speed() const { return m_speed; }
    [[nodiscard]] const std::optional<ConfigRecord>& record() const { return m_record; }
    [[nodiscard]] const QList<qsizetype>& unconfirmed() const { return m_unconfirmed; }

  private:
    enum class State { Searching, Confirming, Done };
    void look();

    LinkListener& m_listener;
    State m_state = State::Searching;
    std::optional<qint32> m_speed;
    std::optional<ConfigRecord> m_record;
    QList<qsizetype> m_unconfirmed;
};

// Looks for a router on several ports at once, each at the six speeds, by
// sending only "KT9GET;", through the shared router session paced by time.
// A router answers within one round trip, so each speed is given only the
// time the command and the longest reply take on the wire at that speed,
// plus a margin for the operating system and the USB adapter. A quick pass
// with a small margin finds a router in well under a second; a second pass
// with a patient margin follows on ports where the quick one found nothing,
// for a slow adapter or a loaded machine.
class RouterFinder {
  public:
    // The command (7 bytes) and the extended reply with its terminator (16).
    static constexpr int kBytesOnWire = 23;
    // A start bit, eight data bits and a stop bit.
    static constexpr int kBitsPerByte = 10;
    static constexpr std::chrono::milliseconds kQuickMargin{50};
    static constexpr std::chrono::milliseconds kPatientMargin{500};

    // The router's factory speed first, since most routers are found there;
    // then the rest fastest first, as a wrong fast guess costs least.
    static const QList<qint32>& probeOrder();
    [[nodiscard]] static std::chrono::milliseconds waitAt(qint32 baud,
                                                          std::chrono::milliseconds margin);
    // The quick pass, then the patient one.
    [[nodiscard]] static QList<SearchStep> searchSteps();
    // How long the second request that confirms a speed is given: the
    // patient wait at the slowest speed.
    [[nodiscard]] static std::chrono::milliseconds confirmationTime();
    // The speeds at which a garbled reply came, each once, in the order tried.
    [[nodiscard]] static QList<qint32> framingErrorSpeeds(const SearchReport& report);

    // Probes every device in parallel and returns when all are done, in the
    // order given.
    // `ports` as a user names them: paths, or names from kt9ctl ports.
    [[nodiscard]] QList<ProbeResult> run(const QStringList& ports);
};

} // namespace kt9::ctl
