// The parameter area of a camera that offers every function of the menu: building it (pages,
// rows, widgets and one layout), and one value change reaching a widget's text, beside the
// formatting of that text alone.
#include "model/uNSFunctions.h"
#include "model/uNSGroups.h"
#include "shell/uVAParameters.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

// Every menu function, enabled, switch rows as switches and the others analog.
void OfferWholeMenu(TNSFunctionList& functions)
{
    for (std::uint16_t id : FunctionIds()) {
        const std::uint8_t kind = MasterTable()[id]->Switch ? KindSwitch : KindAnalog;
        functions.GetOrCreate(id)->SetDescriptor(kind);
    }
}

void BM_BuildWholeParameterArea(benchmark::State& state)
{
    TNSFunctionList functions(1);
    OfferWholeMenu(functions);
    CopyTable(MasterTable(), ActiveTable());
    TVek3Parameters area;
    area.resize(438, 428);
    for (auto _ : state) {
        area.Clear();
        area.PopulateFromFunctionList(functions);
        area.LayoutPages();
    }
    state.counters["pages"] = double(area.Pages().size());
    area.Clear();
    ClearTable(ActiveTable());
}

void BM_ValueReachesWidgetText(benchmark::State& state)
{
    TNSFunctionList functions(1);
    OfferWholeMenu(functions);
    CopyTable(MasterTable(), ActiveTable());
    TVek3Parameters area;
    area.PopulateFromFunctionList(functions);
    TNSFunctionBase* gainRed = functions.Find(513);
    const TNSWidget* widget = area.FindWidget(513);
    std::int32_t raw = 0;
    for (auto _ : state) {
        raw = (raw + 1) & 0xFF;
        gainRed->SetValue(raw);
        benchmark::DoNotOptimize(widget->DisplayText().size());
    }
    area.Clear();
    ClearTable(ActiveTable());
}

// The reference: only the formatting of the value's text.
void BM_FormatValueAlone(benchmark::State& state)
{
    TNSFunctionList functions(1);
    OfferWholeMenu(functions);
    const TNSFunctionBase* gainRed = functions.Find(513);
    std::int32_t raw = 0;
    for (auto _ : state) {
        raw = (raw + 1) & 0xFF;
        benchmark::DoNotOptimize(QString::fromStdString(gainRed->FormatValue(raw)));
    }
}

} // namespace

BENCHMARK(BM_BuildWholeParameterArea)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValueReachesWidgetText);
BENCHMARK(BM_FormatValueAlone);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
