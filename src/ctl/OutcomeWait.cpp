/*
 * Waits in a local event loop until each asked request has its outcome, then takes the outcomes in
 * the order asked. The links being waited for are listed in g_waitedFor so that a shutdown signal
 * can reach them through interruptAll().
 */
#include "OutcomeWait.h"

#include "ShutdownSignals.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <utility>

namespace kt9::ctl {

namespace {

bool g_interrupted = false;
// The links of the wait running now.
QList<RouterLink*> g_waitedFor;

bool g_takingInterrupts = false;

void interruptAll() {
    g_interrupted = true;
    for (RouterLink* link : std::as_const(g_waitedFor))
        link->interrupt();
}

} // namespace

QList<Outcome> awaitOutcomes(const QList<Asked>& asked) {
    Q_ASSERT_X(g_waitedFor.isEmpty(), "awaitOutcomes", "waits do not nest");
    const auto allDone = [&asked] {
        return std::all_of(asked.cbegin(), asked.cend(),
                           [](const Asked& one) { return one.first->hasOutcome(one.second); });
    };
    for (const Asked& one : asked)
        g_waitedFor.append(one.first);
    // An interrupt that came before this wait is passed on to its links now that they are listed,
    // before the check whether anything is left to wait for.
    if (g_interrupted)
        interruptAll();
    if (!allDone()) {
        QEventLoop loop;
        // The loop is the context object, so these connections end with it and the references
        // captured here do not dangle.
        for (const Asked& one : asked)
            QObject::connect(one.first, &RouterLink::outcome, &loop, [&] {
                if (allDone())
                    loop.quit();
            });
        loop.exec();
    }
    g_waitedFor.clear();
    QList<Outcome> outcomes;
    // The dereference needs each request to have its outcome by now; any new way of leaving the
    // loop must keep that true.
    for (const Asked& one : asked)
        outcomes.append(*one.first->takeOutcome(one.second));
    return outcomes;
}

Outcome askAndWait(RouterLink& link, const Request& request) {
    return awaitOutcomes({{&link, link.ask(request)}}).first();
}

void takeInterrupts() {
    // A second call does nothing, so the signals are not connected twice.
    if (std::exchange(g_takingInterrupts, true))
        return;
    ShutdownSignals::block();
    // Ends with the application, before the event loop's notifiers go.
    auto* shutdown = new ShutdownSignals(QCoreApplication::instance());
    QObject::connect(shutdown, &ShutdownSignals::received, [] { interruptAll(); });
}

bool wasInterrupted() {
    return g_interrupted;
}

} // namespace kt9::ctl
