// The scene files page against the simulator: a row per selected camera, a column per kind of
// file slot, and a command given on a slot of a marked column runs on the whole column.
#include "CamsimRegistry.h"

#include "model/uNSFile.h"
#include "shell/FCamSelection.h"
#include "shell/FSceneFiles.h"
#include "shell/uProgramHooks.h"
#include "widgets/uNSWidgets.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

struct SceneFilesCamsimTest : ::testing::Test, CamsimRegistry {
    std::unique_ptr<TF_SceneFiles> Page;

    SceneFilesCamsimTest()
    {
        StartCamsim({"--systems", "1-3"});
        ConnectModelToPages();
        for (int number = 1; number <= 3; ++number) {
            EXPECT_TRUE(Until([&] { return Registry->SystemByNumber(number)->Online(); }));
            Registry->Selection().Add(Registry->SystemByNumber(number));
            Registry->SystemByNumber(number)->Activate();
        }
        Page = std::make_unique<TF_SceneFiles>();
        Page->FormShow();
    }
    ~SceneFilesCamsimTest() override
    {
        FreeCameraSelection();
        DisconnectModelFromPages();
        Page.reset();
    }
    TNSFileFunction* Slot(const std::string& key) const
    {
        const TNSWidget* widget = Page->Grid()->FindWidget(key);
        return widget ? dynamic_cast<TNSFileFunction*>(widget->GetControlFunctions().front()) : nullptr;
    }
    bool GridComplete() const { return Page->Grid()->Columns().size() == 5 && Slot("6_2"); }
};

} // namespace

TEST_F(SceneFilesCamsimTest, EveryCameraHasARowAndEveryKindOfSlotAColumn)
{
    ASSERT_TRUE(Until([&] { return GridComplete(); }));
    std::vector<std::string> keys;
    for (const TColumn* column : Page->Grid()->Columns())
        keys.push_back(column->Key());
    EXPECT_EQ(keys, (std::vector<std::string>{"1", "2", "3", "4", "6"}));
    for (const std::string& column : keys)
        for (int position = 0; position < 3; ++position) {
            const TGroup* cell = Page->Grid()->FindCell(column + "_" + std::to_string(position));
            EXPECT_TRUE(cell && cell->isVisibleTo(Page->Grid())) << column << "_" << position;
        }
    EXPECT_EQ(Page->Grid()->FindWidget("1_0")->DisplayText(), "Scene 1");
    EXPECT_EQ(Page->Grid()->FindWidget("6_2")->DisplayText(), "Customer");
    EXPECT_EQ(Page->findChild<QLabel*>("L_CamNr")->text(), "1");
}

TEST_F(SceneFilesCamsimTest, AStoreOnAMarkedColumnStoresOnEveryCamera)
{
    ASSERT_TRUE(Until([&] { return GridComplete(); }));
    TGroup* cell = Page->Grid()->FindCell("2_1");
    Page->SceneFileGrid1FocusChanged(cell); // the operator taps camera 2's slot
    ASSERT_TRUE(TSystemStatus::ColumnOf(cell)->Marked());
    EXPECT_EQ(Page->findChild<QLabel*>("L_CamNr")->text(), "2");

    Page->Grid()->FindWidget("2_1")->ChangeValue(FileStore);
    for (const char* key : {"2_0", "2_1", "2_2"})
        EXPECT_TRUE(Until([&] { return Slot(key)->FState == FileStateSuccessful; })) << key;
    EXPECT_NE(Slot("3_0")->FState, FileStateSuccessful) << "other columns are left alone";
}

TEST_F(SceneFilesCamsimTest, WithoutAMarkedColumnACommandStaysOnItsSlot)
{
    ASSERT_TRUE(Until([&] { return GridComplete(); }));
    Page->Grid()->FindWidget("1_2")->ChangeValue(FileStore);
    ASSERT_TRUE(Until([&] { return Slot("1_2")->FState == FileStateSuccessful; }));
    EXPECT_EQ(Slot("1_0")->FState, FileStateIdle);
    EXPECT_EQ(Slot("1_1")->FState, FileStateIdle);
}
