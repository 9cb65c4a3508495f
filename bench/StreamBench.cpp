// Stream reassembly throughput, beside a plain copy of the same arrivals as the floor it can reach.
#include "transport/uCircleBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

namespace {

// A TCP link hands over at most this much per read (the receive area less one byte).
constexpr std::size_t ArrivalSize = ReceiveAreaSize - 1;
// About one MiB of stream per iteration, in whole frames so the ring is empty between iterations.
constexpr std::size_t StreamBytes = 1 << 20;

TBuffer MakeStream(std::size_t payloadSize)
{
    TBuffer payload(payloadSize);
    for (std::size_t i = 0; i < payloadSize; ++i)
        payload[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const TBuffer frame = BuildFrame(ProtocolControl, payload);
    TBuffer stream;
    stream.reserve(StreamBytes + frame.size());
    while (stream.size() + frame.size() <= StreamBytes)
        AppendBytes(stream, frame);
    return stream;
}

void BM_Reassemble(benchmark::State& state, std::size_t payloadSize)
{
    const TBuffer stream = MakeStream(payloadSize);
    const std::int64_t framesPerPass = static_cast<std::int64_t>(stream.size() / (FrameHeaderSize + payloadSize));
    TCircleBuffer ring(StreamRingSize);
    TStreamCounters counters;
    std::int64_t frames = 0;
    const TFrameHandler handler = [&frames](std::uint16_t, const TBuffer& payload) {
        benchmark::DoNotOptimize(payload.data());
        ++frames;
    };
    for (auto _ : state) {
        std::size_t offset = 0;
        while (offset < stream.size()) {
            const std::size_t count = std::min({ArrivalSize, ring.Free(), stream.size() - offset});
            offset += ReassembleStream(ring, stream.data() + offset, count, counters, handler);
        }
    }
    if (frames != framesPerPass * static_cast<std::int64_t>(state.iterations()) || ring.Fill() != 0)
        state.SkipWithError("frames lost or left in the ring");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

void BM_Memcpy(benchmark::State& state, std::size_t payloadSize)
{
    const TBuffer stream = MakeStream(payloadSize);
    TBuffer area(ArrivalSize);
    for (auto _ : state) {
        for (std::size_t offset = 0; offset < stream.size(); offset += ArrivalSize) {
            std::memcpy(area.data(), stream.data() + offset, std::min(ArrivalSize, stream.size() - offset));
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}

} // namespace

// Small frames: the cost per frame dominates.
BENCHMARK_CAPTURE(BM_Reassemble, value_frames, 7);
BENCHMARK_CAPTURE(BM_Memcpy, value_frames, 7);
// 1 KiB frames: the cost per byte dominates.
BENCHMARK_CAPTURE(BM_Reassemble, kib_frames, 1020);
BENCHMARK_CAPTURE(BM_Memcpy, kib_frames, 1020);

BENCHMARK_MAIN();
