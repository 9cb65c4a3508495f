// Scene files of a camera against the simulator, on the program's own platform (real loopback
// sockets, Qt timers): "save to usb" from the command to the scene file on disk (the device's
// transfer in several parts, the scene file written with its descriptions and texts), and "load
// from usb" from the command to the device's acknowledgement (the file read, the load message
// built and sent, the values applied by the device). The camera carries every menu function
// (camsim --full). Each is repeated, and p50/p99 are printed beside the size of what moved.
// --rounds=N sets the repetitions (50 by default).
#include "CamsimRunner.h"
#include "LiveSupport.h"

#include "model/uNSFile.h"
#include "model/uNSName.h"
#include "model/uNSSceneFile.h"
#include "model/uNSSystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int StartLimitMs = 60000;
constexpr int CommandLimitMs = FileBusyTimeoutMs + 2000;

struct Figures {
    std::vector<double> SaveMs;
    std::vector<double> LoadMs;
    int Failed = 0;
};

// Runs the command on the file and waits for its answer: the time taken, or a negative number
// when it did not succeed.
double Timed(TNSFileFunction& file, std::uint8_t command)
{
    const Clock::time_point start = Clock::now();
    file.SendValue(command);
    if (!WaitUntil([&] { return file.FState != FileStateBusy; }, CommandLimitMs, 1) || file.FState != FileStateSuccessful)
        return -1;
    return MsSince(start);
}

void Print(const char* what, const std::vector<double>& ms)
{
    std::printf("%-12s rounds %zu  p50 %.2f ms  p99 %.2f ms\n", what, ms.size(), Quantile(ms, 0.5), Quantile(ms, 0.99));
}

int Run(int rounds)
{
    Camsim sim;
    std::string error;
    if (!sim.Start({"--systems", "1", "--full"}, error)) {
        std::fprintf(stderr, "bench_scenefile: %s\n", error.c_str());
        return 1;
    }
    NameClientSettings().BroadcastAddress = sim.NameHost();
    NameClientSettings().Port = sim.NamePort();
    TAllSystems registry;
    TNSSystem& system = *registry.SystemByNumber(1);
    system.Activate();
    TNSDevice* camera = system.Camera();
    const bool ready = WaitUntil(
        [&] { return camera->File() && camera->File()->ServerState() == 1 && camera->Functions().GetOrCreate(CameraCommId)->Value() == 1; },
        StartLimitMs);
    TNSFileFunction* file = ready ? camera->File()->Files().Find(1) : nullptr;
    if (!file) {
        std::fprintf(stderr, "bench_scenefile: the camera did not list its files\n");
        return 1;
    }
    QTemporaryDir folder;
    const std::string path = QDir(folder.path()).filePath("bench.tsf").toStdString();
    FileHooks().ChooseSaveFile = [&path](std::string& chosen, std::string&, const std::string&) {
        chosen = path;
        return true;
    };
    FileHooks().ChooseLoadFile = [&path](std::string& chosen, bool) {
        chosen = path;
        return true;
    };
    if (Timed(*file, FileStore) < 0) {
        std::fprintf(stderr, "bench_scenefile: the camera did not store its settings\n");
        return 1;
    }

    Figures figures;
    for (int round = 0; round < rounds; ++round) {
        const double save = Timed(*file, FileSaveToUsb);
        const double load = save < 0 ? -1 : Timed(*file, FileLoadFromUsb);
        if (save < 0 || load < 0) {
            ++figures.Failed;
            continue;
        }
        figures.SaveMs.push_back(save);
        figures.LoadMs.push_back(load);
    }
    FileHooks() = {};

    TNSSceneFile saved(nullptr, SceneFileKind);
    saved.LoadFromFile(path);
    std::printf("camera functions %zu, value data %zu bytes in %zu parts, scene file %lld bytes\n", camera->Functions().Count(),
                saved.ValueData().size(), (saved.ValueData().size() + 511) / 512,
                static_cast<long long>(QFileInfo(QString::fromStdString(path)).size()));
    Print("save to usb", figures.SaveMs);
    Print("load", figures.LoadMs);
    if (figures.Failed > 0)
        std::printf("failed rounds %d\n", figures.Failed);
    return figures.Failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = TakeIntOption(argc, argv, "rounds", 50);
    QCoreApplication app(argc, argv);
    return Run(rounds);
}
