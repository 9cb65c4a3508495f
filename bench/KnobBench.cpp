// A knob turn, from the control surface's report to the camera's socket: the simulator runs one
// camera system on the real platform (loopback sockets, Qt's event loop); the control surface is a
// fake HID board whose read thread is the panel's own. Each turn is one step of Master Black on
// the focused row, alternately up and down; its latency runs from the moment the board hands the
// report to the read thread to the moment the function's write has been handed to the camera's
// socket. The knob then comes to rest, and the next turn waits for the camera's answer.
// Then the panel sits idle with the surface connected, and the CPU it uses meanwhile (read
// threads, keep-alive and all) is reported.
// --turns=N sets the number of turns (2000 by default).
#include "CamsimRunner.h"
#include "FakeHid.h"
#include "LiveSupport.h"

#include "common/uPaths.h"
#include "hardware/uUSB.h"
#include "hardware/uUSBWidgets.h"
#include "model/uFunctionIds.h"
#include "model/uNSName.h"
#include "model/uNSSystem.h"
#include "platform/Platform.h"
#include "widgets/uFunctionGroups.h"
#include "widgets/uNSWidgets.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

constexpr int StartLimitMs = 30000;
constexpr int TurnLimitMs = 2000;
constexpr int IdleSeconds = 10;

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Measurement {
    std::vector<double> LatenciesMs;
    int Lost = 0;
};

// Turns Master Black of the row up and down, one step at a time.
Measurement TurnKnob(TNSFunctionEx2& function, FakeHidBoard& board, TUSB& usb, int turns)
{
    Measurement result;
    Clock::time_point reported;
    bool sent = false;
    function.OnSent = [&](TNSFunctionBase*, std::int32_t) {
        if (!sent)
            result.LatenciesMs.push_back(MsSince(reported));
        sent = true;
    };
    for (int turn = 0; turn < turns; ++turn) {
        const std::int32_t before = function.Value();
        const std::uint8_t step = turn % 2 == 0 ? 1 : 255;
        sent = false;
        reported = Clock::now();
        board.QueueInput(panel::KnobReportOf({step, 0, 0, 0, 0, 0}));
        if (!WaitUntil([&] { return sent; }, TurnLimitMs, 1)) {
            ++result.Lost;
            continue;
        }
        board.QueueInput(panel::KnobReportOf({}));
        WaitUntil([&] { return function.Value() != before && usb.PanelDevice()->Inputs()[0]->Value() == 0; }, TurnLimitMs, 1);
    }
    function.OnSent = nullptr;
    return result;
}

int Run(int turns)
{
    Camsim sim;
    std::string error;
    if (!sim.Start({"--systems", "1"}, error)) {
        std::fprintf(stderr, "bench_knob: %s\n", error.c_str());
        return 1;
    }
    NameClientSettings().BroadcastAddress = sim.NameHost();
    NameClientSettings().Port = sim.NamePort();
    platform::FixedAdapterSource noAdapters{{}};
    platform::ManualDeviceWatcher watcher;
    platform::RecordingEzUsb bareControllers;
    FakeHidController controller;
    const std::shared_ptr<FakeHidBoard> board = FakeHidBoard::Panel();
    controller.Plug(board);
    platform::ScopedPlatform scope{{.adapters = &noAdapters, .devices = &watcher, .ezUsb = &bareControllers, .hid = &controller}};

    TAllSystems registry;
    TNSSystem& system = *registry.SystemByNumber(1);
    registry.Selection().Add(&system);
    system.Activate();
    TNSFunctionBase* masterBlack = nullptr;
    const bool started = WaitUntil(
        [&] {
            masterBlack = system.FindFunction(MasterBlackId, DeviceCamera);
            return masterBlack && !masterBlack->Links().empty();
        },
        StartLimitMs);
    auto* recorded = dynamic_cast<TNSFunctionEx2*>(masterBlack);
    if (!started || !recorded) {
        std::fprintf(stderr, "bench_knob: camera 1 did not offer Master Black within %d ms\n", StartLimitMs);
        return 1;
    }

    TUSB usb;
    TUSBWidgets knobs(&usb);
    TGroup row;
    auto* widget = new TNSAnalogWidget(&row);
    widget->FKnobCapable = true;
    widget->FKnobPosition = 0;
    widget->SetFunctions({masterBlack});
    row.AppendWidget(widget);
    knobs.SetFocusGroup(&row);

    const Measurement m = TurnKnob(*recorded, *board, usb, turns);
    std::printf("knob: %zu turns measured, %d without a write; report to the write on the camera's socket: max %.3f ms\n",
                m.LatenciesMs.size(), m.Lost,
                m.LatenciesMs.empty() ? 0.0 : *std::max_element(m.LatenciesMs.begin(), m.LatenciesMs.end()));

    const double cpuStart = CpuSeconds();
    const Clock::time_point idleStart = Clock::now();
    RunFor(IdleSeconds * 1000);
    const double share = 100.0 * (CpuSeconds() - cpuStart) / (MsSince(idleStart) / 1000.0);
    std::printf("idle: the panel with the surface connected and one camera used %.2f %% of one core over %d s "
                "(read thread, temperature poll and keep-alive together; target for the read threads < 1 %%)\n",
                share, IdleSeconds);
    std::printf("knob: p50 %.3f ms, p99 %.3f ms\n", Quantile(m.LatenciesMs, 0.5), Quantile(m.LatenciesMs, 0.99));
    return m.Lost == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int turns = TakeIntOption(argc, argv, "turns", 2000);
    QApplication app(argc, argv);
    QTemporaryDir folder;
    Paths().SettingsFolder = folder.path().toStdString();
    Paths().ProgramFolder = folder.path().toStdString();
    return Run(turns);
}
