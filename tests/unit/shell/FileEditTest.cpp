// The scene file editor with a file the panel wrote: it shows the file's functions, narrows them
// with the function selection and saves the narrowed file as a selective one.
#include "shell/FFileEdit.h"

#include "FakeDevice.h"
#include "common/uPaths.h"
#include "model/uNSGroups.h"
#include "model/uNSSceneFile.h"
#include "shell/FMain.h"
#include "shell/uVAParameters.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const std::string CompleteFile = std::string(TAVRIN_CORPUS_DIR) + "/scenefile/complete";

// A table is indexed by function id and holds null where a function is not selected, so its size
// says nothing about how many are; only the non-null slots count.
std::size_t Entries(const TFunctionTable& table)
{
    return std::size_t(std::count_if(table.begin(), table.end(), [](const TFunctionGroup* entry) { return entry != nullptr; }));
}

struct FileEditTest : ::testing::Test {
    VirtualPlatform Platform;
    QTemporaryDir Folder;
    TF_FileEdit Page;

    // The hooks are shared by the whole process. Without this reset the lambda a test installs
    // would still be there for the tests that follow.
    ~FileEditTest() override { VideoAdjustHooks().OpenFunctionSelection = nullptr; }

    QString Label(const char* name) const { return Page.findChild<QLabel*>(name)->text(); }
    TNSWidget* Shown(std::uint16_t id) const { return Page.findChild<TVek3Parameters*>("Vek3Parameters1")->FindWidget(id); }
    std::string Path(const char* name) const { return QDir(Folder.path()).filePath(name).toStdString(); }
};

} // namespace

TEST_F(FileEditTest, AFileIsShownNarrowedAndSavedAsASelectiveFile)
{
    ASSERT_TRUE(Page.OpenFile(CompleteFile));
    EXPECT_EQ(Label("L_Name"), "Filename: complete");
    EXPECT_EQ(Label("L_CamType"), "CX-86");
    EXPECT_NE(Shown(513), nullptr);
    EXPECT_NE(Shown(1026), nullptr);
    // Taken before the filter changes the table, because the check of the saved file compares
    // against this count less one.
    const std::size_t selected = Entries(ActiveTable());
    EXPECT_EQ(selected, Entries(Page.File().Selection()));

    // Stands in for the selection dialog: it edits the active table in place, and true reports
    // that the operator accepted.
    VideoAdjustHooks().OpenFunctionSelection = [] {
        ActiveTable()[513] = nullptr; // the operator unticks Gain/Red
        return true;
    };
    Page.But_FilterClick();
    EXPECT_EQ(Shown(513), nullptr);
    EXPECT_NE(Shown(1026), nullptr);

    ASSERT_TRUE(Page.SaveFileAs(Path("narrowed.tsf"), "two"));
    EXPECT_EQ(Label("L_Name"), "Filename : narrowed") << "the labels of load and save differ";
    TNSSceneFile saved(nullptr, SceneFileKind);
    ASSERT_TRUE(saved.LoadFromFile(Path("narrowed.tsf"))) << saved.Problem();
    EXPECT_TRUE(saved.Selective());
    EXPECT_EQ(saved.Header().Comment(), "two");
    // Reading the file back shows one entry less, so the narrowing dropped 513 and cost no other
    // function.
    EXPECT_EQ(Entries(saved.Selection()), selected - 1);
    EXPECT_EQ(saved.Selection()[513], nullptr);
}

TEST_F(FileEditTest, SavingAnUnfilteredFileWritesTheShownSelectionAsSelective)
{
    ASSERT_TRUE(Page.OpenFile(CompleteFile));
    ASSERT_TRUE(Page.SaveFileAs(Path("again.tsf"), ""));
    TNSSceneFile saved(nullptr, SceneFileKind);
    ASSERT_TRUE(saved.LoadFromFile(Path("again.tsf")));
    EXPECT_TRUE(saved.Selective());
    // The tables hold pointers, so equality means that both refer to the very same entries, slot
    // by slot.
    EXPECT_EQ(saved.Selection(), ActiveTable());
}

TEST_F(FileEditTest, ADamagedFileIsToldAndLeavesThePageEmpty)
{
    // A good file goes first so that the failed open has something to clear; otherwise the missing
    // widget for 1026 would prove nothing.
    ASSERT_TRUE(Page.OpenFile(CompleteFile));
    QFile damaged(QString::fromStdString(Path("damaged.tsf")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("TSF but nothing more");
    damaged.close();
    QString told;
    // OpenFile blocks in a modal message, so the timer must be armed before the call; it fires in
    // the dialog's own event loop, reads the text and closes it.
    QTimer::singleShot(0, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            told = dialog->findChild<QLabel*>("L_Text")->text();
            dialog->close();
        }
    });
    EXPECT_FALSE(Page.OpenFile(Path("damaged.tsf")));
    EXPECT_TRUE(told.contains("damaged.tsf")) << told.toStdString();
    EXPECT_EQ(Shown(1026), nullptr);
    EXPECT_EQ(Label("L_Name"), "Filename: complete") << "the labels stay";

    // Closing clears the labels, which the failed open had left alone.
    Page.But_CloseClick();
    EXPECT_EQ(Label("L_Name"), "");
    EXPECT_EQ(Label("L_CamType"), "");
}
