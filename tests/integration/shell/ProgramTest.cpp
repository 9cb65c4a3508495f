// The program as a user starts it: offscreen, on free ports, with its folders in a temporary place.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Starts the built program as a separate process from the folder of the test binary and judges it
// from outside, by its log file, its output and its exit status. The wait helper polls every 20 ms
// and asks the condition once more after the time is up, so a result that comes during the last
// sleep still counts.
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
    // Port 0 lets the system pick a free port, so the test does not collide with another running
    // program. Both folders lie in the temporary one, which is removed at the end.
    tavrin.start(QDir(QCoreApplication::applicationDirPath()).filePath("tavrin"),
                 {"--platform", "offscreen", "--program-folder", folder.path(), "--settings-folder", folder.filePath("settings"),
                  "--discover-port", "0", "--connect-port", "0", "--download-port", "0", "--config-port", "0", "--http-port", "0",
                  "--listen-address", "127.0.0.1", "--name-destination", "127.0.0.1", "--name-port", "9", "--keep-machine",
                  "--inject-fault"});
    ASSERT_TRUE(tavrin.waitForStarted(5000));
    const QString log = folder.filePath("tavrin.xml");
    // The file is opened afresh on every poll because another process writes it. A log that does
    // not exist yet counts as not logged.
    auto logged = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("Injected fault");
    };
    EXPECT_TRUE(WaitFor(logged, 20000));
    EXPECT_EQ(tavrin.state(), QProcess::Running); // the fault did not end the program
    ::kill(static_cast<pid_t>(tavrin.processId()), SIGTERM);
    ASSERT_TRUE(tavrin.waitForFinished(10000));
    // A process killed by SIGTERM itself would report CrashExit, so a normal exit with code 0
    // shows that the program handled the signal.
    EXPECT_EQ(tavrin.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(tavrin.exitCode(), 0);
}

TEST(Program, HelpListsTheOptions)
{
    QTemporaryDir config;
    QProcess tavrin;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The default settings folder depends on this variable. Setting it to a temporary folder makes
    // the expected default known: that folder plus "tavrin".
    environment.insert("XDG_CONFIG_HOME", config.path());
    tavrin.setProcessEnvironment(environment);
    tavrin.start(QDir(QCoreApplication::applicationDirPath()).filePath("tavrin"), {"--help"});
    ASSERT_TRUE(tavrin.waitForFinished(10000));
    EXPECT_EQ(tavrin.exitCode(), 0);
    const QString text = QString::fromUtf8(tavrin.readAllStandardOutput());
    EXPECT_TRUE(text.contains("Usage: tavrin"));
    // Each option's entry (wrapped lines joined) names the value the option starts with.
    const QString help = text.simplified();
    const std::pair<QString, QString> defaults[] = {
        {"--discover-port", "1500"},
        {"--connect-port", "1680"},
        {"--download-port", "1690"},
        {"--config-port", "20826"},
        {"--http-port", "80"},
        {"--name-port", "1500"},
        {"--name-destination", "255.255.255.255"},
        {"--settings-folder", config.filePath("tavrin")},
        {"--program-folder", QCoreApplication::applicationDirPath()}, // beside the program, as tavrin is beside this test
        {"--listen-address", "empty"},
        {"--drives", "empty"},
    };
    for (const auto& [option, value] : defaults) {
        // The " <" picks the option's own entry, not a mention of its name elsewhere in the text.
        const qsizetype at = help.indexOf(option + " <");
        ASSERT_GE(at, 0) << option.toStdString();
        // The entry ends where the next " --" begins, so a default that belongs to the following
        // option cannot satisfy the check. The search starts one character on, past the start of
        // this option's own name.
        const QString entry = help.mid(at, help.indexOf(" --", at + 1) - at);
        EXPECT_TRUE(entry.contains("(default: " + value + ")")) << entry.toStdString();
    }
}
