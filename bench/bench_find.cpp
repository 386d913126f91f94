// Time of `kt9ctl find` on one port, from starting the program to its exit,
// for a simulated router at 4800 and at 115200 baud (the speeds it tries
// last and second), and on a port where no router answers. Printed against
// the goal of under one second and against the window's Auto search, which
// tries one speed per one-second tick from 4800 upward.
// Run: bench_find [runs]
#include "PseudoTerminal.h"
#include "SimulatorProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kGoalMs = 1000;
constexpr int kProcessTimeoutMs = 60000;

// The window sends its first request on the tick after the port opens and
// tries 4800 on the first tick, 115200 on the sixth.
int windowAutoMs(int baud) {
    const int speeds[] = {4800, 9600, 19200, 38400, 57600, 115200};
    const auto* at = std::find(std::begin(speeds), std::end(speeds), baud);
    return int(at - std::begin(speeds) + 1) * 1000;
}

// Milliseconds of each run, or an empty list when kt9ctl did not find what it should.
std::vector<double> timeFind(const QString& device, int runs, int expectedStatus) {
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        QProcess ctl;
        QElapsedTimer clock;
        clock.start();
        ctl.start(QStringLiteral(KT9CTL_PATH), {QStringLiteral("find"), device});
        if (!ctl.waitForFinished(kProcessTimeoutMs) || ctl.exitCode() != expectedStatus) {
            std::fprintf(stderr, "kt9ctl find %s: status %d\n%s", qPrintable(device),
                         ctl.exitCode(), ctl.readAllStandardError().constData());
            return {};
        }
        samples.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    return samples;
}

void report(const char* what, const std::vector<double>& samples, const char* against) {
    std::printf("%-24s runs %zu  median %6.0f ms  worst %6.0f ms  %s\n", what, samples.size(),
                samples[samples.size() / 2], samples.back(), against);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (qEnvironmentVariableIsEmpty("KT9SIM_PATH"))
        qputenv("KT9SIM_PATH", KT9SIM_PATH);

    for (const int baud : {4800, 115200}) {
        kt9::test::SimulatorProcess sim({QStringLiteral("--baud"), QString::number(baud)});
        if (!sim.start()) {
            std::fprintf(stderr, "cannot start kt9sim\n");
            return 1;
        }
        const auto samples = timeFind(sim.device(), runs, 0);
        if (samples.empty())
            return 1;
        const QByteArray name = QStringLiteral("router at %1 baud").arg(baud).toLatin1();
        const QByteArray against =
            QStringLiteral("(goal: under %1 ms; the window's Auto search: up to %2 ms)")
                .arg(kGoalMs)
                .arg(windowAutoMs(baud))
                .toLatin1();
        report(name.constData(), samples, against.constData());
    }

    kt9::test::PseudoTerminal silent;
    const auto samples = timeFind(silent.slavePath(), std::max(1, runs / 5), 4);
    if (samples.empty())
        return 1;
    report("no router", samples, "(two passes; the window's Auto search gives up after 7000 ms)");
    return 0;
}
