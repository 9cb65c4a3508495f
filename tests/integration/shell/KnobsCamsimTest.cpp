// The control surface on the video adjust page against the simulator: a knob step reaches the
// camera and comes back as its new value, and the displays and lamp follow the current camera; on
// the overview a knob steps the tapped column on every camera.
#include "CamsimSurface.h"

#include "model/uFunctionIds.h"
#include "shell/FCamSelection.h"
#include "model/uNSGroups.h"
#include "shell/FMain.h"
#include "shell/FOverview.h"
#include "shell/uFormController.h"
#include "shell/uProgramHooks.h"
#include "shell/uVAParameters.h"
#include "status/uSystemStatusEx.h"
#include "widgets/uFunctionGroups.h"
#include "widgets/uNSLedWidgets.h"
#include "widgets/uNSWidgets.h"

#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives a real page from raw knob reports. Turn queues reports on the simulated panel, the knobs
// pass them to the camera function of the focused row, and the tests wait until the value held in
// the registry has changed. Replies arrive asynchronously, so those checks sit inside Until. The
// fixture connects the model to the pages before it makes the page, and a test has to select its
// cameras before their rows and displays can be checked.
constexpr std::uint16_t LampId = SurfaceLampId;

struct KnobsCamsimTest : ::testing::Test, CamsimSurface {
    std::unique_ptr<TF_VideoAdjust> Page;

    KnobsCamsimTest()
    {
        StartWithSurface({"--systems", "1-2"});
        ConnectModelToPages();
        Page = std::make_unique<TF_VideoAdjust>();
        Page->FormShow();
    }
    // The model is disconnected before the page is destroyed, so a late camera reply cannot reach
    // widgets that are gone. The page goes before the knobs, whose focus may still be one of its
    // rows.
    ~KnobsCamsimTest() override
    {
        FreeCameraSelection();
        DisconnectModelFromPages();
        Page.reset();
        Knobs.reset();
        Usb.reset();
    }
    TVek3Parameters* Area() const { return Page->findChild<TVek3Parameters*>("Vek3Parameters1"); }
    // The order of calls sets the places in the selection: after Select(1) and Select(2), place 0
    // is camera 1 and place 1 is camera 2. ASSERT_TRUE returns from this helper only.
    void Select(int number)
    {
        ASSERT_TRUE(Until([&] { return Registry->SystemByNumber(number)->Online(); }));
        Registry->Selection().Add(Registry->SystemByNumber(number));
        Registry->SystemByNumber(number)->Activate();
    }
    // Gives null as long as the camera has not got that function, so tests wait for it before they
    // use the result.
    TNSFunctionBase* CameraFunction(int number, std::uint16_t id) const
    {
        return Registry->SystemByNumber(number)->FindFunction(id, DeviceCamera);
    }
    // A report holds one signed step for each of six knobs: 1 is a step up, and 255, read as a
    // signed byte, is -1, a step down. The all-zero report that follows puts the knobs back at
    // rest. A knob above 5 makes at() throw.
    void Turn(std::uint8_t knob, std::uint8_t step)
    {
        std::array<std::uint8_t, 6> steps{};
        steps.at(knob) = step;
        Panel->QueueInput(panel::KnobReportOf(steps));
        Panel->QueueInput(panel::KnobReportOf({}));
    }
};

} // namespace

TEST_F(KnobsCamsimTest, AKnobStepsTheFocusedRowOfTheCurrentCamera)
{
    Select(1);
    // The rows are built from the functions the camera reports, so the widget appears some time
    // after the camera is activated.
    ASSERT_TRUE(Until([&] { return Area()->FindWidget(MasterBlackId) != nullptr; }));
    TNSWidget* masterBlack = Area()->FindWidget(MasterBlackId);
    auto* row = dynamic_cast<TGroup*>(masterBlack->parentWidget());
    ASSERT_NE(row, nullptr);
    Page->Vek3Parameters1FocusChanged(row); // the operator taps the row
    ASSERT_EQ(Knobs->FocusGroup(), row);

    // The page may rebuild its rows meanwhile (the camera's files arriving): keep the knob, not the widget.
    const std::uint8_t knob = masterBlack->FKnobPosition;
    TNSFunctionBase* function = CameraFunction(1, MasterBlackId);
    const std::int32_t before = function->Value();
    Turn(knob, 1);
    // Only the direction is checked, which leaves the size of a step open.
    ASSERT_TRUE(Until([&] { return function->Value() > before; })) << "the camera answers with its new value";
    const std::int32_t up = function->Value();
    Turn(knob, 255); // one step down
    ASSERT_TRUE(Until([&] { return function->Value() < up; }));
}

TEST_F(KnobsCamsimTest, TheDisplaysAndTheLampFollowTheCurrentCamera)
{
    Select(1);
    Select(2);
    ASSERT_TRUE(Until([&] { return CameraFunction(2, LampId) && CameraFunction(1, LampId); }));
    // The lamps get opposite values, so the lamp report alone tells which camera the surface
    // follows.
    CameraFunction(1, LampId)->SendValue(0);
    CameraFunction(2, LampId)->SendValue(1);
    ASSERT_TRUE(Until([&] { return CameraFunction(1, LampId)->Value() == 0 && CameraFunction(2, LampId)->Value() == 1; }));
    ASSERT_TRUE(Until([&] { return !Panel->Outputs(panel::LampReport).empty(); }));
    EXPECT_EQ(Panel->Outputs(panel::LampReport).back()[1], 0) << "camera 1's lamp";
    EXPECT_EQ(Panel->Outputs(panel::Display0Report).back()[1], 'F');

    // FCurrent is a place in the selection counted from 0, so 1 means camera 2. It is set directly
    // here, and the refresh then brings the surface into line.
    Registry->FCurrent = 1;
    Page->RefreshPage(nullptr);
    EXPECT_EQ(Knobs->SystemIndex(), 1);
    // Read without a wait: the new lamp report has to be out when RefreshPage returns.
    EXPECT_EQ(Panel->Outputs(panel::LampReport).back()[1], 1) << "camera 2's lamp";
    ASSERT_FALSE(Knobs->IrisDisplay().GetDisplayFunctions().empty());
    EXPECT_EQ(Knobs->IrisDisplay().GetDisplayFunctions().front()->System(), 2);
}

TEST_F(KnobsCamsimTest, OnTheOverviewAKnobStepsTheTappedColumnOnEveryCamera)
{
    Select(1);
    Select(2);
    Registry->FCurrent = 0;
    ASSERT_TRUE(Until([&] { return CameraFunction(1, MasterBlackId) && CameraFunction(2, MasterBlackId); }));
    FillFromMaster(OverviewSelection(), TGroupSet{1ULL << 2}); // the Black page
    TF_Overview* overview = FormController().ShowForm<TF_Overview>();
    // The guard also frees the forms when an ASSERT leaves the test early, so they are gone before
    // the fixture's destructor runs.
    const auto freeForms = qScopeGuard([] { FormController().FreeForms(); });
    TSystemStatusEx* grid = overview->Grid();
    ASSERT_TRUE(Until([&] { return grid->RowCount() == 2 && overview->Updater().Idle() && !overview->Updater().FPending; }));
    int column = 0;
    while (column < grid->ColumnCount() && !grid->Column(column)->SubHeaderOf(MasterBlackId))
        ++column;
    ASSERT_LT(column, grid->ColumnCount());
    // The column is scrolled into view before its position is used, since the clicks below need
    // coordinates inside the grid.
    grid->SetFirstColumn(column);

    QTest::mouseClick(grid, Qt::LeftButton, {}, QPoint(grid->ColumnX(column) + 5, 5)); // its header: every camera
    QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(column, 0).center());
    ASSERT_TRUE(grid->Overlay());
    ASSERT_EQ(Knobs->FocusGroup(), grid->Overlay()) << "the knobs follow the editing row laid over the tapped cell";
    Page->RefreshPage(nullptr); // the hidden video adjust page rebuilds, as it does when its camera changes
    ASSERT_EQ(Knobs->FocusGroup(), grid->Overlay()) << "a hidden page leaves the knobs alone";
    std::uint8_t knob = 0;
    for (const TNSWidget* widget : grid->Overlay()->Widgets())
        if (widget->FFunctionId == MasterBlackId)
            knob = widget->FKnobPosition;
    const std::int32_t before1 = CameraFunction(1, MasterBlackId)->Value();
    const std::int32_t before2 = CameraFunction(2, MasterBlackId)->Value();
    Turn(knob, 1);
    // One turn has to raise both cameras, though only the cell in row 0 was tapped.
    EXPECT_TRUE(Until([&] { return CameraFunction(1, MasterBlackId)->Value() > before1; }));
    EXPECT_TRUE(Until([&] { return CameraFunction(2, MasterBlackId)->Value() > before2; })) << "all-systems editing";
}
