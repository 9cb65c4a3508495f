/*
 * Opens the folder browser on the fixture's drive folders, clicks its lines and buttons, and
 * checks the header, the lines, the answer and the scroll position. Most tests show the browser
 * through Open and look at it directly. The answer test goes through BrowseForFolder instead,
 * which doesn't return until the browser closes, so a script prepared beforehand does the
 * clicking.
 */
#include "files/FBrowseFolder.h"

#include <QCoreApplication>

#include <memory>
#include <vector>

#include "FileDialogFixture.h"
#include "controls/uScrollBar.h"
#include "controls/uSelectionPanels.h"
#include "controls/uVisuals.h"

namespace {

using uSelectionPanels::TParentFolder;

struct BrowseFolderTest : StickFixture {
    std::unique_ptr<TF_BrowseFolder> Browser;

    TF_BrowseFolder& Open(int kind, const std::string& folder)
    {
        // The new browser is built before the old one is deleted, so two exist for a moment;
        // pointers from an earlier Open are then invalid.
        Browser = std::make_unique<TF_BrowseFolder>(kind, folder);
        Browser->show();
        return *Browser;
    }
    TFoldersPanel* List() const { return Browser->findChild<TFoldersPanel*>("FoldersPanel1"); }
};

// The line of a subfolder below a drive line, by its name.
TParentFolder* Subfolder(TParentFolder* line, const QString& name)
{
    // Compares the shown text and returns the first match, or null when no child has that name.
    for (auto* child : line->Children())
        if (child->Text() == name)
            return static_cast<TParentFolder*>(child);
    return nullptr;
}

TParentFolder* Drive(TFoldersPanel* list, int index) { return static_cast<TParentFolder*>(list->Parents().at(index)); }

TEST_F(BrowseFolderTest, ShowsTheHeaderOfItsKind)
{
    const std::vector<std::pair<int, const char*>> cases = {
        {BrowseFolder, "HeaderBrowse"}, {BrowseFrom, "HeaderBrowseFrom"}, {BrowseTo, "HeaderBrowseTo"}};
    for (const auto& [kind, shown] : cases) {
        Open(kind, "");
        // The comparison goes through QString, since two const char pointers would be compared by
        // address.
        for (const char* header : {"HeaderBrowse", "HeaderBrowseFrom", "HeaderBrowseTo"})
            EXPECT_EQ(Browser->findChild<TBorder*>(header)->isVisible(), QString(header) == shown) << kind << header;
    }
}

TEST_F(BrowseFolderTest, WithoutAStickTheListSaysSo)
{
    Open(BrowseFolder, "");
    EXPECT_EQ(List()->Parents().size(), 2u);
    EXPECT_EQ(List()->Caption(), "");

    Paths().DriveRoots = {Path("absent")};
    Open(BrowseFolder, "");
    EXPECT_TRUE(List()->Parents().empty());
    EXPECT_EQ(List()->Caption(), "No external usb storage found...Insert usb storage and try again");
}

class BrowseForFolderTest : public BrowseFolderTest, public ::testing::WithParamInterface<std::pair<const char*, int>> {};

// The folder chosen in the list comes back however the browser was closed; the result says how.
TEST_P(BrowseForFolderTest, AnswersTheChosenFolder)
{
    const auto [button, result] = GetParam();
    MakeFolder("stick1/Scenes/Studio A");
    MakeFolder("stick1/Scenes/Studio B");
    TModalScript script({{"F_BrowseFolder", [button](QWidget* browser) {
                              auto* list = browser->findChild<TFoldersPanel*>("FoldersPanel1");
                              TParentFolder* scenes = Subfolder(Drive(list, 0), "Scenes");
                              ASSERT_NE(scenes, nullptr);
                              EXPECT_TRUE(scenes->Collapse()->Expanded()); // opened down to the starting folder
                              TParentFolder* studio = Subfolder(scenes, "Studio B");
                              ASSERT_NE(studio, nullptr);
                              // Picks another folder than the one passed in, so the answer can't
                              // be the unchanged input.
                              QTest::mouseClick(studio, Qt::LeftButton, {}, QPoint(60, 15));
                              // Delivers what the click posted before the button closes the
                              // browser.
                              QCoreApplication::sendPostedEvents();
                              Tap(browser, button);
                          }}});
    std::string folder = Path("stick1/Scenes/Studio A");
    // folder goes in as the start and comes back as the choice, with But_Cancel too; only the
    // returned result differs.
    EXPECT_EQ(BrowseForFolder(folder, BrowseTo), result);
    EXPECT_EQ(folder, Path("stick1/Scenes/Studio B"));
}

INSTANTIATE_TEST_SUITE_P(Buttons, BrowseForFolderTest,
                         ::testing::Values(std::pair{"But_Ok", int(BrowseOk)}, std::pair{"But_Cancel", int(BrowseCancel)}));

TEST_F(BrowseFolderTest, ScrollButtonsMoveTheListByLines)
{
    // Twenty folders make the list longer than its view; the bar needs a Max of at least 2 for the
    // two steps down.
    for (int n = 0; n < 20; ++n)
        MakeFolder("stick1/Take " + std::to_string(n));
    Open(BrowseFolder, Path("stick1"));
    QCoreApplication::sendPostedEvents(); // the list lays itself out
    auto* bar = Browser->findChild<TVekScrollBar*>("VScrollBar");
    ASSERT_GT(bar->Max(), 1);
    EXPECT_EQ(bar->Cur(), 0);
    // The later offsets are compared with this one, as only the bar is checked to begin at 0. Two
    // lines down add 60, so a line is 30 high, and one up leaves 30.
    const int start = List()->ScrollOffset();

    Tap(Browser.get(), "But_ScrollDown");
    Tap(Browser.get(), "But_ScrollDown");
    EXPECT_EQ(bar->Cur(), 2);
    EXPECT_EQ(List()->ScrollOffset(), start + 60);
    Tap(Browser.get(), "But_ScrollUp");
    EXPECT_EQ(bar->Cur(), 1);
    EXPECT_EQ(List()->ScrollOffset(), start + 30);
}

} // namespace
