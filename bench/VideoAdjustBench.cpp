// The video adjust page under the two loads the operator notices.
//
// BM_SwitchCamera: two selected camera systems whose camera heads offer every function of the
// menu, filled in-process with the kinds, sizes, value lists and texts the simulator gives them.
// Each iteration makes the other system current and runs the page's refresh, then what the
// operator still waits for before the page stands: the layout the parameter area would run on its
// timer, when a page change asked for one, and the pending events (the repaint of the window).
// Wall time per switch; the counters split it into rebuild, layout and events. Argument 0 shows the
// default selection of the page, 1 the whole menu.
//
// Drift (after the benchmarks): the simulator runs one system whose devices change 1000 analog
// values a second, on the real platform (loopback sockets, Qt timers). For every value message
// that changes the text of a widget the operator can see, the latency runs from the moment the
// panel handles the message (the function's value notification, raised before its widgets are
// told) to the start of that widget's next paint; the way from camsim's socket to the panel's
// handler (loopback, the socket notifier) is not in it. A change that leaves the text alone asks for no
// repaint and is not counted; neither is a widget scrolled out of sight, which Qt does not paint.
// To see more than the first page, the parameter area is scrolled from page to page during the run;
// changes in the first moments after a scroll are left out, so the figure is that of a page at rest.
// --drift-seconds=N sets the run's length (20 s by default, 0 skips it); --api-clients=N lets N
// WebSocket clients follow every change through the remote API during it (none by default), to see
// whether streaming slows the page; --benchmark_* options go to the benchmarks.
#include "ApiFollowers.h"
#include "CamsimRunner.h"
#include "LiveSupport.h"
#include "SimFunctions.h"

#include "automation/uRemoteApi.h"
#include "common/uPaths.h"
#include "model/uNSGroups.h"
#include "model/uNSName.h"
#include "model/uNSSystem.h"
#include "platform/MemorySockets.h"
#include "platform/Platform.h"
#include "platform/VirtualScheduler.h"
#include "shell/FMain.h"
#include "shell/uProgramHooks.h"
#include "shell/uVAParameters.h"
#include "widgets/uFunctionGroups.h"
#include "widgets/uNSWidgets.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

TVek3Parameters* ParameterArea(TF_VideoAdjust& page) { return page.findChild<TVek3Parameters*>("Vek3Parameters1"); }

// ------------------------------------------------------------------------------ camera switch

// Stores a simulated function in the device's list as the control link would: descriptor and
// value bytes from the value message, the labels of modes and switches, the unit of measured values.
void Offer(TNSDevice& device, const SimFunction& simulated)
{
    TNSFunctionBase* f = device.Functions().GetOrCreate(simulated.id);
    f->FDeviceType = device.DeviceType();
    f->SetDescriptor(simulated.descriptor);
    f->FData = simulated.ValueBytes();
    const std::size_t used = std::min<std::size_t>(f->FData.size(), 4);
    f->SetValue(used ? static_cast<std::int32_t>(BytesToInt(f->FData.data() + (f->FData.size() - used), used)) : 0);
    if (!simulated.labels.empty()) {
        std::vector<std::int32_t> values(simulated.labels.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = static_cast<std::int32_t>(i);
        f->AddItems(values, simulated.labels);
        f->FInfoRequested = f->FInfoComplete = true;
    }
    if (simulated.Kind() == SimKindMeasured) {
        f->FDecimals = simulated.unit.decimals;
        f->FUnitCode = simulated.unit.code;
        f->FUnit = simulated.unit.text;
    }
}

// Two selected systems whose camera heads offer the whole menu, and the page showing them. The
// model's sockets are in memory: nothing is started, and no name request leaves the machine.
struct SwitchFixture {
    platform::VirtualScheduler Idle;
    platform::MemoryNetwork Network{Idle};
    platform::ScopedPlatform Scope{{.sockets = &Network}};
    TAllSystems Registry;
    TF_VideoAdjust Page;

    explicit SwitchFixture(bool wholeMenu)
    {
        for (int number : {1, 2}) {
            TNSSystem* system = Registry.SystemByNumber(number);
            for (const SimFunction& f : BuildFunctions(number, SimCameraHead, {.full = true}))
                Offer(*system->Camera(), f);
            Registry.Selection().Add(system);
        }
        Page.show();
        if (wholeMenu) {
            CopyTable(MasterTable(), VideoAdjustSelection());
            Page.SetMode(0);
        }
        QApplication::processEvents();
    }
};

// Counts the paint events of every widget while it lives: proof that the events a switch leaves
// behind include the repaint of the page.
class PaintCount : public QObject {
public:
    PaintCount() { qApp->installEventFilter(this); }
    ~PaintCount() override { qApp->removeEventFilter(this); }
    PaintCount(const PaintCount&) = delete;
    PaintCount& operator=(const PaintCount&) = delete;
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        Paints += event->type() == QEvent::Paint;
        return false;
    }
};

void BM_SwitchCamera(benchmark::State& state)
{
    SwitchFixture fixture(state.range(0) != 0);
    TVek3Parameters* area = ParameterArea(fixture.Page);
    double rebuildMs = 0, layoutMs = 0, eventsMs = 0;
    int layouts = 0;
    const PaintCount painted;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        fixture.Registry.FCurrent = 1 - fixture.Registry.FCurrent;
        fixture.Page.RefreshPage(nullptr);
        const Clock::time_point rebuilt = Clock::now();
        // The timer would lay out 50 ms later; what counts is the work, not the wait.
        if (area->LayoutPending()) {
            area->LayoutPages();
            ++layouts;
        }
        const Clock::time_point laidOut = Clock::now();
        QApplication::processEvents();
        const Clock::time_point end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        rebuildMs += std::chrono::duration<double, std::milli>(rebuilt - start).count();
        layoutMs += std::chrono::duration<double, std::milli>(laidOut - rebuilt).count();
        eventsMs += std::chrono::duration<double, std::milli>(end - laidOut).count();
    }
    const auto perSwitch = [&state](double value) { return benchmark::Counter(value, benchmark::Counter::kAvgIterations); };
    state.counters["rebuild_ms"] = perSwitch(rebuildMs);
    state.counters["timer_layout_ms"] = perSwitch(layoutMs);
    state.counters["events_ms"] = perSwitch(eventsMs);
    state.counters["timer_layouts"] = perSwitch(layouts);
    state.counters["paints"] = perSwitch(painted.Paints);
    state.counters["widgets"] = double(area->findChildren<TNSWidget*>().size());
    state.counters["pages"] = double(area->Pages().size());
}

BENCHMARK(BM_SwitchCamera)->ArgName("whole_menu")->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------------------------------- drift

constexpr int DriftRate = 1000;
constexpr int StartLimitMs = 30000;
constexpr int SettleMs = 500;          // after the page is built, before measuring
constexpr int ScrollRestMs = 100;      // changes this soon after a scroll are not measured
constexpr int MinimumPageDwellMs = 500;

bool SeenByOperator(const QWidget* widget) { return widget->isVisible() && !widget->visibleRegion().isEmpty(); }

// Watches the value notifications of one system's functions and the paints of the widgets they
// change, and collects the latencies between the two.
class DriftWatch : public QObject {
public:
    explicit DriftWatch(TNSSystem& system) : FSystem(system)
    {
        FClock.start();
        ForEachFunction([this](TNSFunctionBase* f) {
            f->OnValue = [this](TNSFunctionBase* sender) { BeforeWidgets(sender); };
            f->OnChange = [this](TNSFunctionBase* sender) { AfterWidgets(sender); };
        });
        qApp->installEventFilter(this);
    }

    ~DriftWatch() override
    {
        qApp->removeEventFilter(this);
        ForEachFunction([](TNSFunctionBase* f) {
            f->OnValue = nullptr;
            f->OnChange = nullptr;
        });
    }

    DriftWatch(const DriftWatch&) = delete;
    DriftWatch& operator=(const DriftWatch&) = delete;

    // Changes until then are not measured (the page was just scrolled).
    void RestUntil(std::int64_t ns) { FRestUntil = ns; }
    std::int64_t Now() const { return FClock.nsecsElapsed(); }

    std::size_t Messages = 0;         // value notifications of the system's functions
    std::size_t TextChanges = 0;      // of those, changes of a widget's text
    std::size_t HiddenChanges = 0;    // text changes of widgets out of sight
    std::vector<double> LatenciesMs;  // from the notification to the paint
    std::size_t Unpainted() const
    {
        std::size_t count = 0;
        for (const auto& [widget, times] : FPending)
            count += times.size();
        return count;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const auto pending = FPending.find(watched);
            if (pending != FPending.end()) {
                const std::int64_t now = Now();
                for (std::int64_t handled : pending->second)
                    LatenciesMs.push_back(double(now - handled) / 1e6);
                FPending.erase(pending);
            }
        }
        return false;
    }

private:
    TNSSystem& FSystem;
    QElapsedTimer FClock;
    std::int64_t FRestUntil = 0;
    std::int64_t FHandled = 0;
    TNSFunctionBase* FNotifying = nullptr;
    std::vector<std::pair<TNSWidget*, QString>> FTextsBefore;
    std::map<QObject*, std::vector<std::int64_t>> FPending; // widget: the notifications it has not shown yet

    void ForEachFunction(const std::function<void(TNSFunctionBase*)>& act)
    {
        for (std::size_t d = 0; d < FSystem.DeviceCount(); ++d)
            FSystem.DeviceAt(d)->Functions().ForEach(act);
    }

    void BeforeWidgets(TNSFunctionBase* f)
    {
        ++Messages;
        FHandled = Now();
        FNotifying = f;
        FTextsBefore.clear();
        for (TNSWidgetBase* bound : f->Widgets())
            if (auto* widget = dynamic_cast<TNSWidget*>(bound))
                FTextsBefore.emplace_back(widget, widget->DisplayText());
    }

    // Raised right after the function has told its widgets (and by other changes, which have no
    // notification under way).
    void AfterWidgets(TNSFunctionBase* f)
    {
        if (f != FNotifying)
            return;
        FNotifying = nullptr;
        for (const auto& [widget, before] : FTextsBefore) {
            if (widget->DisplayText() == before)
                continue;
            ++TextChanges;
            if (!SeenByOperator(widget))
                ++HiddenChanges;
            else if (FHandled >= FRestUntil)
                FPending[widget].push_back(FHandled);
        }
    }
};

// The API on the registry with its clients connected; false, said why, when they did not get there.
bool StartFollowers(TRemoteApi& api, ApiFollowers& followers, int count)
{
    QString error;
    if (!api.Start(error)) {
        std::fprintf(stderr, "bench_videoadjust: %s\n", error.toUtf8().constData());
        return false;
    }
    followers.Open(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/events").arg(api.Port())), count);
    if (WaitUntil([&] { return followers.Connected == count && int(api.EventClientCount()) == count; }, StartLimitMs))
        return true;
    std::fprintf(stderr, "bench_videoadjust: only %d of %d API clients connected\n", followers.Connected.load(), count);
    return false;
}

bool RunDrift(int seconds, int apiClients)
{
    Camsim sim;
    std::string error;
    if (!sim.Start({"--systems", "1", "--drift", QString::number(DriftRate)}, error)) {
        std::fprintf(stderr, "bench_videoadjust: %s\n", error.c_str());
        return false;
    }
    NameClientSettings().BroadcastAddress = sim.NameHost();
    NameClientSettings().Port = sim.NamePort();
    TAllSystems registry;
    TNSSystem& system = *registry.SystemByNumber(1);
    registry.Selection().Add(&system);
    system.Activate();
    registry.FCurrent = 0;
    TF_VideoAdjust page;
    page.show();
    TVek3Parameters* area = ParameterArea(page);
    if (!WaitUntil([&] { return SystemComplete(system) && !area->LayoutPending(); }, StartLimitMs)) {
        std::fprintf(stderr, "bench_videoadjust: system 1 did not complete within %d ms\n", StartLimitMs);
        return false;
    }
    TRemoteApiSettings apiSettings;
    apiSettings.ListenAddress = "127.0.0.1";
    TRemoteApi api(registry, apiSettings);
    ApiFollowers followers;
    if (apiClients > 0 && !StartFollowers(api, followers, apiClients))
        return false;
    RunFor(SettleMs);

    std::vector<TPage*> pages;
    for (TPage* p : area->Pages())
        if (!p->isHidden())
            pages.push_back(p);
    const int dwellMs = std::max(MinimumPageDwellMs, seconds * 1000 / std::max<int>(1, int(pages.size())));
    DriftWatch watch(system);
    const std::clock_t cpuStart = std::clock();
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; MsSince(start) < seconds * 1000.0; ++i) {
        if (!pages.empty())
            area->ScrollToPage(pages[i % pages.size()]->PageIndex() + 1);
        watch.RestUntil(watch.Now() + std::int64_t(ScrollRestMs) * 1000000);
        RunFor(std::min<int>(dwellMs, int(seconds * 1000.0 - MsSince(start)) + 1));
    }
    const double elapsedS = MsSince(start) / 1000.0;
    const double cpuS = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;

    const std::vector<double>& l = watch.LatenciesMs;
    std::printf("drift: %.1f s, camsim drifting %d values/s; the panel handled %.0f value messages/s (CPU %.0f %% of one core), "
                "%zu pages visited\n",
                elapsedS, DriftRate, double(watch.Messages) / elapsedS, 100.0 * cpuS / elapsedS, pages.size());
    if (apiClients > 0)
        std::printf("drift: %d API clients followed every change, %lld messages received\n", apiClients, followers.Messages.load());
    std::printf("drift: %zu widget text changes, %zu of them out of sight; %zu measured, %zu not painted by the end\n",
                watch.TextChanges, watch.HiddenChanges, l.size(), watch.Unpainted());
    std::printf("drift: value message handled -> widget painted: median %.2f ms, p99 %.2f ms, max %.2f ms (target p99 < 16 ms)\n",
                Quantile(l, 0.5), Quantile(l, 0.99), l.empty() ? 0.0 : *std::max_element(l.begin(), l.end()));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int driftSeconds = TakeIntOption(argc, argv, "drift-seconds", -1);
    const int apiClients = TakeIntOption(argc, argv, "api-clients", 0);
    QApplication app(argc, argv);
    // Settings and selection files of our own: the page reads and writes nothing of the user's.
    QTemporaryDir folder;
    Paths().SettingsFolder = folder.path().toStdString();
    Paths().ProgramFolder = folder.path().toStdString();
    ConnectModelToPages();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const bool drifted = driftSeconds == 0 || RunDrift(driftSeconds < 0 ? 20 : driftSeconds, apiClients);
    DisconnectModelFromPages();
    return drifted ? 0 : 1;
}
