// The system's device watcher on this machine: a mount or unmount (a stick becoming ready or
// going away) reaches the subscribers.
#include "platform/DeviceWatcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Mounts and unmounts a real tmpfs with the system's tools and counts the watcher's callbacks,
// which get their chance to run while WaitFor processes events.
bool RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool WaitFor(const int& count, int wanted)
{
    const QDeadlineTimer deadline(5000);
    // The count is a reference that the callback raises during processEvents, so each pass sees
    // the new value.
    while (count < wanted && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return count >= wanted;
}

} // namespace

TEST(SystemDeviceWatcher, MountsAndUnmountsAreDeviceChanges)
{
    QTemporaryDir folder;
    const auto watcher = platform::CreateSystemDeviceWatcher();
    int changes = 0;
    watcher->Subscribe(&changes, [&changes] { ++changes; });
    // Mounting usually needs special rights, so a failure here skips the test, while a failed
    // unmount later is an error.
    if (!RunTool("mount", {"-t", "tmpfs", "none", folder.path()}))
        GTEST_SKIP() << "this machine does not let the test mount a file system";
    EXPECT_TRUE(WaitFor(changes, 1));
    ASSERT_TRUE(RunTool("umount", {folder.path()}));
    EXPECT_TRUE(WaitFor(changes, 2));
    watcher->Unsubscribe(&changes);
}
