// Cost of listing the PC's serial ports, which the GUI does every second:
// our enumerator in its steady state beside QSerialPortInfo.
#include "PortEnumerator.h"

#include <QSerialPortInfo>

#include <benchmark/benchmark.h>

namespace {

void BM_PortEnumeratorSteadyState(benchmark::State& state) {
    kt9::PortEnumerator enumerator;
    benchmark::DoNotOptimize(enumerator.refresh()); // first call classifies
    for (auto _ : state) {
        benchmark::DoNotOptimize(enumerator.refresh());
    }
}
BENCHMARK(BM_PortEnumeratorSteadyState)->Unit(benchmark::kMicrosecond);

void BM_PortEnumeratorFirstScan(benchmark::State& state) {
    for (auto _ : state) {
        kt9::PortEnumerator enumerator;
        benchmark::DoNotOptimize(enumerator.refresh());
    }
}
BENCHMARK(BM_PortEnumeratorFirstScan)->Unit(benchmark::kMicrosecond);

void BM_QSerialPortInfoAvailablePorts(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(QSerialPortInfo::availablePorts());
    }
}
BENCHMARK(BM_QSerialPortInfoAvailablePorts)->Unit(benchmark::kMicrosecond);

} // namespace
