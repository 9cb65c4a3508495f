// Resident memory of the model of 99 systems whose camera, base station and OCP each report
// about 360 functions, with the function lists as they are (paged), beside what dense tables of
// 65536 references per list alone would take.
#include "BenchSupport.h"

#include "model/uNSSystem.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <fstream>

namespace {

constexpr std::size_t FunctionsPerDevice = 360;
constexpr std::size_t Lists = 99 * 3 + 1; // every device and the panel

double ResidentMB()
{
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_ModelOf99Systems(benchmark::State& state)
{
    BenchPlatform platform;
    const std::vector<TBuffer> messages = ValueMessages(FunctionsPerDevice, 0);
    for (auto _ : state) {
        const double before = ResidentMB();
        {
            TAllSystems registry;
            for (int n = TAllSystems::FirstNumber; n <= TAllSystems::LastNumber; ++n) {
                TNSSystem* system = registry.SystemByNumber(n);
                for (std::size_t d = 0; d < system->DeviceCount(); ++d) {
                    TNSDevice* device = system->DeviceAt(d);
                    device->StartControl();
                    for (const TBuffer& message : messages)
                        device->Control()->HandleMessage(ProtocolControl, message);
                }
            }
            state.counters["model_MB"] = ResidentMB() - before;
            state.counters["functions"] = static_cast<double>(99 * 3 * FunctionsPerDevice);
        }
    }
}

void BM_DenseTablesAlone(benchmark::State& state)
{
    for (auto _ : state) {
        const double before = ResidentMB();
        std::vector<std::vector<void*>> tables(Lists, std::vector<void*>(65536, nullptr));
        benchmark::DoNotOptimize(tables.data());
        state.counters["tables_MB"] = ResidentMB() - before;
    }
}

} // namespace

BENCHMARK(BM_ModelOf99Systems)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DenseTablesAlone)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
