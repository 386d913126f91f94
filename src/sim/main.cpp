// kt9sim: a KT-9 router on a pseudo-terminal.
#include "DeviceLink.h"
#include "PtyEndpoint.h"
#include "RouterModel.h"
#include "ShutdownSignals.h"
#include "SimLog.h"
#include "SimOptions.h"
#include "Simulator.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>

namespace {

constexpr int kUsageError = 2;
constexpr int kStartError = 1;
constexpr int kLogError = 1;

int failWith(const QString& message, int code) {
    std::fprintf(stderr, "kt9sim: %s\n", qPrintable(message));
    return code;
}

} // namespace

int main(int argc, char* argv[]) {
    using namespace kt9::sim;
    using kt9::ShutdownSignals;

    // Before Qt can start a thread, so that every thread leaves them to the signalfd.
    ShutdownSignals::block();
    // A reader of the log or of standard output that goes away is a write
    // error to report, not a reason to die with the link left behind.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kt9sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KT9_VERSION));

    SimOptions options;
    if (const QString error = parseCommandLine(QCoreApplication::arguments(), options);
        !error.isEmpty())
        return failWith(error, kUsageError);

    PtyEndpoint pty;
    if (!pty.open(options.router.baud))
        return failWith(pty.errorString(), kStartError);

    DeviceLink link;
    if (!options.linkPath.isEmpty() && !link.create(options.linkPath, pty.slavePath()))
        return failWith(link.errorString(), kStartError);

    SimLog log;
    if (!log.open(options.logTarget))
        return failWith(QStringLiteral("cannot write the log to %1").arg(options.logTarget),
                        kStartError);
    log.onWriteError([&options](const QString& reason) {
        std::fprintf(stderr, "kt9sim: cannot write the log to %s: %s; leaving\n",
                     qPrintable(options.logTarget == QLatin1String("-")
                                    ? QStringLiteral("standard output")
                                    : options.logTarget),
                     qPrintable(reason));
        // Queued: the failing line may be written before the event loop runs.
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::exit(kLogError); }, Qt::QueuedConnection);
    });

    RouterModel model(options.router);
    model.setJunkBeforeNextConfig(options.junk);
    Simulator simulator(model, pty, log);

    ShutdownSignals shutdownSignals;
    QObject::connect(&shutdownSignals, &ShutdownSignals::received, &app, [&log](int signal) {
        log.line(QStringLiteral("# signal %1, leaving").arg(signal));
        QCoreApplication::quit();
    });

    // Whoever started us waits for this line: the device to open.
    std::printf("%s\n", qPrintable(pty.slavePath()));
    std::fflush(stdout);

    return QCoreApplication::exec();
}
