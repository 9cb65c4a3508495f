/*
 * Clicks, keys and elapsed time are simulated against the lock dialog to check when it opens. A
 * helper bundles a virtual scheduler, the platform scope that points to it and a shown dialog;
 * tests play text steps on it and then ask whether the dialog ended as accepted. Time moves only
 * when a step advances the scheduler, so the five-second limit needs no real waiting. Further
 * tests check the dialog's geometry over a panel window and its effect on the knobs.
 */
#include "shell/FScreenLock.h"

#include "hardware/uUSBWidgets.h"
#include "platform/Platform.h"
#include "platform/VirtualScheduler.h"

#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A shown lock on virtual time.
struct LockedScreen {
    // Declaration order matters: the scheduler and the scope that points to it are built before
    // the dialog and destroyed after it.
    platform::VirtualScheduler Scheduler;
    platform::ScopedPlatform Scope{{.scheduler = &Scheduler}};
    TF_ScreenLock Lock;

    LockedScreen() { Lock.show(); }

    QLabel* Square(int number) const
    {
        return Lock.findChild<QLabel*>(QStringLiteral("Btn_Lock%1").arg(number));
    }
    // "1" and "2" press a square, "text" the text, "background" the black screen, "wait <ms>"
    // lets time pass.
    void Play(const std::vector<std::string>& steps)
    {
        // A step that matches none of the named ones is read as a wait: the text from the sixth
        // character on is the time, so "wait 4900" advances 4900 ms.
        for (const std::string& step : steps) {
            if (step == "1" || step == "2")
                QTest::mouseClick(Square(std::stoi(step)), Qt::LeftButton);
            else if (step == "text")
                QTest::mouseClick(Lock.findChild<QLabel*>(QStringLiteral("lblText")), Qt::LeftButton);
            else if (step == "background")
                QTest::mouseClick(&Lock, Qt::LeftButton, {}, QPoint(10, 10));
            else
                Scheduler.advance(std::stoi(step.substr(5)));
        }
    }
    bool Unlocked() const { return Lock.result() == QDialog::Accepted && Lock.isHidden(); }
};

struct ScreenLockTest : ::testing::Test, LockedScreen {};

TEST(ScreenLock, UnlocksOnlyWithBothSquaresWithinFiveSeconds)
{
    // 4900 ms after the first press the second square still counts, 6000 ms after it no longer
    // does. A click on the text or the background in between also cancels the first press, and one
    // square pressed twice is not both.
    const struct {
        std::vector<std::string> steps;
        bool unlocked;
    } cases[] = {
        {{"1", "wait 4900", "2"}, true},
        {{"2", "1"}, true},
        {{"1", "wait 6000", "2"}, false},
        {{"1", "background", "2"}, false},
        {{"1", "text", "2"}, false},
        {{"1", "1"}, false},
    };
    for (const auto& c : cases) {
        LockedScreen screen;
        screen.Play(c.steps);
        EXPECT_EQ(screen.Unlocked(), c.unlocked) << ::testing::PrintToString(c.steps);
    }
}

TEST_F(ScreenLockTest, PressedSquareTurnsGreenAndRedAgainAfterFiveSeconds)
{
    Play({"1"});
    EXPECT_EQ(Square(1)->palette().color(QPalette::Window), QColor(0, 128, 0));
    EXPECT_EQ(Square(2)->palette().color(QPalette::Window), QColor(Qt::red));
    Play({"wait 5000"});
    EXPECT_EQ(Square(1)->palette().color(QPalette::Window), QColor(Qt::red));
}

TEST(ScreenLock, NoKeyNorCloseRequestUnlocks)
{
    const struct {
        const char* how;
        std::function<void(TF_ScreenLock&)> act;
    } attempts[] = {
        {"Escape", [](TF_ScreenLock& lock) { QTest::keyClick(&lock, Qt::Key_Escape); }},
        {"close request", [](TF_ScreenLock& lock) { lock.close(); }},
    };
    for (const auto& attempt : attempts) {
        LockedScreen screen;
        attempt.act(screen.Lock);
        EXPECT_TRUE(screen.Lock.isVisible()) << attempt.how;
        // A refused attempt must leave the dialog usable, so the two squares still have to open
        // it.
        screen.Play({"1", "2"});
        EXPECT_TRUE(screen.Unlocked()) << attempt.how;
    }
}

// On a display larger than the panel the lock lies exactly over the panel window, wherever it is.
TEST(ScreenLock, CoversThePanelWindowExactly)
{
    platform::VirtualScheduler scheduler;
    platform::ScopedPlatform scope{{.scheduler = &scheduler}};
    QWidget panel;
    panel.setWindowFlag(Qt::FramelessWindowHint);
    panel.setGeometry(13, 27, 642, 480);
    panel.show();
    ASSERT_GT(panel.screen()->geometry().width(), panel.width());
    TF_ScreenLock lock(&panel);
    lock.show();
    EXPECT_EQ(lock.geometry(), panel.geometry());
}

TEST(ScreenLock, KnobsAreLockedExactlyWhileALockExists)
{
    TUSBWidgets knobs(nullptr);
    {
        // The block ends the lock's life. Unlocking only hides the dialog, and ScreenLocked()
        // stays true until the object is destroyed.
        LockedScreen screen;
        EXPECT_TRUE(ScreenLocked());
        EXPECT_FALSE(knobs.Active());
        screen.Play({"1", "2"});
        EXPECT_TRUE(ScreenLocked()) << "until the lock is gone";
    }
    EXPECT_FALSE(ScreenLocked());
    EXPECT_TRUE(knobs.Active());
}

} // namespace
