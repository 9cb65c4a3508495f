// The extended status grid of the settings overview over many camera systems, on the program's own
// platform (real loopback sockets, Qt timers, offscreen widgets) against the simulator, which
// changes 1000 analog values a second over all its devices from the start.
//
// Build: the grid at the overview's size (521 x 389) rebuilt for every selected system, with the
// overview's default selection (the Gain and Black groups, as without a ".sof" file) and with the
// diagnose view: the rebuild itself (columns, rows, cells, widths, the editing row), then the
// pending events, which paint it. Median and slowest of --builds=N runs (20), against 200 ms.
//
// Drift: the grid is made large enough to show every cell, so that every value message of a
// function it shows is measured: from the moment the panel handles the message (the function's
// value notification, raised before the grid's items are told) to the start of the grid's next
// paint that covers the cell. The way from camsim's socket to the panel's handler is not in it.
// --drift-seconds=N sets the run's length (20 s, 0 skips it); --systems=N the systems 1 to N (99).
// A plain program: scripts/bench hands its --benchmark_* options to every bench_* program, and
// this one ignores them.
#include "CamsimRunner.h"
#include "LiveSupport.h"

#include "model/uNSGroups.h"
#include "model/uNSName.h"
#include "model/uNSSystem.h"
#include "status/uSystemStatusEx.h"
#include "widgets/uNSWidgetFactory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int DriftRate = 1000;
constexpr int StartLimitMs = 180000;
constexpr int SettleMs = 500;
constexpr int OverviewWidth = 521;
constexpr int OverviewHeight = 389;
constexpr double BuildTargetMs = 200;

void MeasureBuilds(const char* view, TSystemStatusEx& grid, int builds)
{
    std::vector<double> rebuildMs, paintedMs;
    for (int i = 0; i < builds; ++i) {
        const Clock::time_point start = Clock::now();
        grid.Rebuild();
        rebuildMs.push_back(MsSince(start));
        QApplication::processEvents();
        paintedMs.push_back(MsSince(start));
    }
    std::printf("build (%s): %d systems, %d columns, %d shown: rebuild median %.1f ms, max %.1f ms; with the paint median %.1f ms, "
                "max %.1f ms (target < %.0f ms)\n",
                view, grid.RowCount(), grid.ColumnCount(), grid.ShownColumnCount(), Quantile(rebuildMs, 0.5), Quantile(rebuildMs, 1.0),
                Quantile(paintedMs, 0.5), Quantile(paintedMs, 1.0), BuildTargetMs);
}

// Watches the value notifications of the functions the grid shows and the grid's paints, and
// collects the latencies between the two.
class CellPaintWatch : public QObject {
public:
    explicit CellPaintWatch(TSystemStatusEx& grid) : FGrid(grid)
    {
        FClock.start();
        for (int column = 0; column < grid.ColumnCount(); ++column)
            for (int row = 0; row < grid.RowCount(); ++row)
                for (const auto& item : grid.Cell(column, row)->FItems)
                    for (TNSFunctionBase* function : item ? item->FDisplayFunctions : TArrayOfFunctions{})
                        FCells[function].push_back({column, row});
        for (const auto& [function, cells] : FCells)
            function->OnValue = [this](TNSFunctionBase* sender) { Handled(sender); };
        grid.installEventFilter(this);
    }
    ~CellPaintWatch() override
    {
        FGrid.removeEventFilter(this);
        for (const auto& [function, cells] : FCells)
            function->OnValue = nullptr;
    }
    CellPaintWatch(const CellPaintWatch&) = delete;
    CellPaintWatch& operator=(const CellPaintWatch&) = delete;

    std::size_t Messages = 0; // value notifications of functions in shown cells
    std::size_t Paints = 0;
    std::vector<double> LatenciesMs;
    std::size_t Unpainted() const { return FPending.size(); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        ++Paints;
        const QRegion painted = static_cast<QPaintEvent*>(event)->region();
        const std::int64_t now = FClock.nsecsElapsed();
        std::erase_if(FPending, [&](const TPending& pending) {
            if (!painted.intersects(pending.Cell))
                return false;
            LatenciesMs.push_back(double(now - pending.HandledNs) / 1e6);
            return true;
        });
        return false;
    }

private:
    struct TPending {
        QRect Cell;
        std::int64_t HandledNs;
    };
    TSystemStatusEx& FGrid;
    QElapsedTimer FClock;
    std::map<TNSFunctionBase*, std::vector<std::pair<int, int>>> FCells; // the cells that show the function
    std::vector<TPending> FPending;

    void Handled(TNSFunctionBase* function)
    {
        for (const auto& [column, row] : FCells[function]) {
            const QRect cell = FGrid.CellRect(column, row);
            if (cell.isEmpty())
                continue;
            ++Messages;
            FPending.push_back({cell, FClock.nsecsElapsed()});
        }
    }
};

void MeasureDrift(QWidget& page, TSystemStatusEx& grid, int seconds)
{
    int width = TSystemStatusEx::DefaultHeaderWidth;
    for (int column = 0; column < grid.ColumnCount(); ++column)
        width += grid.ColumnShown(column) ? grid.Column(column)->FWidth : 0;
    page.resize(width, (grid.RowCount() + 1) * grid.RowHeight());
    grid.setGeometry(page.rect());
    RunFor(SettleMs);
    CellPaintWatch watch(grid);
    const std::clock_t cpuStart = std::clock();
    const Clock::time_point start = Clock::now();
    RunFor(seconds * 1000);
    const double elapsedS = MsSince(start) / 1000.0;
    const double cpuS = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const std::vector<double>& l = watch.LatenciesMs;
    std::printf("drift: %.1f s, camsim drifting %d values/s over %d systems; %zu value messages of shown cells (%.0f/s), %zu grid "
                "paints, panel CPU %.0f %% of one core\n",
                elapsedS, DriftRate, grid.RowCount(), watch.Messages, double(watch.Messages) / elapsedS, watch.Paints,
                100.0 * cpuS / elapsedS);
    std::printf("drift: value message handled -> cell painted: median %.2f ms, p99 %.2f ms, max %.2f ms over %zu (%zu not painted "
                "by the end) (target p99 < 16 ms)\n",
                Quantile(l, 0.5), Quantile(l, 0.99), Quantile(l, 1.0), l.size(), watch.Unpainted());
}

bool Run(int systems, int builds, int driftSeconds)
{
    Camsim sim;
    std::string error;
    if (!sim.Start({"--systems", QStringLiteral("1-%1").arg(systems), "--drift", QString::number(DriftRate)}, error)) {
        std::fprintf(stderr, "bench_statusgrid: %s\n", error.c_str());
        return false;
    }
    NameClientSettings().BroadcastAddress = sim.NameHost();
    NameClientSettings().Port = sim.NamePort();
    TAllSystems registry;
    for (int number = 1; number <= systems; ++number) {
        registry.Selection().Add(registry.SystemByNumber(number));
        registry.SystemByNumber(number)->Activate();
    }
    const auto allComplete = [&] {
        for (int number = 1; number <= systems; ++number)
            if (!SystemComplete(*registry.SystemByNumber(number)))
                return false;
        return true;
    };
    if (!WaitUntil(allComplete, StartLimitMs, 200)) {
        std::fprintf(stderr, "bench_statusgrid: the systems did not complete within %d ms\n", StartLimitMs);
        return false;
    }

    QWidget page;
    page.resize(OverviewWidth, OverviewHeight);
    auto* grid = new TSystemStatusEx(&page);
    grid->setGeometry(page.rect());
    page.show();
    FillFromMaster(OverviewSelection(), TGroupSet(GroupRange(0, 0) | GroupRange(2, 2)));
    CopyTable(DiagnoseTable(), ActiveTable());
    grid->SetDiagnoseView(true);
    MeasureBuilds("diagnose view", *grid, builds);
    CopyTable(OverviewSelection(), ActiveTable());
    grid->SetDiagnoseView(false);
    MeasureBuilds("default selection", *grid, builds);
    if (driftSeconds > 0)
        MeasureDrift(page, *grid, driftSeconds);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int driftSeconds = TakeIntOption(argc, argv, "drift-seconds", 20);
    const int systems = TakeIntOption(argc, argv, "systems", TAllSystems::LastNumber);
    const int builds = TakeIntOption(argc, argv, "builds", 20);
    QApplication app(argc, argv);
    WidgetFactoryHooks().PanelFunction = [](std::uint16_t) -> TNSFunctionBase* { return nullptr; };
    WidgetFactoryHooks().MenuEntry = ActiveMenuDefinition;
    const bool done = Run(std::clamp(systems, 1, int(TAllSystems::LastNumber)), std::max(builds, 1), driftSeconds);
    WidgetFactoryHooks() = {};
    return done ? 0 : 1;
}
