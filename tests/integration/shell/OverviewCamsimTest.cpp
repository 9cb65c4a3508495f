// The settings overview against the simulator: a row per selected camera, the bottom strip
// following the focused row, the horizontal range of the columns, and a cancelled camera
// selection leaving the grid as it was.
#include "CamsimRegistry.h"

#include "controls/uScrollBar.h"
#include "model/uNSGroups.h"
#include "shell/FCamSelection.h"
#include "shell/FOverview.h"
#include "shell/uProgramHooks.h"
#include "status/uSystemStatusEx.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs the overview page on three selected cameras without putting its window on the screen.
// ShowWith waits for the cameras' functions, fills the group selection and calls FormShow, then
// waits until the grid has its rows and the updater has nothing left to do. The tests then work
// the grid, the scroll bar and the camera button directly, so ShowWith has to come first in each
// of them.
constexpr std::uint16_t GainRedId = 513;

struct OverviewCamsimTest : ::testing::Test, CamsimRegistry {
    std::unique_ptr<TF_Overview> Page;

    OverviewCamsimTest()
    {
        StartCamsim({"--systems", "1-3"});
        ConnectModelToPages();
        SelectOnline(1, 3);
        Registry->FCurrent = 0;
        Page = std::make_unique<TF_Overview>();
    }
    ~OverviewCamsimTest() override
    {
        Page.reset();
        FreeCameraSelection();
        DisconnectModelFromPages();
    }
    // Shows the page with the groups as its selection once the cameras have their functions.
    void ShowWith(const TGroupSet& groups)
    {
        for (int number = 1; number <= 3; ++number)
            ASSERT_TRUE(Until([&] { return Registry->SystemByNumber(number)->FindFunction(GainRedId, DeviceCamera); })) << number;
        // The groups are set before FormShow, so the grid is laid out with them.
        FillFromMaster(OverviewSelection(), groups);
        Page->FormShow();
        ASSERT_TRUE(Until([&] { return Page->Grid()->RowCount() == 3 && Page->Updater().Idle() && !Page->Updater().FPending; }));
    }
    TVekScrollBar* Bar(const char* name) const { return Page->findChild<TVekScrollBar*>(name); }
};

} // namespace

TEST_F(OverviewCamsimTest, EveryCameraHasARowAndTheBottomFollowsTheFocusedOne)
{
    ShowWith(TGroupSet{(1ULL << 0) | (1ULL << 2)});
    EXPECT_GT(Page->Grid()->ShownColumnCount(), 1) << "the rows of the Gain and Black pages";
    EXPECT_EQ(Page->findChild<QLabel*>("L_CamNr")->text(), "1");
    // Rows count from 0 and cameras from 1, so row 2 makes FCurrent 2 and the label "3".
    Page->Grid()->FocusRow(2);
    EXPECT_EQ(Registry->FCurrent, 2);
    EXPECT_EQ(Page->findChild<QLabel*>("L_CamNr")->text(), "3");
}

TEST_F(OverviewCamsimTest, TheHorizontalRangeLeavesTheLastFourColumnsInView)
{
    ShowWith(TGroupSet{GroupRange(0, 16)});
    const int shown = Page->Grid()->ShownColumnCount();
    ASSERT_GT(shown, 4);
    // With 10 columns, for example, the bar would end at 6, where columns 6 to 9 are still in
    // view.
    EXPECT_EQ(Bar("HScrollBar")->Max(), shown - 4);
    Bar("HScrollBar")->SetCur(2);
    EXPECT_GT(Page->Grid()->FirstColumn(), 0) << "the bar scrolls the grid";
}

TEST_F(OverviewCamsimTest, ACancelledCameraSelectionLeavesTheGridAsItWas)
{
    ShowWith(TGroupSet{(1ULL << 0) | (1ULL << 2)});
    bool gridHiddenMeanwhile = false;
    // The timer is set before the click because But_CamerasClick does not return until the modal
    // dialog closes. The lambda runs inside the dialog's own event loop; if it never ran, the flag
    // would stay false and the test would fail.
    QTimer::singleShot(0, [&] {
        // The page itself is not shown, so isVisible would be false either way; isVisibleTo tells
        // whether the grid was hidden within the page.
        gridHiddenMeanwhile = !Page->Grid()->isVisibleTo(Page.get());
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    Page->But_CamerasClick();
    EXPECT_TRUE(gridHiddenMeanwhile);
    EXPECT_TRUE(Page->Grid()->isVisibleTo(Page.get()));
    EXPECT_EQ(Page->Grid()->RowCount(), 3);
    EXPECT_EQ(Registry->Selection().Count(), 3u);
}
