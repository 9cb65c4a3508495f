// The function selection as the program wires it: the video adjust page starts with the selection
// kept in its ".vaf" file, F-SELECT changes it through the dialog and keeps it there, and the scene
// file editor narrows its file through the same dialog.
#include "shell/uProgramHooks.h"

#include "../common/CommonFixtures.h"
#include "../files/FileDialogFixture.h"
#include "FakeDevice.h"
#include "controls/uSelectionPanels.h"
#include "files/FFunctionSelect.h"
#include "model/uNSGroups.h"
#include "model/uNSSceneFile.h"
#include "model/uNSSystem.h"
#include "shell/FFileEdit.h"
#include "shell/FMain.h"
#include "shell/uVAParameters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

const std::string CompleteFile = std::string(TAVRIN_CORPUS_DIR) + "/scenefile/complete";

std::unique_ptr<TFunctionTable> FromMaster(const TGroupSet& groups)
{
    auto table = std::make_unique<TFunctionTable>();
    FillFromMaster(*table, groups);
    return table;
}

// What the page would start with now.
std::unique_ptr<TFunctionTable> StoredSelection()
{
    // Null means that the file could not be loaded, which the tests read as nothing kept yet.
    auto table = std::make_unique<TFunctionTable>();
    if (!LoadFilterFile(*table, VideoAdjustSelectionPath()))
        return nullptr;
    return table;
}

// The cast is unchecked, so the dialog name in the step and the type handed to the action must
// belong together.
TModalScript::TStep InFunctionSelect(const std::function<void(TF_FunctionSelect&)>& act)
{
    return {"F_FunctionSelect", [act](QWidget* dialog) { act(*static_cast<TF_FunctionSelect*>(dialog)); }};
}

// The program's wiring, with the program folder in a temporary folder.
struct SelectionFilesTest : ::testing::Test {
    VirtualPlatform Platform;
    TAllSystems Registry;
    TTemporarySettings Settings;

    SelectionFilesTest()
    {
        // The folder is redirected before any page exists, so that the selection file is looked
        // for and written in the temporary folder.
        Paths().ProgramFolder = Settings.Path("program");
        QDir().mkpath(QString::fromStdString(Paths().ProgramFolder));
        ConnectModelToPages();
    }
    ~SelectionFilesTest() override
    {
        // The active table outlives the fixture, so it is emptied here; otherwise its entries
        // would carry over into the next test.
        DisconnectModelFromPages();
        ClearTable(ActiveTable());
    }
};

} // namespace

TEST_F(SelectionFilesTest, TheVideoAdjustPageStartsWithTheSelectionItKept)
{
    // The file must exist before the page is constructed, because construction is when the
    // selection is read.
    const std::unique_ptr<TFunctionTable> black = FromMaster(TGroupSet().set(2));
    ASSERT_TRUE(SaveFilterFile(VideoAdjustSelectionPath(), *black));
    TF_VideoAdjust kept;
    EXPECT_TRUE(TablesEqual(VideoAdjustSelection(), *black));

    // With the file gone, a new page has to fall back to the default camera groups and not keep
    // the selection the first page put into the shared table.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(VideoAdjustSelectionPath())));
    TF_VideoAdjust fresh;
    EXPECT_TRUE(TablesEqual(VideoAdjustSelection(), *FromMaster(DefaultCameraGroups)));
}

TEST_F(SelectionFilesTest, FSelectKeepsAConfirmedSelectionForTheNextStart)
{
    const std::unique_ptr<TFunctionTable> all = FromMaster(SelectableGroups);
    {
        TF_VideoAdjust page;
        page.FormShow();
        // The script is set up before the click because the dialog is modal: the click handler
        // returns only after the dialog has closed.
        TModalScript cancelled({InFunctionSelect([](TF_FunctionSelect& d) {
            Tap(&d, "But_All");
            Tap(&d, "But_Cancel");
        })});
        page.But_FunctionSelectClick();
        EXPECT_EQ(StoredSelection(), nullptr) << "a cancelled selection is not kept";
        EXPECT_TRUE(TablesEqual(VideoAdjustSelection(), *FromMaster(DefaultCameraGroups)));

        TModalScript confirmed({InFunctionSelect([](TF_FunctionSelect& d) {
            Tap(&d, "But_All");
            Tap(&d, "But_Ok");
        })});
        page.But_FunctionSelectClick();
        EXPECT_TRUE(TablesEqual(VideoAdjustSelection(), *all));
        const std::unique_ptr<TFunctionTable> stored = StoredSelection();
        ASSERT_NE(stored, nullptr);
        EXPECT_TRUE(TablesEqual(*stored, *all));
    }
    // Emptying the shared selection proves that the next page gets it from the file and not from
    // what the first page left in memory.
    ClearTable(VideoAdjustSelection());
    TF_VideoAdjust next;
    EXPECT_TRUE(TablesEqual(VideoAdjustSelection(), *all));
}

TEST_F(SelectionFilesTest, TheSceneFileEditorNarrowsItsFileThroughTheDialog)
{
    TF_FileEdit editor;
    ASSERT_TRUE(editor.OpenFile(CompleteFile));
    const auto shown = [&editor](std::uint16_t id) {
        return editor.findChild<TVek3Parameters*>("Vek3Parameters1")->FindWidget(id) != nullptr;
    };
    // Both functions are shown at first, so that 739 missing at the end can only come from the
    // filter.
    ASSERT_TRUE(shown(513));
    ASSERT_TRUE(shown(739));

    TModalScript script({InFunctionSelect([](TF_FunctionSelect& d) {
        // Everything is switched off, then a click on the Gain parent selects its functions again,
        // which is why 513 and 1026 stay. Posted events are delivered before the confirming tap,
        // so the dialog has dealt with the click by then.
        d.Functions()->SetAll(false);
        QTest::mouseClick(d.Functions()->ParentByName("Gain"), Qt::LeftButton, {}, QPoint(30, 10));
        QCoreApplication::sendPostedEvents();
        Tap(&d, "But_Ok");
    })});
    editor.But_FilterClick();
    EXPECT_TRUE(shown(513));
    EXPECT_TRUE(shown(1026));
    EXPECT_FALSE(shown(739)) << "the camera temperature is no longer selected";
}
