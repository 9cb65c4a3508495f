/*
 * These tests press, hold and release a picture button and check when it clicks, when it stops
 * repeating and what it paints. Time is a virtual clock that moves only when a test advances it,
 * so the repeat ticks come in exact numbers without real waiting. The shared picture has a
 * transparent, a black and a red zone, and the x of a click or a grabbed pixel picks the zone. The
 * last test covers the diagnose button, which chooses its own picture.
 */
#include <QDialog>
#include <QTest>

#include "ControlsFixture.h"
#include "common/uSystemHelpers.h"
#include "controls/uNewTranBtn.h"
#include "platform/Platform.h"
#include "platform/VirtualScheduler.h"

#include <functional>

namespace {

// 40 x 20: the left quarter transparent, the next quarter black, the right half red.
QImage ScrollPicture()
{
    QImage picture = Filled(40, 20, Qt::red);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            picture.setPixelColor(x, y, x < 10 ? QColor(Qt::transparent) : QColor(Qt::black));
    return picture;
}

class NewTranBtnTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        Button = new TNewTranBtn(&Host);
        Button->setObjectName("But_ScrollUp");
        Button->SetPicture(ScrollPicture());
        Button->SetRepeating(false);
        Button->OnClick = [this](TNewTranBtn* sender) {
            EXPECT_EQ(sender, Button);
            ++Clicks;
        };
        Host.show();
    }
    void TearDown() override
    {
        // Host belongs to the base class and is destroyed after this class's members, so a button
        // left to it would outlive Clock. Deleting the button here also takes it off Host's list
        // of children.
        delete Button; // its repeat timer runs on the clock
        ControlsTest::TearDown();
    }
    // Both points lie in the red half, which reacts without extended reach.
    void Hold() { QTest::mousePress(Button, Qt::LeftButton, {}, QPoint(30, 10)); }
    void Release() { QTest::mouseRelease(Button, Qt::LeftButton, {}, QPoint(30, 10)); }
    void Wait(int ticks) { Clock.advance(ticks * TNewTranBtn::RepeatIntervalMs); }

    // Clock has to stay declared before Scope, which holds a pointer to it: members are destroyed
    // in reverse order, so Scope goes first.
    platform::VirtualScheduler Clock;
    platform::ScopedPlatform Scope{&Clock, nullptr, nullptr};
    TNewTranBtn* Button = nullptr;
    int Clicks = 0;
};

} // namespace

TEST_F(NewTranBtnTest, PictureSetsTheSize)
{
    EXPECT_EQ(Button->size(), QSize(40, 20));
}

TEST_F(NewTranBtnTest, ReactsOnlyOnOpaquePixelsUnlessExtendedReach)
{
    struct Case {
        int x;
        bool extendedReach;
        int clicks;
    };
    const Case cases[] = {
        {5, false, 0},  // transparent
        {15, false, 0}, // black
        {30, false, 1}, // red
        {5, true, 1},
        {15, true, 1},
    };
    for (const Case& c : cases) {
        Clicks = 0;
        Button->SetExtendedReach(c.extendedReach);
        QTest::mouseClick(Host.findChild<QWidget*>("But_ScrollUp"), Qt::LeftButton, {}, QPoint(c.x, 10));
        EXPECT_EQ(Clicks, c.clicks) << "x " << c.x << " extended reach " << c.extendedReach;
    }
}

TEST_F(NewTranBtnTest, HeldRepeatingButtonClicksEveryTickAndOnRelease)
{
    Button->SetRepeating(true);
    Hold();
    EXPECT_TRUE(Button->Pressed());
    // The press itself does not click. Three ticks give three clicks and the release adds the
    // fourth.
    Wait(3);
    EXPECT_EQ(Clicks, 3);
    Release();
    EXPECT_EQ(Clicks, 4);
    EXPECT_FALSE(Button->Pressed());
    Wait(3);
    EXPECT_EQ(Clicks, 4);
}

// Whatever takes the pointer from a held button ends its repeat for good: the repeat does not
// come back when the pointer is free again, and the release that may follow does not click.
TEST_F(NewTranBtnTest, TheRepeatEndsWhenTheButtonLosesThePointer)
{
    QWidget other(&Host);
    other.show();
    QDialog dialog;
    dialog.setModal(true);
    struct Case {
        const char* name;
        std::function<void()> take; // during the first repeated click
        std::function<void()> giveBack;
    };
    const Case cases[] = {
        {"a modal dialog opened by the click", [&] { dialog.show(); }, [&] { dialog.hide(); }},
        {"another control grabs the pointer", [&] { other.grabMouse(); }, [&] { other.releaseMouse(); }},
    };
    Button->SetRepeating(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clicks = 0;
        // Only the first click takes the pointer, so a repeat that went on would just raise the
        // count.
        Button->OnClick = [&](TNewTranBtn*) {
            if (++Clicks == 1)
                c.take();
        };
        Hold();
        Wait(3);
        c.giveBack();
        Wait(3);
        // If nothing ended the repeat, the two waits and this release would bring the count to 7
        // (3 + 3 + 1). It has to stay at 1.
        Release();
        EXPECT_EQ(Clicks, 1);
        EXPECT_FALSE(Button->Pressed());
    }
}

TEST_F(NewTranBtnTest, ExceptionFromARepeatedClickStopsTheRepeating)
{
    Button->SetRepeating(true);
    Button->OnClick = [this](TNewTranBtn*) {
        ++Clicks;
        throw std::runtime_error("handler failed");
    };
    Hold();
    // The tick runs the handler inside the clock's advance, so the exception comes out of Wait.
    // The button is never released here, so the ticks that follow show that the exception alone
    // ended the repeat.
    EXPECT_THROW(Wait(1), std::runtime_error);
    Wait(3);
    EXPECT_EQ(Clicks, 1);
}

TEST_F(NewTranBtnTest, DisabledButtonIsGreyAndLeavesItsBackgroundAlone)
{
    EXPECT_EQ(PixelAt(30, 10), QColor(Qt::red));
    Button->setEnabled(false);
    // Pure red counts with 30 percent of its 255, cut to 76, and that value goes into all three
    // channels.
    const int grey = 30 * 255 / 100;
    EXPECT_EQ(PixelAt(30, 10), QColor(grey, grey, grey));
    EXPECT_EQ(PixelAt(15, 10), QColor(Qt::black));
    EXPECT_EQ(PixelAt(5, 10), HostColor);
}

TEST_F(NewTranBtnTest, NormalFrameIsSunkenWhilePressed)
{
    Button->SetBorder(BStyle::BsNormal);
    // The corner pixel belongs to the frame, so comparing it before and during the press shows the
    // change without fixing the frame's colours.
    const QColor raisedTopLeft = PixelAt(0, 0);
    QTest::mousePress(Button, Qt::LeftButton, {}, QPoint(5, 10)); // a frame makes every point react
    EXPECT_TRUE(Button->Pressed());
    EXPECT_NE(PixelAt(0, 0), raisedTopLeft);
    QTest::mouseRelease(Button, Qt::LeftButton, {}, QPoint(5, 10));
    EXPECT_EQ(Clicks, 1);
}

TEST(DiagnoseButtonTest, DiagErrorShowsTheActivePictureWhateverWasSet)
{
    // QImage compares unequal when the formats differ, so both pictures are brought to one format
    // first.
    const QImage active = LoadResourceGif("DIAG_ACTIVE").convertToFormat(QImage::Format_ARGB32);
    const QImage inactive = LoadResourceGif("DIAG_INACTIVE").convertToFormat(QImage::Format_ARGB32);

    TDiagnoseButton button;
    EXPECT_EQ(button.Picture(), inactive);
    // This picture must not survive: each change of the error state puts in one of the two
    // built-in pictures, also when the error is cleared.
    button.SetPicture(Filled(5, 5, Qt::blue));
    button.SetDiagError(true);
    EXPECT_EQ(button.Picture(), active);
    button.SetDiagError(false);
    EXPECT_EQ(button.Picture(), inactive);
}
