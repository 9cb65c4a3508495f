// The program ends cleanly however it is stopped while its camera links are busy: by a signal while
// its X server goes away at the same moment (Ctrl+C in a terminal reaches both), by a signal alone,
// by the loss of the display alone. The panel runs on a private X server against the simulator,
// built with the sanitizers; a fault shows as an abort, a sanitizer report or Qt's warning about a
// QObject deleted behind its weak references. Each ending is tried many times, two panels at a time.
#include "CamsimRunner.h"
#include "PrivateXServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include <sys/prctl.h>

namespace {

constexpr int TriesAtATime = 2;
constexpr int ControlLinks = 3; // camera, base station and OCP of the one simulated system

// A child that outlives a failed test would keep its display or its ports.
void DieWithTheTest(QProcess& process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

bool WaitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition())
        if (clock.elapsed() > ms)
            return false;
    return true;
}

// One panel on an X server of its own, aimed at the simulator, with its folders in a temporary place.
class TPanelRun {
public:
    bool Start(const Camsim& sim)
    {
        if (!FFolder.isValid() || !FX.Start())
            return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", FX.Display());
        environment.insert("XDG_RUNTIME_DIR", FFolder.path());
        // A private X server has no session bus; without an address libdbus would try to start one.
        environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + FFolder.filePath("no-bus"));
        FPanel.setProcessEnvironment(environment);
        DieWithTheTest(FPanel);
        FPanel.setProcessChannelMode(QProcess::MergedChannels);
        FPanel.start(QDir(QCoreApplication::applicationDirPath()).filePath("tavrin"),
                     {"--platform", "xcb", "--name-destination", QString::fromStdString(sim.NameHost()), "--name-port",
                      QString::number(sim.NamePort()), "--continuous-search", "--program-folder", FFolder.path(),
                      "--settings-folder", FFolder.filePath("settings"), "--discover-port", "0", "--connect-port", "0",
                      "--download-port", "0", "--config-port", "0", "--http-port", "0", "--listen-address", "127.0.0.1",
                      "--keep-machine"});
        return FPanel.waitForStarted(5000);
    }

    bool LinksConnected()
    {
        FPanel.waitForReadyRead(10);
        FOutput += FPanel.readAll();
        return FOutput.count("control link: connected to") >= ControlLinks;
    }

    // The signal (0: none) and the loss of the display, as near together as two calls come.
    void End(int signal, bool loseDisplay)
    {
        if (signal != 0)
            ::kill(static_cast<pid_t>(FPanel.processId()), signal);
        if (loseDisplay)
            FX.Kill();
    }

    void ExpectCleanEnd(int exitCode)
    {
        const bool finished = FPanel.waitForFinished(30000);
        FOutput += FPanel.readAll();
        const std::string output = FOutput.toStdString();
        ASSERT_TRUE(finished) << output;
        EXPECT_EQ(FPanel.exitStatus(), QProcess::NormalExit) << output;
        EXPECT_EQ(FPanel.exitCode(), exitCode) << output;
        for (const char* fault : {"Sanitizer", "runtime error", "QObject: shared QObject"})
            EXPECT_FALSE(FOutput.contains(fault)) << output;
    }

private:
    QTemporaryDir FFolder;
    PrivateXServer FX;
    QProcess FPanel;
    QByteArray FOutput;
};

struct TEnding {
    const char* name;
    int signal;
    bool displayLost;
    int tries;
    int exitCode; // of a display loss: the status the display platform passes to exit()
};

void PrintTo(const TEnding& ending, std::ostream* out) { *out << ending.name; }

class ProgramEnding : public ::testing::TestWithParam<TEnding> {};

TEST_P(ProgramEnding, IsCleanWhileTheLinksAreBusy)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    const TEnding& ending = GetParam();
    Camsim sim;
    std::string error;
    ASSERT_TRUE(sim.Start({"--systems", "1"}, error)) << error;
    for (int tried = 0; tried < ending.tries; tried += TriesAtATime) {
        std::vector<std::unique_ptr<TPanelRun>> runs;
        for (int i = tried; i < std::min(ending.tries, tried + TriesAtATime); ++i) {
            runs.push_back(std::make_unique<TPanelRun>());
            ASSERT_TRUE(runs.back()->Start(sim)) << "the X server or the panel did not start";
        }
        ASSERT_TRUE(WaitFor(
            [&] {
                bool all = true;
                for (auto& run : runs)
                    all = run->LinksConnected() && all;
                return all;
            },
            60000))
            << "the panels did not connect to the simulator";
        for (auto& run : runs)
            run->End(ending.signal, ending.displayLost);
        for (auto& run : runs)
            run->ExpectCleanEnd(ending.exitCode);
    }
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramEnding,
                         ::testing::Values(TEnding{"SigintWithTheDisplayLost", SIGINT, true, 20, 0},
                                           TEnding{"Sigterm", SIGTERM, false, 4, 0},
                                           TEnding{"DisplayLost", 0, true, 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
