/*
 * Searches several ports for a router at the same time and returns one result per port. The timing
 * functions work out how long to listen at each speed and build the list of steps; run() hands
 * these to a link per port, starts all the searches, then waits for them together. A port that
 * fails to open keeps its error text and takes no part in the wait.
 */
#include "RouterFinder.h"

#include "OutcomeWait.h"
#include "OutcomeWords.h"
#include "RouterLink.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace kt9::ctl {

QStringList ProbeResult::reportLines() const {
    QStringList lines = report.lines();
    // Other outcomes leave the lines as they are. The unconfirmed entries are positions in the
    // report, checked against its length before use.
    if (const auto* none = std::get_if<NoSpeedFound>(&outcome))
        for (const qsizetype step : none->unconfirmed)
            if (step >= 0 && step < lines.size())
                lines[step] += QStringLiteral(" (an answer that a second request did not confirm)");
    return lines;
}

const QList<qint32>& RouterFinder::probeOrder() {
    static const QList<qint32> order{9600, 115200, 57600, 38400, 19200, 4800};
    return order;
}

std::chrono::milliseconds RouterFinder::waitAt(qint32 baud, std::chrono::milliseconds margin) {
    const qint64 bits = qint64(kBytesOnWire) * kBitsPerByte;
    // Rounds up to whole milliseconds so the wait is never shorter than the wire time. At 9600
    // baud, 230 bits take 23.96 ms, which gives 24, or 74 with the quick margin. `baud` must not
    // be zero.
    const qint64 wireMs = (bits * 1000 + baud - 1) / baud;
    return std::chrono::milliseconds(wireMs) + margin;
}

QList<SearchStep> RouterFinder::searchSteps() {
    QList<SearchStep> steps;
    for (const auto margin : {kQuickMargin, kPatientMargin})
        for (const qint32 baud : probeOrder())
            steps.append({baud, waitAt(baud, margin)});
    return steps;
}

std::chrono::milliseconds RouterFinder::confirmationTime() {
    // The order is not sorted, so the slowest speed is looked up: 4800 baud gives 48 + 500 = 548
    // ms.
    return waitAt(*std::min_element(probeOrder().cbegin(), probeOrder().cend()), kPatientMargin);
}

QList<ProbeResult> RouterFinder::run(const QList<PortEntry>& ports) {
    SessionSettings settings;
    settings.searchSteps = searchSteps();
    settings.framingResendLimit = kResendLimit;
    settings.readAnswerTime = confirmationTime();
    RequestRules rules;
    rules.confirmSearch = true;

    QList<ProbeResult> results;
    std::vector<std::unique_ptr<RouterLink>> links;
    QList<Asked> asked;
    for (const PortEntry& port : ports) {
        auto link = std::make_unique<RouterLink>(settings);
        link->setRequestRules(rules);
        ProbeResult result;
        result.device = port.device;
        result.name = port.name;
        // Asking right after opening, before any waiting, is what lets the searches overlap.
        if (link->open(port, PortSpeed::automatic()))
            asked.append({link.get(), link->ask(SearchRequest{})});
        else
            result.openError = openErrorText(QString::fromLocal8Bit(port.device), link->reason());
        results.append(result);
        links.push_back(std::move(link));
    }

    const QList<Outcome> outcomes = awaitOutcomes(asked);
    // Outcomes exist just for the ports that opened, so they need their own index. If the second
    // of three ports failed, outcomes 0 and 1 belong to results 0 and 2.
    qsizetype next = 0;
    for (size_t i = 0; i < links.size(); ++i) {
        ProbeResult& result = results[qsizetype(i)];
        if (!result.openError.isEmpty())
            continue;
        result.outcome = outcomes[next++];
        result.report = links[i]->searchReport();
        links[i]->close();
    }
    return results;
}

} // namespace kt9::ctl
