#include "RouterFinder.h"

#include "LinkListener.h"

#include <QEventLoop>
#include <memory>
#include <vector>

namespace kt9::ctl {

namespace {

// A garbled reply at a speed usually means the router is there and the line
// still held noise from the speed before: ask again, but not for ever.
constexpr int kResendsPerSpeed = 2;

bool searchDone(const LinkListener& listener) {
    const SessionEvents& events = listener.events();
    return !listener.link().isOpen() || events.portFailure || !events.records.isEmpty() ||
           events.gaveUp;
}

} // namespace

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

QList<qint32> RouterFinder::framingErrorSpeeds(const SearchReport& report) {
    QList<qint32> speeds;
    for (const SearchReport::Attempt& attempt : report.attempts)
        if (attempt.framingErrors > 0 && !speeds.contains(attempt.baud))
            speeds.append(attempt.baud);
    return speeds;
}

QList<ProbeResult> RouterFinder::run(const QList<QByteArray>& devices) {
    SessionSettings settings;
    settings.searchSteps = searchSteps();
    settings.framingResendLimit = kResendsPerSpeed;

    QList<ProbeResult> results;
    std::vector<std::unique_ptr<LinkListener>> drivers;
    for (const QByteArray& device : devices) {
        auto driver = std::make_unique<LinkListener>(settings);
        ProbeResult result;
        result.device = device;
        if (!driver->open(device, settings.searchSteps.first().baud, true))
            result.openError = driver->openError();
        results.append(result);
        drivers.push_back(std::move(driver));
    }

    const auto allDone = [&drivers] {
        return std::all_of(drivers.cbegin(), drivers.cend(),
                           [](const auto& driver) { return searchDone(*driver); });
    };
    QEventLoop loop;
    for (const auto& driver : drivers)
        QObject::connect(driver.get(), &LinkListener::changed, &loop, [&] {
            if (allDone())
                loop.quit();
        });
    if (!allDone())
        loop.exec();

    for (size_t i = 0; i < drivers.size(); ++i) {
        LinkListener& driver = *drivers[i];
        ProbeResult& result = results[qsizetype(i)];
        result.report = driver.link().session().searchReport();
        if (!driver.events().records.isEmpty()) {
            result.baud = driver.speed();
            result.record = driver.events().records.first();
        }
        driver.link().close();
    }
    return results;
}

} // namespace kt9::ctl
