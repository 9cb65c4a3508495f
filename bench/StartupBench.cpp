// Start-up of many camera systems, on the program's own platform (real loopback sockets, Qt
// timers) against the simulator, whose devices answer name requests in a datagram each: how long
// until every device has reported its function list, beside the floor that the staggered start-up
// imposes by starting at most 18 devices at a time. Two cases: all systems answering at once and
// selected together, and systems coming on line one after another, each joining the selection and
// the whole selection activated again (as the continuous search of the camera selection does).
// Then the panel's processor use while every link is up and idle (keep-alive only).
// A plain program: scripts/bench hands its --benchmark_* options to every bench_* program, and
// this one ignores them.
#include "CamsimRunner.h"

#include "model/uNSName.h"
#include "model/uNSSystem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int PollIntervalMs = 10;
// The labels are checked over every function of every device: less often.
constexpr int LabelPollIntervalMs = 50;
constexpr int TimeLimitMs = 180000;
// The connection status functions, in the order of a system's devices: camera, base station, OCP.
constexpr std::array<std::uint16_t, 3> StatusIds{CameraCommId, BaseStationCommId, OcpCommId};

struct Options {
    int First = TAllSystems::FirstNumber;
    int Last = TAllSystems::LastNumber;
    int OnlineEveryMs = 0; // 0: all at once
};

constexpr int OneByOneIntervalMs = 100;
constexpr int IdleMeasureMs = 10000;
// The last value-list requests end a few seconds after the lists are complete.
constexpr int IdleSettleMs = 5000;

bool ParseRange(const std::string& text, Options& options)
{
    int first = 0, last = 0;
    char dash = 0;
    const int fields = std::sscanf(text.c_str(), "%d%c%d", &first, &dash, &last);
    if (fields == 1)
        last = first;
    else if (fields != 3 || dash != '-')
        return false;
    options.First = first;
    options.Last = last;
    return first >= TAllSystems::FirstNumber && last <= TAllSystems::LastNumber && first <= last;
}

// --systems FIRST-LAST (or N) picks the systems; --benchmark_* options are ignored.
bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--benchmark_", 0) == 0)
            continue;
        if (argument.rfind("--systems=", 0) == 0 && ParseRange(argument.substr(10), options))
            continue;
        if (argument == "--systems" && i + 1 < argc && ParseRange(argv[++i], options))
            continue;
        std::fprintf(stderr, "usage: bench_startup [--systems FIRST-LAST (within 1-99)]\n");
        return false;
    }
    return true;
}

// Processor time and page faults of the process (RUSAGE_SELF) or of its ended children (RUSAGE_CHILDREN).
struct Usage {
    double UserMs = 0;
    double SystemMs = 0;
    long PageFaults = 0;

    static Usage Of(int who)
    {
        rusage usage{};
        getrusage(who, &usage);
        const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
        return {ms(usage.ru_utime), ms(usage.ru_stime), usage.ru_minflt + usage.ru_majflt};
    }
    double CpuMs() const { return UserMs + SystemMs; }
    Usage operator-(const Usage& before) const
    {
        return {UserMs - before.UserMs, SystemMs - before.SystemMs, PageFaults - before.PageFaults};
    }
};

double Percentile(const std::vector<std::int64_t>& sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    const auto at = static_cast<std::size_t>(std::lround(fraction * static_cast<double>(sorted.size() - 1)));
    return static_cast<double>(sorted[at]);
}

// Moments of one device, in ms since the activation; -1 until they happen.
struct DeviceTimes {
    TNSDevice* Device = nullptr;
    std::uint16_t StatusId = 0;
    std::int64_t Entered = -1; // it entered the starting list: its control link was made
    std::int64_t Online = -1;  // its first name answer arrived: a link made before waited for it
    std::int64_t Complete = -1; // its connection status function first read 1
    bool Lost = false;          // the status fell back to 0 after that
};

struct StartupFigures {
    std::size_t Devices = 0;
    std::size_t CompleteDevices = 0;
    std::int64_t AllCompleteMs = -1;
    std::int64_t FirstCompleteMs = -1;
    std::int64_t DiscoveryMs = -1;
    std::size_t MaxStarting = 0;
    std::size_t LostDevices = 0;
    std::vector<std::int64_t> StartDurations; // sorted: from the opening of the link to the complete list
    Usage Panel;
    std::int64_t LabelsCompleteMs = -1; // the value lists and labels asked for after the lists have all arrived
    std::size_t LabelsMissing = 0;
    Usage PanelForLabels;
};

// Watches the registry from the activation of the systems until every device has reported its
// function list. It takes the systems' OnChange (raised by every device start) and wraps the
// name client's answer handler; a poll catches what no event announces.
class StartupWatch {
public:
    StartupWatch(TAllSystems& registry, const Options& options) : FRegistry(registry)
    {
        for (int n = options.First; n <= options.Last; ++n) {
            TNSSystem* system = registry.SystemByNumber(n);
            for (std::size_t d = 0; d < system->DeviceCount(); ++d)
                FDevices.push_back({system->DeviceAt(d), StatusIds[d]});
            FSystems.push_back(system);
            system->OnChange = [this](TNSSystem* sender) { DeviceStarted(sender); };
        }
        TNSName* names = registry.NameClient();
        FForwardAnswer = names->OnAnswer;
        names->OnAnswer = [this](TNSName* sender, std::uint8_t type, const std::string& host, const std::string& name,
                                 std::uint16_t port) {
            if (auto forward = FForwardAnswer)
                forward(sender, type, host, name, port);
            NoteDiscovery();
        };
        FPoll.setInterval(PollIntervalMs);
        QObject::connect(&FPoll, &QTimer::timeout, [this] { Scan(); });
    }

    ~StartupWatch()
    {
        ModelHooks().NotifyCameraSelection = nullptr;
        for (TNSSystem* system : FSystems)
            system->OnChange = nullptr;
        FRegistry.NameClient()->OnAnswer = FForwardAnswer;
    }

    StartupWatch(const StartupWatch&) = delete;
    StartupWatch& operator=(const StartupWatch&) = delete;

    // Selects and activates the systems in order and runs the event loop until every device is
    // complete or the time limit has passed.
    StartupFigures Run(bool joinAsOnline)
    {
        FClock.start();
        const Usage before = Usage::Of(RUSAGE_SELF);
        if (joinAsOnline) {
            ModelHooks().NotifyCameraSelection = [this](std::uint16_t number, bool online) { Join(number, online); };
        } else {
            for (TNSSystem* system : FSystems) {
                FRegistry.Selection().Add(system);
                system->Activate();
            }
        }
        Scan();
        FPoll.start();
        QTimer::singleShot(TimeLimitMs, [] { QCoreApplication::exit(1); });
        if (!AllComplete())
            QCoreApplication::exec();
        FPoll.stop();
        FFigures.Panel = Usage::Of(RUSAGE_SELF) - before;
        Summarise();
        if (AllComplete())
            WaitForLabels();
        return FFigures;
    }

    // The devices that never completed, for the report of a run that ran out of time.
    std::vector<const DeviceTimes*> Incomplete() const
    {
        std::vector<const DeviceTimes*> missing;
        for (const DeviceTimes& times : FDevices)
            if (times.Complete < 0)
                missing.push_back(&times);
        return missing;
    }

private:
    TAllSystems& FRegistry;
    std::vector<TNSSystem*> FSystems;
    std::vector<DeviceTimes> FDevices;
    decltype(TNSName::OnAnswer) FForwardAnswer;
    QElapsedTimer FClock;
    QTimer FPoll;
    StartupFigures FFigures;
    std::size_t FCompleteCount = 0;

    static bool StatusComplete(const DeviceTimes& times)
    {
        const TNSFunctionBase* status = times.Device->Functions().Find(times.StatusId);
        return status && status->Value() == 1;
    }

    bool AllComplete() const { return FCompleteCount == FDevices.size(); }

    void NoteComplete(DeviceTimes& times, std::int64_t now)
    {
        const bool complete = StatusComplete(times);
        if (times.Complete < 0 && complete) {
            times.Complete = now;
            ++FCompleteCount;
        } else if (times.Complete >= 0 && !complete) {
            times.Lost = true;
        }
    }

    // A system came on line: it joins the selection, and every selected system is activated again.
    void Join(std::uint16_t number, bool online)
    {
        TNSSystem* system = FRegistry.SystemByNumber(number);
        if (!online || std::find(FSystems.begin(), FSystems.end(), system) == FSystems.end())
            return;
        if (FRegistry.Selection().IndexOf(system) < 0)
            FRegistry.Selection().Add(system);
        for (std::size_t i = 0; i < FRegistry.Selection().Count(); ++i)
            FRegistry.Selection().At(i)->Activate();
    }

    // A device of the system has reported its list; the start-up slot it frees is refilled after
    // this handler returns, so the entry of the next device is looked for just after.
    void DeviceStarted(TNSSystem* sender)
    {
        const std::int64_t now = FClock.elapsed();
        for (DeviceTimes& times : FDevices)
            if (times.Device->OwnerSystem() == sender)
                NoteComplete(times, now);
        QTimer::singleShot(0, &FPoll, [this] { Scan(); });
    }

    void NoteDiscovery()
    {
        if (FFigures.DiscoveryMs >= 0)
            return;
        const std::int64_t now = FClock.elapsed();
        bool all = true;
        for (DeviceTimes& times : FDevices) {
            if (times.Online < 0 && times.Device->Online())
                times.Online = now;
            all = all && times.Online >= 0;
        }
        if (all)
            FFigures.DiscoveryMs = now;
    }

    void Scan()
    {
        const std::int64_t now = FClock.elapsed();
        for (DeviceTimes& times : FDevices) {
            if (times.Entered < 0 && times.Device->Control())
                times.Entered = now;
            NoteComplete(times, now);
        }
        FFigures.MaxStarting = std::max(FFigures.MaxStarting, FRegistry.Startup().StartingCount());
        if (AllComplete() && FFigures.AllCompleteMs < 0) {
            FFigures.AllCompleteMs = now;
            QCoreApplication::exit(0);
        }
    }

    // Every complete list makes its link ask for the value lists and labels of the device's modes
    // and switches; runs the event loop until all of them have arrived.
    void WaitForLabels()
    {
        const Usage before = Usage::Of(RUSAGE_SELF);
        QTimer labelPoll;
        QObject::connect(&labelPoll, &QTimer::timeout, [this] {
            FFigures.LabelsMissing = MissingLabels();
            if (FFigures.LabelsMissing == 0) {
                FFigures.LabelsCompleteMs = FClock.elapsed();
                QCoreApplication::exit(0);
            }
        });
        labelPoll.start(LabelPollIntervalMs);
        QCoreApplication::exec();
        FFigures.PanelForLabels = Usage::Of(RUSAGE_SELF) - before;
    }

    std::size_t MissingLabels() const
    {
        std::size_t missing = 0;
        for (const DeviceTimes& times : FDevices)
            times.Device->Functions().ForEach([&missing](TNSFunctionBase* f) { missing += f->FInfoRequested && !f->FInfoComplete; });
        return missing;
    }

    void Summarise()
    {
        FFigures.Devices = FDevices.size();
        FFigures.CompleteDevices = FCompleteCount;
        for (const DeviceTimes& times : FDevices) {
            if (times.Complete < 0)
                continue;
            if (FFigures.FirstCompleteMs < 0 || times.Complete < FFigures.FirstCompleteMs)
                FFigures.FirstCompleteMs = times.Complete;
            if (times.Entered >= 0 && times.Online >= 0)
                FFigures.StartDurations.push_back(times.Complete - std::max(times.Entered, times.Online));
            FFigures.LostDevices += times.Lost ? 1 : 0;
        }
        std::sort(FFigures.StartDurations.begin(), FFigures.StartDurations.end());
    }
};

void Report(const Options& options, const StartupFigures& f)
{
    const double median = Percentile(f.StartDurations, 0.5);
    const auto rounds = static_cast<double>((f.Devices + TStaggeredStartup::MaxStarting - 1) / TStaggeredStartup::MaxStarting);
    const auto discovery = static_cast<double>(std::max<std::int64_t>(f.DiscoveryMs, 0));
    // Systems coming on line one by one cannot all be complete before the last has answered and
    // started; at once, the starting list's rounds follow the discovery.
    const double floor = options.OnlineEveryMs > 0 ? discovery + median : rounds * median + discovery;
    std::printf("startup: systems %d-%d %s, all %zu devices complete after %lld ms (all found after %lld ms, staggered "
                "floor %.0f ms = %s, ratio %.2f, max starting %zu)\n",
                options.First, options.Last, options.OnlineEveryMs > 0 ? "coming on line one by one" : "answering at once",
                f.Devices, static_cast<long long>(f.AllCompleteMs), static_cast<long long>(f.DiscoveryMs), floor,
                options.OnlineEveryMs > 0 ? "last found + one device's start" : "rounds x one device's start + all found",
                f.AllCompleteMs > 0 && floor > 0 ? static_cast<double>(f.AllCompleteMs) / floor : 0.0, f.MaxStarting);
    std::printf("startup: one device from the opening of its link (entry into the starting list, or its first name answer "
                "when later) to its complete list: median %.0f ms, 90%% %.0f ms, max %.0f ms (%zu devices)\n",
                median, Percentile(f.StartDurations, 0.9), Percentile(f.StartDurations, 1.0), f.StartDurations.size());
    const double cpu = f.Panel.CpuMs();
    std::printf("startup: first device complete after %lld ms; panel CPU %.0f ms over %lld ms wall (%.0f %%; user %.0f ms, "
                "system %.0f ms, %ld page faults); %zu devices lost their link after completing\n",
                static_cast<long long>(f.FirstCompleteMs), cpu, static_cast<long long>(f.AllCompleteMs),
                f.AllCompleteMs > 0 ? 100.0 * cpu / static_cast<double>(f.AllCompleteMs) : 0.0, f.Panel.UserMs,
                f.Panel.SystemMs, f.Panel.PageFaults, f.LostDevices);
    std::printf("startup: the value lists and labels of every mode and switch complete by %lld ms (checked every %d ms, "
                "%zu missing; panel CPU %.0f ms after the lists)\n",
                static_cast<long long>(f.LabelsCompleteMs), LabelPollIntervalMs, f.LabelsMissing, f.PanelForLabels.CpuMs());
}

void RunEventLoopFor(int ms)
{
    QTimer::singleShot(ms, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// Every link up, nothing changing: what the keep-alive of all links and the name answers cost.
void ReportIdle(std::size_t devices)
{
    RunEventLoopFor(IdleSettleMs);
    const Usage before = Usage::Of(RUSAGE_SELF);
    RunEventLoopFor(IdleMeasureMs);
    const double cpu = (Usage::Of(RUSAGE_SELF) - before).CpuMs();
    std::printf("startup: idle with %zu devices connected: panel CPU %.0f ms over %d ms (%.2f %% of one core)\n", devices,
                cpu, IdleMeasureMs, 100.0 * cpu / IdleMeasureMs);
}

// Starts the simulator, runs the start-up and reports it; false when it could not complete.
bool RunStartup(const Options& options)
{
    Camsim sim;
    std::string error;
    const QString range = QStringLiteral("%1-%2").arg(options.First).arg(options.Last);
    QStringList arguments{"--systems", range, "--full"};
    if (options.OnlineEveryMs > 0)
        arguments << "--online-every" << QString::number(options.OnlineEveryMs);
    if (!sim.Start(arguments, error)) {
        std::fprintf(stderr, "bench_startup: %s\n", error.c_str());
        return false;
    }
    NameClientSettings().BroadcastAddress = sim.NameHost();
    NameClientSettings().Port = sim.NamePort();
    TAllSystems registry;
    StartupWatch watch(registry, options);
    const StartupFigures figures = watch.Run(options.OnlineEveryMs > 0);
    Report(options, figures);
    if (figures.CompleteDevices == figures.Devices)
        ReportIdle(figures.Devices);
    for (const DeviceTimes* times : watch.Incomplete())
        std::printf("startup: system %u device type %u never completed (entered at %lld ms, online %d)\n",
                    times->Device->OwnerSystem()->Number(), times->Device->DeviceType(),
                    static_cast<long long>(times->Entered), times->Device->Online() ? 1 : 0);
    return figures.CompleteDevices == figures.Devices;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options))
        return 2;
    QCoreApplication app(argc, argv);
    bool complete = RunStartup(options);
    options.OnlineEveryMs = OneByOneIntervalMs;
    complete = RunStartup(options) && complete;
    // The simulator has ended and been waited for: its time is now counted among the children's.
    const Usage simulator = Usage::Of(RUSAGE_CHILDREN);
    std::printf("startup: simulator CPU %.0f ms over its whole run (user %.0f ms, system %.0f ms)\n", simulator.CpuMs(),
                simulator.UserMs, simulator.SystemMs);
    return complete ? 0 : 1;
}
