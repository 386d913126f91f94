// Throughput of the receive path without a window: bytes through the ring,
// cut into messages, and each message read as the window reads it. The
// window must keep up with 115,000 replies a second back to back.
#include "Reply.h"
#include "RxFramer.h"

#include <benchmark/benchmark.h>

namespace {

constexpr double kTargetMessagesPerSecond = 115000;

QByteArray repeatedTraffic(const QByteArray& unit, qsizetype size) {
    QByteArray traffic;
    while (traffic.size() < size)
        traffic += unit;
    return traffic;
}

const QByteArray kConfigReply("KT9CONFIG\x02\x05\x0a\x09\x01\x00;", 16);

void runFramer(benchmark::State& state, const QByteArray& traffic,
               const kt9::RxFramer::MessageHandler& handle, const qint64& messages) {
    const qsizetype readSize = state.range(0);
    kt9::RxFramer framer;
    for (auto _ : state) {
        for (qsizetype offset = 0; offset < traffic.size(); offset += readSize)
            framer.receive(
                QByteArrayView(traffic).sliced(offset, std::min(readSize, traffic.size() - offset)),
                false, handle);
    }
    state.SetBytesProcessed(state.iterations() * traffic.size());
    state.counters["messages/s"] =
        benchmark::Counter(double(messages), benchmark::Counter::kIsRate);
    state.counters["target msg/s"] = kTargetMessagesPerSecond;
}

// Configuration replies back to back, as the router sends them.
void BM_FramerConfigReplies(benchmark::State& state) {
    static const QByteArray traffic = repeatedTraffic(kConfigReply, 1 << 20);
    qint64 messages = 0;
    runFramer(
        state, traffic, [&](const QByteArray&) { ++messages; }, messages);
}
BENCHMARK(BM_FramerConfigReplies)->Arg(16)->Arg(4096)->Arg(65536);

// The same, each message also read and turned into its debug line, which is
// what the window does with every message.
void BM_FramerRepliesReadAndLogged(benchmark::State& state) {
    static const QByteArray traffic = repeatedTraffic(kConfigReply, 1 << 18);
    qint64 messages = 0;
    runFramer(
        state, traffic,
        [&](const QByteArray& message) {
            const kt9::Reply reply = kt9::readReply(message);
            benchmark::DoNotOptimize(kt9::debugLine(message, reply));
            ++messages;
        },
        messages);
}
BENCHMARK(BM_FramerRepliesReadAndLogged)->Arg(16)->Arg(4096);

// A line at the wrong speed: noise and no terminator, so the line is trimmed.
void BM_FramerNoiseWithoutTerminator(benchmark::State& state) {
    QByteArray unit(251, '\0');
    for (int i = 0; i < unit.size(); ++i)
        unit[i] = char(i == ';' ? 0 : i);
    static const QByteArray traffic = repeatedTraffic(unit, 1 << 20);
    qint64 messages = 0;
    runFramer(
        state, traffic, [&](const QByteArray&) { ++messages; }, messages);
}
BENCHMARK(BM_FramerNoiseWithoutTerminator)->Arg(16)->Arg(4096)->Arg(65536);

// A reply followed by a tail far past the line's bound.
void BM_FramerReplyWithLongTail(benchmark::State& state) {
    static const QByteArray traffic =
        repeatedTraffic(kConfigReply.chopped(1) + QByteArray(20000, 'x') + ';', 1 << 20);
    qint64 messages = 0;
    runFramer(
        state, traffic, [&](const QByteArray&) { ++messages; }, messages);
}
BENCHMARK(BM_FramerReplyWithLongTail)->Arg(16)->Arg(4096);

} // namespace
