/*
 * These tests move a scroll bar by calls and by mouse and check its position, its change reports
 * and its painting. The bar starts at 0 in a range of 0 to 10, and the handler stores the new and
 * the previous position of each change, so a test can check both how often and with what values it
 * was called.
 */
#include <QTest>

#include "ControlsFixture.h"
#include "controls/uScrollBar.h"

namespace {

class ScrollBarTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        Bar = new TVekScrollBar(&Host);
        Bar->setObjectName("VScrollBar");
        Bar->setGeometry(0, 0, 28, 328);
        Bar->SetMin(0);
        Bar->SetMax(10);
        Bar->OnCurChange = [this](TVekScrollBar* sender) { Changes.push_back({sender->Cur(), sender->PrevCur()}); };
        Host.show();
    }

    TVekScrollBar* Bar = nullptr;
    std::vector<std::pair<int, int>> Changes; // Cur and PrevCur at each change
};

} // namespace

TEST_F(ScrollBarTest, SetCurClampsAndReportsOnlyChanges)
{
    Bar->SetCur(4);
    // 25 is clamped to 10 and reported as such, so the next call changes nothing and stays silent;
    // -3 then ends at 0.
    Bar->SetCur(25);
    Bar->SetCur(10);
    Bar->SetCur(-3);
    EXPECT_EQ(Changes, (std::vector<std::pair<int, int>>{{4, 0}, {10, 4}, {0, 10}}));
}

TEST_F(ScrollBarTest, LoweringMaxBelowCurMovesCur)
{
    Bar->SetCur(8);
    Changes.clear();
    Bar->SetMax(5);
    EXPECT_EQ(Changes, (std::vector<std::pair<int, int>>{{5, 8}})); // the handler sees the old position
    // Once the handler has returned, the previous position catches up with the current one.
    EXPECT_EQ(Bar->PrevCur(), 5);
    Bar->SetMax(7);
    EXPECT_EQ(Changes.size(), 1u);

    Bar->SetMin(6);
    EXPECT_EQ(Bar->Cur(), 6);
    EXPECT_EQ(Bar->PrevCur(), 6);
}

TEST_F(ScrollBarTest, StepsStopAtTheEnds)
{
    Bar->StepUp();
    EXPECT_EQ(Bar->Cur(), 0);
    Bar->StepDown();
    EXPECT_EQ(Bar->Cur(), 1);
    Bar->SetCur(10);
    Bar->StepDown();
    EXPECT_EQ(Bar->Cur(), 10);
    Bar->StepUp();
    EXPECT_EQ(Bar->Cur(), 9);
}

TEST_F(ScrollBarTest, ThumbCentreFollowsThePointer)
{
    QTest::mousePress(Bar, Qt::LeftButton, {}, QPoint(14, 178));
    EXPECT_EQ(Bar->Cur(), 5);
    EXPECT_TRUE(Bar->Tracking());
    QTest::mouseMove(Bar, QPoint(14, 320));
    EXPECT_EQ(Bar->Cur(), 10);
    QTest::mouseRelease(Bar, Qt::LeftButton, {}, QPoint(14, 320));
    EXPECT_FALSE(Bar->Tracking());
    QTest::mouseMove(Bar, QPoint(14, 20));
    EXPECT_EQ(Bar->Cur(), 10);

    Bar->setGeometry(0, 0, 371, 28); // horizontal: the same with the sides exchanged
    // With 14 off each end, 343 of the 371 remain. 343 * 3 / 10 is cut to 102, slightly less than
    // three tenths, and the bar still has to settle on 3 and not 2.
    QTest::mouseClick(Bar, Qt::LeftButton, {}, QPoint(14 + 343 * 3 / 10, 14));
    EXPECT_EQ(Bar->Cur(), 3);
}

TEST_F(ScrollBarTest, PaintsTrackAndThumbInTheSchemeDefaults)
{
    Bar->SetRLeft(8);
    const QColor track(128, 128, 128), thumb(192, 192, 192);
    EXPECT_EQ(PixelAt(4, 100), HostColor);       // left of the inset track
    EXPECT_EQ(PixelAt(18, 10), thumb);           // thumb at the top for Cur 0
    EXPECT_EQ(PixelAt(18, 200), track);
    EXPECT_EQ(PixelAt(8, 200), QColor(Qt::white)); // track outline

    // The pixel checked is the one that showed the track a moment ago.
    Bar->SetMax(-1); // an empty range: the thumb fills the track
    EXPECT_EQ(PixelAt(18, 200), thumb);
}
