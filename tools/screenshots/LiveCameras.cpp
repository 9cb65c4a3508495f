/*
 * Keeps one simulator process and one registry of camera systems in a single state object that the
 * methods share. Start builds them in turn and waits for the systems, Registry and SelectOnly work
 * on the result and so need a Start before them, and Stop drops both. Waiting runs nested event
 * loops, so other events of the program are handled meanwhile.
 */
#include "LiveCameras.h"

#include "CamsimRunner.h"

#include "model/uNSFunctions.h"
#include "model/uNSName.h"
#include "model/uNSSystem.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <memory>

namespace {

// Members are destroyed in reverse order, so the registry goes first, while the simulator object
// still exists.
struct TLiveState {
    Camsim Sim;
    std::unique_ptr<TAllSystems> Registry;
};
std::unique_ptr<TLiveState> State;

// Runs the event loop (real sockets, real timers) until the condition holds or 15 s have passed.
bool WaitUntil(const std::function<bool()>& condition)
{
    // The condition is tested before the deadline, so one that already holds returns at once.
    const QDeadlineTimer deadline(15000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Handles what arrives for 10 ms, sleeping in between, rather than spinning.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool AllDevicesComplete(TNSSystem* system)
{
    for (std::size_t i = 0; i < system->DeviceCount(); ++i) {
        TNSDevice* device = system->DeviceAt(i);
        const TNSFunctionBase* status = device->Functions().Find(StatusFunctionId(device->DeviceType()));
        if (!status || status->Value() != 1)
            return false;
    }
    // A system without devices passes the loop untouched but counts as incomplete.
    return system->DeviceCount() > 0;
}

} // namespace

bool TLiveCameras::Start(int count, std::string& error)
{
    State = std::make_unique<TLiveState>();
    const QStringList arguments{"--systems", QStringLiteral("1-%1").arg(count), "--alarm", QString::number(count)};
    if (!State->Sim.Start(arguments, error))
        return false;
    // Host and port are known once the simulator has started, and are stored before the registry
    // is made so that it can find them.
    NameClientSettings().BroadcastAddress = State->Sim.NameHost();
    NameClientSettings().Port = State->Sim.NamePort();
    State->Registry = std::make_unique<TAllSystems>();
    const bool online = WaitUntil([count] {
        for (int number = 1; number <= count; ++number)
            if (!State->Registry->SystemByNumber(number)->Online())
                return false;
        return true;
    });
    if (!online)
        error = "the simulated systems did not come on line";
    return online;
}

void TLiveCameras::Stop() { State.reset(); }

TAllSystems& TLiveCameras::Registry() { return *State->Registry; }

void TLiveCameras::SelectOnly(const std::vector<int>& numbers)
{
    TAllSystems& registry = Registry();
    TSelectedSystems& selection = registry.Selection();
    // Removing the first entry moves the rest up, so index 0 is taken until none are left.
    while (selection.Count() > 0)
        selection.Remove(selection.At(0));
    // Goes through all numbers, which also catches systems that are active without being selected.
    for (int number = TAllSystems::FirstNumber; number <= TAllSystems::LastNumber; ++number)
        registry.SystemByNumber(number)->Deactivate();
    for (int number : numbers) {
        selection.Add(registry.SystemByNumber(number));
        registry.SystemByNumber(number)->Activate();
    }
    // The current system is kept as an index into the selection, with -1 for none, so it is worked
    // out after the selection is filled.
    registry.FCurrent = numbers.empty() ? -1 : selection.IndexOf(registry.SystemByNumber(numbers.front()));
    if (TNSSystem* current = registry.CurrentSystem())
        WaitUntil([current] { return AllDevicesComplete(current); });
}

TLiveCameras& LiveCameras()
{
    static TLiveCameras cameras;
    return cameras;
}
