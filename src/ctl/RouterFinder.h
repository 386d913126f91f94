#pragma once

#include "PortEntry.h"
#include "Protocol.h"
#include "RequestOutcome.h"
#include "RouterSession.h"
#include "SearchReport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace kt9::ctl {

// What the search found on one port.
struct ProbeResult {
    QByteArray device;
    QString name;      // as the user named it
    QString openError; // set when the port could not be opened
    // SpeedFound, NoSpeedFound, PortFailed or Interrupted.
    Outcome outcome = kt9::Interrupted{};
    SearchReport report; // what was heard at each speed tried
    // The report's lines, those steps marked.
    [[nodiscard]] QStringList reportLines() const;
};

// Looks for a router on several ports at once, each at the six speeds, by
// sending only "KT9GET;", each through a link of its own searching paced by
// time. A router that answers late may answer a request made at one speed
// after the port has moved on to the next: an answer names a speed only once
// a second request there is answered too.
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
    // A garbled reply usually means the router is there and the line still
    // held noise (from the speed before, in a search): it is asked again,
    // this many times in a row per request or speed, then taken as silent.
    // One limit for every command of kt9ctl.
    static constexpr int kResendLimit = 2;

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

    // Probes every port in parallel and returns when all are done, in the
    // order given.
    [[nodiscard]] static QList<ProbeResult> run(const QList<PortEntry>& ports);
};

} // namespace kt9::ctl
