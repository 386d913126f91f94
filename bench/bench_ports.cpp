// Cost of listing the PC's serial ports, which the window does every second
// on the GUI thread: our enumerator when nothing changed (target: under
// 50 us of CPU for a normal PC's tty names, under 1 ms with 4,000
// KT9_EXTRA_PORTS entries), the work when the variable changes, and
// QSerialPortInfo for comparison.
#include "PortEnumerator.h"

#include <QSerialPortInfo>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

constexpr double kTargetSteadyUs = 50;
constexpr double kTargetManyExtraUs = 1000;

QByteArray extraPorts(int count, int variant = 0) {
    QByteArray value;
    for (int i = 0; i < count; ++i)
        value += "/tmp/kt9-bench/port " + QByteArray::number(i) + "\\," +
                 QByteArray::number(variant) + ',';
    return value;
}

void setExtraPorts(const QByteArray& value) {
    if (value.isEmpty())
        ::unsetenv("KT9_EXTRA_PORTS");
    else
        ::setenv("KT9_EXTRA_PORTS", value.constData(), 1);
}

void BM_PortEnumeratorNothingChanged(benchmark::State& state) {
    setExtraPorts(extraPorts(int(state.range(0))));
    kt9::PortEnumerator enumerator;
    benchmark::DoNotOptimize(enumerator.refresh()); // first call classifies
    for (auto _ : state)
        benchmark::DoNotOptimize(enumerator.refresh());
    state.counters["ports"] = double(enumerator.entries().size());
    state.counters["target us"] = state.range(0) == 0 ? kTargetSteadyUs : kTargetManyExtraUs;
    setExtraPorts({});
}
BENCHMARK(BM_PortEnumeratorNothingChanged)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(4000)
    ->Unit(benchmark::kMicrosecond);

// The variable changes on every refresh: parsing grows linearly.
void BM_PortEnumeratorExtraPortsChanged(benchmark::State& state) {
    const QByteArray values[2] = {extraPorts(int(state.range(0)), 0),
                                  extraPorts(int(state.range(0)), 1)};
    kt9::PortEnumerator enumerator;
    int turn = 0;
    for (auto _ : state) {
        setExtraPorts(values[turn ^= 1]);
        benchmark::DoNotOptimize(enumerator.refresh());
    }
    state.SetComplexityN(state.range(0));
    setExtraPorts({});
}
BENCHMARK(BM_PortEnumeratorExtraPortsChanged)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

void BM_PortEnumeratorFirstScan(benchmark::State& state) {
    for (auto _ : state) {
        kt9::PortEnumerator enumerator;
        benchmark::DoNotOptimize(enumerator.refresh());
    }
}
BENCHMARK(BM_PortEnumeratorFirstScan)->Unit(benchmark::kMicrosecond);

void BM_QSerialPortInfoAvailablePorts(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(QSerialPortInfo::availablePorts());
}
BENCHMARK(BM_QSerialPortInfoAvailablePorts)->Unit(benchmark::kMicrosecond);

} // namespace
