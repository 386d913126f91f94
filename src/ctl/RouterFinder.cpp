#include "RouterFinder.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace kt9::ctl {

namespace {

// A garbled reply at a speed usually means the router is there and the line
// still held noise from the speed before: ask again, but not for ever.
constexpr int kResendsPerSpeed = 2;

} // namespace

QStringList ProbeResult::reportLines() const {
    QStringList lines = report.lines();
    for (const qsizetype step : unconfirmed)
        if (step < lines.size())
            lines[step] += QStringLiteral(" (an answer that a second request did not confirm)");
    return lines;
}

SpeedSearch::SpeedSearch(LinkListener& listener) : m_listener(listener) {
    // What the link reports is looked at once the link has finished with
    // it, so that a request sent from here never nests in the link's own
    // report.
    connect(&listener, &LinkListener::changed, this, &SpeedSearch::look, Qt::QueuedConnection);
    look();
}

void SpeedSearch::look() {
    if (m_state == State::Done)
        return;
    const SessionEvents& events = m_listener.events();
    const bool failed = !m_listener.link().isOpen() || events.portFailure;
    if (failed || events.gaveUp) {
        m_state = State::Done;
        LinkWait::recheck();
        return;
    }
    if (m_state == State::Searching && !events.records.isEmpty()) {
        // Asked again at the same speed: only the router at that speed answers.
        m_state = State::Confirming;
        m_listener.clearEvents();
        m_listener.link().read();
        return;
    }
    if (m_state != State::Confirming)
        return;
    if (!events.records.isEmpty()) {
        m_speed = m_listener.speed();
        m_record = events.records.last();
        m_state = State::Done;
        LinkWait::recheck();
    } else if (events.readUnanswered) {
        m_unconfirmed << m_listener.link().searchReport().attempts.size() - 1;
        m_state = State::Searching;
        m_listener.clearEvents();
        m_listener.link().searchOn();
    }
}

const QList<qint32>& RouterFinder::probeOrder() {
    static const QList<qint32> order{9600, 115200, 57600, 38400, 19200, 4800};
    return order;
}

std::chrono::milliseconds RouterFinder::waitAt(qint32 baud, std::chrono::milliseconds margin) {
    const qint64 bits = qint64(kBytesOnWire) * kBitsPerByte;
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
    return waitAt(*std::min_element(probeOrder().cbegin(), probeOrder().cend()), kPatientMargin);
}

QList<qint32> RouterFinder::framingErrorSpeeds(const SearchReport& report) {
    QList<qint32> speeds;
    for (const SearchReport::Attempt& attempt : report.attempts)
        if (attempt.framingErrors > 0 && !speeds.contains(attempt.baud))
            speeds.append(attempt.baud);
    return speeds;
}

QList<ProbeResult> RouterFinder::run(const QStringList& ports) {
    SessionSettings settings;
    settings.searchSteps = searchSteps();
    settings.framingResendLimit = kResendsPerSpeed;
    settings.readAnswerTime = confirmationTime();

    QList<ProbeResult> results;
    std::vector<std::unique_ptr<LinkListener>> drivers;
    std::vector<std::unique_ptr<SpeedSearch>> searches;
    for (const QString& name : ports) {
        auto driver = std::make_unique<LinkListener>(settings);
        const PortEntry port = driver->link().entryFor(name);
        ProbeResult result;
        result.device = port.device;
        if (driver->open(port, PortSpeed::automatic())) {
            searches.push_back(std::make_unique<SpeedSearch>(*driver));
        } else {
            searches.push_back(nullptr);
            result.openError = driver->openError();
        }
        results.append(result);
        drivers.push_back(std::move(driver));
    }

    LinkWait::until([&searches] {
        return std::all_of(searches.cbegin(), searches.cend(),
                           [](const auto& search) { return !search || search->isDone(); });
    });

    for (size_t i = 0; i < drivers.size(); ++i) {
        LinkListener& driver = *drivers[i];
        ProbeResult& result = results[qsizetype(i)];
        result.report = driver.link().searchReport();
        if (const SpeedSearch* search = searches[i].get()) {
            result.baud = search->speed();
            result.record = search->record();
            result.unconfirmed = search->unconfirmed();
        }
        driver.link().close();
    }
    return results;
}

} // namespace kt9::ctl
