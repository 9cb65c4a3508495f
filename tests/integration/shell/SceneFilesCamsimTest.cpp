// The scene files page against the simulator: a row per selected camera, a column per kind of
// file slot, and a command given on a slot of a marked column runs on the whole column; the
// scene file editor sends a file into a slot of every selected camera.
#include "CamsimRegistry.h"

#include "model/uNSFile.h"
#include "Taps.h"
#include "shell/FCamSelection.h"
#include "shell/FFileEdit.h"
#include "shell/FSceneFiles.h"
#include "shell/FSendSceneFile.h"
#include "shell/uProgramHooks.h"
#include "controls/uScrollBar.h"
#include "widgets/uNSCamTypeWidgets.h"
#include "widgets/uNSWidgets.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Exercises the scene file grid with three cameras and, in the last test, with none, three and
// nine. Commands go in either through a grid widget, where the page can spread them over a marked
// column, or straight to a slot's function. Results are read from the state of the slot functions,
// which changes as the cameras answer. The grid fills in after FormShow, so the fixture's tests
// wait for GridComplete before they touch a cell.
constexpr std::uint16_t GainRedId = 513;

struct SceneFilesCamsimTest : ::testing::Test, CamsimRegistry {
    std::unique_ptr<TF_SceneFiles> Page;

    SceneFilesCamsimTest()
    {
        StartCamsim({"--systems", "1-3"});
        ConnectModelToPages();
        SelectOnline(1, 3);
        Page = std::make_unique<TF_SceneFiles>();
        Page->FormShow();
    }
    // The model is disconnected first, so that no change in it reaches the page while the page is
    // being destroyed.
    ~SceneFilesCamsimTest() override
    {
        FreeCameraSelection();
        DisconnectModelFromPages();
        Page.reset();
    }
    // A key is the kind of slot, an underscore and the camera's place in the selection from 0:
    // "3_1" is kind 3 on camera 2. The result is null while the grid has no such widget, or when
    // its first control function is not a file function.
    TNSFileFunction* Slot(const std::string& key) const
    {
        const TNSWidget* widget = Page->Grid()->FindWidget(key);
        return widget ? dynamic_cast<TNSFileFunction*>(widget->GetControlFunctions().front()) : nullptr;
    }
    // "6_2" is the last kind on the third camera. Five columns alone would not show that the rows
    // of all three cameras are there.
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
    // The tap does two things that are checked below: it marks the whole column and makes camera 2
    // the current one.
    Page->SceneFileGrid1FocusChanged(cell); // the operator taps camera 2's slot
    ASSERT_TRUE(TSystemStatus::ColumnOf(cell)->Marked());
    EXPECT_EQ(Page->findChild<QLabel*>("L_CamNr")->text(), "2");

    // The command goes through the widget, as an operator's would, and so reaches the page, which
    // repeats it down the marked column. It is given on camera 2's cell, yet all three slots have
    // to succeed.
    Page->Grid()->FindWidget("2_1")->ChangeValue(FileStore);
    for (const char* key : {"2_0", "2_1", "2_2"})
        EXPECT_TRUE(Until([&] { return Slot(key)->FState == FileStateSuccessful; })) << key;
    EXPECT_NE(Slot("3_0")->FState, FileStateSuccessful) << "other columns are left alone";
}

TEST_F(SceneFilesCamsimTest, WithoutAMarkedColumnACommandStaysOnItsSlot)
{
    ASSERT_TRUE(Until([&] { return GridComplete(); }));
    // No cell was tapped before, so no column is marked and the command has nothing to spread
    // over.
    Page->Grid()->FindWidget("1_2")->ChangeValue(FileStore);
    ASSERT_TRUE(Until([&] { return Slot("1_2")->FState == FileStateSuccessful; }));
    EXPECT_EQ(Slot("1_0")->FState, FileStateIdle);
    EXPECT_EQ(Slot("1_1")->FState, FileStateIdle);
}

TEST_F(SceneFilesCamsimTest, TheEditorSendsItsFileIntoTheChosenSlotOfEveryCamera)
{
    ASSERT_TRUE(Until([&] { return GridComplete(); }));
    const auto gain = [this](int number) { return Registry->SystemByNumber(number)->FindFunction(GainRedId, DeviceCamera); };
    // The shift of 20 gives camera 1 a new gain, which is then stored in the file. Finding that
    // value on cameras 2 and 3 later shows that the file's contents arrived.
    const std::int32_t sent = gain(1)->Value() + 20;
    gain(1)->SendValue(sent);
    ASSERT_TRUE(Until([&] { return gain(1)->Value() == sent; }));
    QTemporaryDir folder;
    const std::string saved = folder.filePath("studio.tsf").toStdString();
    // Stands in for the save dialog: it fills in the path and returns true, as if the operator had
    // confirmed.
    FileHooks().ChooseSaveFile = [&](std::string& path, std::string&, const std::string&) {
        path = saved;
        return true;
    };
    // The order matters: the store puts the current gain into the slot, and the save then writes
    // that slot to the file the editor opens below.
    for (const std::uint8_t command : {FileStore, FileSaveToUsb}) {
        Slot("1_0")->SendValue(command);
        ASSERT_TRUE(Until([&] { return Slot("1_0")->FState != FileStateBusy; }));
        ASSERT_EQ(Slot("1_0")->StateText(), "Succesful") << CommandText(command);
    }

    TF_FileEdit editor;
    ASSERT_TRUE(editor.OpenFile(saved));
    const std::vector<std::uint8_t> types = SendableSlotTypes();
    EXPECT_EQ(types, (std::vector<std::uint8_t>{1, 2, 3, 4, 6})) << "the camera heads' slots, once each";
    // Set up before the call because ChooseSendSlotType blocks in a modal dialog; the tap happens
    // inside that dialog's event loop and ends it.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        Tap(dialog->findChild<QWidget*>("But_Type3"));
    });
    EXPECT_EQ(ChooseSendSlotType(types), std::optional<std::uint8_t>(3));

    ASSERT_TRUE(editor.SendToCameras(3));
    for (const char* key : {"3_0", "3_1", "3_2"})
        EXPECT_TRUE(Until([&] { return Slot(key)->FState == FileStateSuccessful; })) << key;
    // Camera 1 is left out, since it has held this gain from the start and would prove nothing.
    for (int number : {2, 3}) // the narrowed file goes on air at once
        EXPECT_TRUE(Until([&] { return gain(number)->Value() == sent; })) << number;
    EXPECT_EQ(Slot("2_1")->FState, FileStateIdle) << "other slots are left alone";
}

// Seven rows and four kinds of slot show at once; the scroll bars reach the rest.
TEST(SceneFilesEdgeCasesTest, TheGridLabelsAndScrollRangesFollowTheSelection)
{
    struct Fixture : CamsimRegistry {
    } f;
    f.StartCamsim({"--systems", "1-9"});
    ConnectModelToPages();
    for (int number = 1; number <= 9; ++number) {
        ASSERT_TRUE(f.Until([&] { return f.Registry->SystemByNumber(number)->Online(); }));
        // All nine are activated once, so the cases below differ only in which cameras are
        // selected.
        f.Registry->SystemByNumber(number)->Activate();
    }
    struct Case {
        int selected;
        int verticalRange;
        int horizontalRange; // the cameras keep five kinds of slot
        const char* cameraType;
        const char* cameraNumber;
    };
    // The ranges are what does not fit: 9 rows less 7 shown gives 2, and 5 kinds less 4 shown
    // gives 1. Three rows fit, so their range is 0, and an empty grid has no range either way. A
    // null camera type means that the label is not checked.
    const Case cases[] = {{0, 0, 0, "select", "cam"}, {3, 0, 1, nullptr, "1"}, {9, 2, 1, nullptr, "1"}};
    {
        // One page serves all cases in turn, so each also checks that nothing remains from the one
        // before. The inner block destroys the page before the model is disconnected and the
        // simulator stops.
        TF_SceneFiles page;
        TSelectedSystems& selection = f.Registry->Selection();
        for (const Case& c : cases) {
            // Removing an entry moves the others up, so taking the first until none is left
            // empties the list.
            while (selection.Count() > 0)
                selection.Remove(selection.At(0));
            for (int number = 1; number <= c.selected; ++number)
                selection.Add(f.Registry->SystemByNumber(number));
            // With nothing selected there is no current place, which -1 stands for.
            f.Registry->FCurrent = c.selected > 0 ? 0 : -1;
            page.FormShow();
            // With no camera this makes "6_-1", which is never looked up because the condition
            // below is already true for 0.
            const std::string lastCell = "6_" + std::to_string(c.selected - 1);
            EXPECT_TRUE(f.Until([&] { return c.selected == 0 || page.Grid()->FindWidget(lastCell); })) << c.selected;
            EXPECT_EQ(page.Grid()->Columns().empty(), c.selected == 0) << c.selected;
            EXPECT_EQ(page.findChild<TVekScrollBar*>("VScrollBar")->Max(), c.verticalRange) << c.selected;
            EXPECT_EQ(page.findChild<TVekScrollBar*>("HScrollBar")->Max(), c.horizontalRange) << c.selected;
            EXPECT_EQ(page.findChild<QLabel*>("L_CamNr")->text(), c.cameraNumber) << c.selected;
            if (c.cameraType) {
                EXPECT_EQ(page.findChild<TNSCamTypeWidgets*>("NSCamTypeWidgets1")->DisplayText(), c.cameraType);
            }
        }
        FreeCameraSelection();
    }
    DisconnectModelFromPages();
}
