// CPU of the window's one-second tick in place: the real window's Timer1,
// driven every millisecond in its own event loop, against an empty timer of
// the same period and kind, in interleaved rounds. The thread's CPU time per
// tick is measured with CLOCK_THREAD_CPUTIME_ID; the difference of the
// medians is what the tick itself costs. Then the same with 4,000 entries in
// KT9_EXTRA_PORTS.
// Run: bench_tick [ticks per round]   (default 2000; QT_QPA_PLATFORM=offscreen works)
#include "MainForm.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <time.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int kRounds = 7;
constexpr int kExtraPorts = 4000;
constexpr double kTargetMs = 0.05;
constexpr double kManyPortsTargetMs = 1.0;

double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + now.tv_nsec / 1e6;
}

// CPU per timeout of `timer`, over `ticks` timeouts at a 1 ms period.
double cpuPerTick(QTimer& timer, int ticks) {
    QEventLoop loop;
    int count = 0;
    const QMetaObject::Connection counting = QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++count == ticks)
            loop.quit();
    });
    const std::chrono::milliseconds period = timer.intervalAsDuration();
    timer.setInterval(1ms);
    const double start = threadCpuMs();
    timer.start();
    loop.exec();
    const double spent = threadCpuMs() - start;
    timer.stop();
    timer.setInterval(period);
    QObject::disconnect(counting);
    return spent / ticks;
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

void measure(TfmMain& fm, int ticks, const char* what, double target) {
    QTimer empty;
    empty.setTimerType(fm.Timer1->timerType());
    std::vector<double> tick, idle;
    for (int round = 0; round < kRounds; ++round) {
        idle.push_back(cpuPerTick(empty, ticks));
        tick.push_back(cpuPerTick(*fm.Timer1, ticks));
    }
    const double cost = median(tick) - median(idle);
    std::printf("%s: tick %.4f ms, empty timer %.4f ms of CPU each; the tick's own %.4f ms"
                "  (target: under %.2f ms)\n",
                what, median(tick), median(idle), cost, target);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int ticks = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;

    TfmMain fm;
    fm.Timer1->stop();
    fm.show();
    measure(fm, ticks, "the PC's own ports", kTargetMs);

    QByteArray extra;
    for (int port = 0; port < kExtraPorts; ++port)
        extra += (port ? "," : "") + QByteArray("/tmp/kt9-bench-port-") + QByteArray::number(port);
    qputenv("KT9_EXTRA_PORTS", extra);
    fm.Timer1Timer(); // the list grows once
    measure(fm, ticks / 4, "with 4000 extra ports", kManyPortsTargetMs);
    return 0;
}
