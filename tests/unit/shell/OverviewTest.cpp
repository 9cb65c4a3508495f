// The settings overview's rebuild worker and views, without cameras: requests coalesce into one
// rebuild on the main thread, and the page comes back in its last view other than diagnose.
#include "shell/FOverview.h"

#include "FakeDevice.h"
#include "model/uNSGroups.h"
#include "model/uNSSystem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Lets the worker and the main thread run until the condition holds, then a little more so that
// a step too many would show.
void Settle(const std::function<bool()>& condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
}

std::set<int> GroupsOf(const TFunctionTable& table)
{
    std::set<int> groups;
    for (const TFunctionGroup* entry : table)
        if (entry)
            groups.insert(entry->Group);
    return groups;
}

} // namespace

TEST(UpdateThreadTest, ABurstOfRequestsRebuildsOnceAndARequestDuringTheRebuildOnceMore)
{
    struct Case {
        int requests;
        bool requestDuringRebuild;
        int rebuilds;
    };
    for (const Case c : {Case{1, false, 1}, Case{5, false, 1}, Case{5, true, 2}}) {
        int rebuilds = 0;
        bool onMainThread = true;
        std::unique_ptr<TUpdateThread> updater;
        updater = std::make_unique<TUpdateThread>([&] {
            onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            if (++rebuilds == 1 && c.requestDuringRebuild) {
                updater->Request();
                updater->Request();
            }
        });
        for (int i = 0; i < c.requests; ++i)
            updater->Request();
        Settle([&] { return rebuilds >= c.rebuilds && updater->Idle(); });
        EXPECT_EQ(rebuilds, c.rebuilds) << c.requests << (c.requestDuringRebuild ? " with one during" : "");
        EXPECT_TRUE(onMainThread);
        EXPECT_FALSE(updater->FPending);
    }
}

TEST(UpdateThreadTest, EndingWithAStepPostedLeavesTheStepUndone)
{
    int rebuilds = 0;
    {
        TUpdateThread updater([&] { ++rebuilds; });
        updater.Request();
        QThread::msleep(20); // the worker has posted its step by now; the main thread never ran it
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(rebuilds, 0);
}

struct OverviewTest : ::testing::Test {
    VirtualPlatform Platform;
    TAllSystems Registry;
    TF_Overview Page;
};

TEST_F(OverviewTest, TheViewsFillTheActiveTableAndTheDiagnoseViewIsNotComeBackTo)
{
    EXPECT_EQ(Page.View(), TF_Overview::ViewSettings);
    EXPECT_EQ(GroupsOf(OverviewSelection()), (std::set<int>{0, 2})) << "no .sof file: Gain and Black";

    Page.SetView(TF_Overview::ViewSystem);
    const std::set<int> system = GroupsOf(ActiveTable());
    EXPECT_FALSE(system.empty());
    EXPECT_TRUE(std::all_of(system.begin(), system.end(), [](int g) { return g >= 40 && g <= 50; }));
    EXPECT_TRUE(Page.findChild<QWidget*>("But_SystemActive")->isVisibleTo(&Page));

    Page.ShowDiagnose();
    EXPECT_EQ(Page.View(), TF_Overview::ViewDiagnose);
    EXPECT_EQ(ActiveTable(), DiagnoseTable());
    EXPECT_FALSE(Page.findChild<QWidget*>("But_SystemActive")->isVisibleTo(&Page));

    Page.FormShow(); // the operator left and comes back
    EXPECT_EQ(Page.View(), TF_Overview::ViewSystem);
    Page.SetView(TF_Overview::ViewSettings);
    EXPECT_EQ(GroupsOf(ActiveTable()), (std::set<int>{0, 2}));
}
