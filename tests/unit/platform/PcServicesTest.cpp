// The panel PC's platform services on real processes: the screen saver runner with a stand-in
// program, and the X11 gamma on a private X server (never the machine's own display).
#include "platform/Display.h"
#include "platform/ProgramRunner.h"

#include "PrivateXServer.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Points $DISPLAY at another server while it lives.
class ScopedDisplayVariable {
public:
    explicit ScopedDisplayVariable(const QString& display) : FSaved(qgetenv("DISPLAY")), FWasSet(qEnvironmentVariableIsSet("DISPLAY"))
    {
        qputenv("DISPLAY", display.toLocal8Bit());
    }
    ~ScopedDisplayVariable()
    {
        if (FWasSet)
            qputenv("DISPLAY", FSaved);
        else
            qunsetenv("DISPLAY");
    }
    ScopedDisplayVariable(const ScopedDisplayVariable&) = delete;
    ScopedDisplayVariable& operator=(const ScopedDisplayVariable&) = delete;

private:
    QByteArray FSaved;
    bool FWasSet;
};

} // namespace

TEST(ProcessRunner, EndsTheProgramItStarted)
{
    QTemporaryDir folder;
    const QString program = folder.filePath("saver");
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nwhile :; do sleep 1; done\n");
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    file.close();

    platform::ProcessRunner runner;
    EXPECT_FALSE(runner.start(folder.filePath("missing").toStdString(), {}));
    EXPECT_FALSE(runner.running());
    ASSERT_TRUE(runner.start(program.toStdString(), {}));
    EXPECT_TRUE(runner.running());
    runner.end();
    EXPECT_FALSE(runner.running());
}

TEST(XcbDisplay, TakesAGammaRamp)
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (scripts/setup installs it)";
    PrivateXServer server;
    ASSERT_TRUE(server.Start());
    const ScopedDisplayVariable display(server.Display());
    const auto screen = platform::CreateSystemDisplay("xcb");
    platform::GammaRamp ramp{};
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<std::uint16_t>(i * 128);
    // Whether or not this server has DPMS, asking for it must leave the connection usable.
    screen->setMonitorTimeout(0);
    EXPECT_TRUE(screen->setGammaRamp(ramp));
}
