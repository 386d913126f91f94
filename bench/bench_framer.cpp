// Throughput of the receive path without a window: bytes through the ring,
// cut into messages.
#include "RxFramer.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray repeatedTraffic(const QByteArray& unit, qsizetype size) {
    QByteArray traffic;
    while (traffic.size() < size)
        traffic += unit;
    return traffic;
}

void runFramer(benchmark::State& state, const QByteArray& traffic) {
    const qsizetype readSize = state.range(0);
    kt9::RxFramer framer;
    qint64 messages = 0;
    const kt9::RxFramer::MessageHandler count = [&](const QByteArray&) { ++messages; };
    for (auto _ : state) {
        for (qsizetype offset = 0; offset < traffic.size(); offset += readSize)
            framer.receive(QByteArrayView(traffic).sliced(offset, std::min(readSize, traffic.size() - offset)),
                           false, count);
    }
    benchmark::DoNotOptimize(messages);
    state.SetBytesProcessed(state.iterations() * traffic.size());
}

// Configuration replies, as the router sends them.
void BM_FramerConfigReplies(benchmark::State& state) {
    static const QByteArray traffic =
        repeatedTraffic(QByteArray("KT9CONFIG\x02\x05\x0a\x09\x01\x00;", 16), 1 << 20);
    runFramer(state, traffic);
}
BENCHMARK(BM_FramerConfigReplies)->Arg(16)->Arg(4096)->Arg(65536);

// A line at the wrong speed: noise and no terminator, so the line is trimmed.
void BM_FramerNoiseWithoutTerminator(benchmark::State& state) {
    QByteArray unit(251, '\0');
    for (int i = 0; i < unit.size(); ++i)
        unit[i] = char(i == ';' ? 0 : i);
    static const QByteArray traffic = repeatedTraffic(unit, 1 << 20);
    runFramer(state, traffic);
}
BENCHMARK(BM_FramerNoiseWithoutTerminator)->Arg(16)->Arg(4096)->Arg(65536);

} // namespace
