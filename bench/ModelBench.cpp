// Value messages through the model (no widgets): straight into the control link, and from the
// byte stream through the frame reassembly into the link.
#include "BenchSupport.h"

#include "model/uNSControl.h"
#include "transport/uCircleBuffer.h"

#include <benchmark/benchmark.h>

namespace {

// Measures the control link twice over the same setup: a platform of doubles, a device, an empty
// function list and a link on both. The first benchmark hands over one ready message per
// iteration, cycling through 360; the second passes a prepared byte stream through the ring.
void BM_HandleValue(benchmark::State& state)
{
    BenchPlatform platform;
    BenchDevice camera;
    TNSFunctionList functions(1);
    TNSControl link(&camera, &functions);
    const std::vector<TBuffer> messages = ValueMessages(360, 0);
    std::size_t i = 0;
    for (auto _ : state) {
        link.HandleMessage(ProtocolControl, messages[i]);
        i = i + 1 == messages.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void BM_HandleValueFromStream(benchmark::State& state)
{
    BenchPlatform platform;
    BenchDevice camera;
    TNSFunctionList functions(1);
    TNSControl link(&camera, &functions);
    TBuffer stream;
    // Four rounds make neighbouring values differ, also when the stream starts over: id 513
    // carries 3591, 3722, 3853, 3984, then 3591 again.
    for (int round = 0; round < 4; ++round)
        for (const TBuffer& message : ValueMessages(360, round))
            AppendBytes(stream, BuildFrame(ProtocolControl, message));
    const std::int64_t perPass = 4 * 360;
    TCircleBuffer ring(StreamRingSize);
    TStreamCounters counters;
    const TFrameHandler handler = [&link](std::uint16_t protocol, const TBuffer& payload) { link.HandleMessage(protocol, payload); };
    for (auto _ : state) {
        std::size_t offset = 0;
        while (offset < stream.size()) {
            // Offers no more than the ring has room for; the offset then moves by the count
            // ReassembleStream returns.
            const std::size_t count = std::min({ReceiveAreaSize - 1, ring.Free(), stream.size() - offset});
            offset += ReassembleStream(ring, stream.data() + offset, count, counters, handler);
        }
    }
    // One iteration is a whole stream, hence 1440 items each.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * perPass);
}

} // namespace

BENCHMARK(BM_HandleValue);
BENCHMARK(BM_HandleValueFromStream);

BENCHMARK_MAIN();
