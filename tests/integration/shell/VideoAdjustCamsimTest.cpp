// The video adjust page of a panel started with "Cont. Search": the simulated cameras that come on
// line are selected and the first one's functions appear without a tap.
#include "CamsimRegistry.h"

#include "shell/FCamSelection.h"
#include "shell/FMain.h"
#include "shell/uProgramHooks.h"
#include "shell/uVAParameters.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

constexpr std::uint16_t MasterGainId = 1026;

struct VideoAdjustCamsimTest : ::testing::Test, CamsimRegistry {
    std::unique_ptr<TF_VideoAdjust> Page;

    VideoAdjustCamsimTest()
    {
        // The simulator must be running before the page is made, because StartCamsim is what
        // creates the registry.
        StartCamsim({"--systems", "1-3"});
        ConnectModelToPages();
        Page = std::make_unique<TF_VideoAdjust>();
        Page->FormShow();
    }
    ~VideoAdjustCamsimTest() override
    {
        // The selection is freed and the model disconnected while the page still exists. The
        // registry goes last, in the base's destructor.
        FreeCameraSelection();
        DisconnectModelFromPages();
        Page.reset();
    }
    QString CameraNumber() const { return Page->findChild<QLabel*>("L_CamNr")->text(); }
};

} // namespace

TEST_F(VideoAdjustCamsimTest, ContinuousSearchSelectsTheCamerasAndShowsTheFirst)
{
    EXPECT_EQ(CameraNumber(), "cam");
    StartContinuousSearch();
    ASSERT_TRUE(Until([&] { return Registry->Selection().Count() == 3; }));
    EXPECT_EQ(Registry->CurrentSystem(), Registry->SystemByNumber(1));
    auto* area = Page->findChild<TVek3Parameters*>("Vek3Parameters1");
    ASSERT_TRUE(Until([&] { return area->FindWidget(MasterGainId) != nullptr; }));
    EXPECT_EQ(CameraNumber(), "1");
    for (int number = 1; number <= 3; ++number)
        EXPECT_TRUE(Registry->SystemByNumber(number)->Active()) << number;
}

TEST_F(VideoAdjustCamsimTest, ALostCameraIsNamedUntilItComesBack)
{
    // The port is noted while the simulator runs, so that the restarted one can be put back on it.
    // The registry is kept across the restart.
    const QString namePort = QString::number(Sim.NamePort());
    auto* area = Page->findChild<TVek3Parameters*>("Vek3Parameters1");
    const auto* notice = Page->findChild<QLabel*>("L_Waiting");
    ASSERT_TRUE(Until([&] { return Registry->SystemByNumber(2)->Online(); }));
    Registry->Selection().Add(Registry->SystemByNumber(2));
    Registry->SystemByNumber(2)->Activate();
    ASSERT_TRUE(Until([&] { return area->FindWidget(MasterGainId) != nullptr; }));
    // isHidden reports only the label's own hidden flag, so it works although this test never
    // shows the page itself.
    EXPECT_TRUE(notice->isHidden());

    Sim.Stop(); // the links break
    // A silent peer takes 12 virtual seconds to be lost. With a budget of 5, the notice has to
    // come from the broken link itself.
    ASSERT_TRUE(Until([&] { return !notice->isHidden(); }, 5000));
    EXPECT_EQ(notice->text(), "Camera 2 lost - waiting for it to come back");
    EXPECT_EQ(CameraNumber(), "2");

    StartCamsim({"--systems", "1-3", "--name-port", namePort});
    ASSERT_TRUE(Until([&] { return notice->isHidden(); }));
    // The widget is looked up afresh in each round, as it may be absent for a while; it must also
    // be shown within its area.
    ASSERT_TRUE(Until([&] { return area->FindWidget(MasterGainId) && area->FindWidget(MasterGainId)->isVisibleTo(area); }));
}
