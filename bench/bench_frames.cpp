// Throughput of inbound frame reassembly: a sync's worth of short frames and
// a stream of long mail frames, delivered in socket-sized reads.

#include "net/zovpuffer.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Prefixes the payload with its length as four big-endian bytes; a 300-byte payload gets 0, 0, 1,
// 44 in front.
std::string frame(const std::string& payload)
{
    const auto n = static_cast<std::uint32_t>(payload.size());
    return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + payload;
}

void feedStream(benchmark::State& state, const std::string& stream)
{
    std::size_t frames = 0;
    for (auto _ : state) {
        // A fresh reassembler each iteration, so no partial frame carries over into the next pass
        // over the stream.
        qv::net::ZovPuffer z;
        // Reads of 8190 bytes mean frames straddle read boundaries; each 6007-byte mail frame is
        // split across reads.
        for (std::size_t at = 0; at < stream.size(); at += 8190)
            z.append(stream.data() + at, std::min<std::size_t>(8190, stream.size() - at),
                     [&frames](std::string_view p, bool) {
                         benchmark::DoNotOptimize(p.data());
                         ++frames;
                     });
    }
    // Bytes are the stream length times the iteration count.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stream.size()));
    // Frames are summed over all iterations, and kIsRate divides them by the run time.
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void BM_ShortFrames(benchmark::State& state)
{
    std::string stream;
    for (int i = 0; i < 2000; ++i)
        stream += frame("GSH" + std::to_string(100000 + i) +
                        ";W;;bert;12;;;30;10;5;3;2;1;0;0;0;*;0;0;;0");
    feedStream(state, stream);
}
BENCHMARK(BM_ShortFrames);

void BM_LongFrames(benchmark::State& state)
{
    std::string stream;
    for (int i = 0; i < 50; ++i)
        stream += frame("MAS" + std::string(6000, 'm'));
    feedStream(state, stream);
}
BENCHMARK(BM_LongFrames);

} // namespace

BENCHMARK_MAIN();
