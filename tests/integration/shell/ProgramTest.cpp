// The program as a user starts it: offscreen, on free ports, with its folders in a temporary place.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

bool WaitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms)
        QThread::msleep(20);
    return condition();
}

} // namespace

TEST(Program, StartsLogsAFaultAndShutsDownOnSignal)
{
    QTemporaryDir folder;
    QProcess tavrin;
    tavrin.setProcessChannelMode(QProcess::ForwardedChannels);
    tavrin.start(QDir(QCoreApplication::applicationDirPath()).filePath("tavrin"),
                 {"--platform", "offscreen", "--program-folder", folder.path(), "--settings-folder", folder.filePath("settings"),
                  "--discover-port", "0", "--connect-port", "0", "--listen-address", "127.0.0.1", "--name-destination",
                  "127.0.0.1", "--name-port", "9", "--inject-fault"});
    ASSERT_TRUE(tavrin.waitForStarted(5000));
    const QString log = folder.filePath("tavrin.xml");
    auto logged = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("Injected fault");
    };
    EXPECT_TRUE(WaitFor(logged, 20000));
    EXPECT_EQ(tavrin.state(), QProcess::Running); // the fault did not end the program
    ::kill(static_cast<pid_t>(tavrin.processId()), SIGTERM);
    ASSERT_TRUE(tavrin.waitForFinished(10000));
    EXPECT_EQ(tavrin.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tavrin.exitCode(), 0);
}

TEST(Program, HelpListsTheOptions)
{
    QProcess tavrin;
    tavrin.start(QDir(QCoreApplication::applicationDirPath()).filePath("tavrin"), {"--help"});
    ASSERT_TRUE(tavrin.waitForFinished(10000));
    EXPECT_EQ(tavrin.exitCode(), 0);
    const QByteArray text = tavrin.readAllStandardOutput();
    EXPECT_TRUE(text.contains("Usage: tavrin"));
    EXPECT_TRUE(text.contains("--connect-port"));
}
