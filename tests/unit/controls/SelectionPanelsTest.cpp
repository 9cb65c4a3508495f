/*
 * These tests work on two lists built from the same expandable lines: one of menu functions,
 * grouped by caption and kind, and one of drives and their folders. Taps and list messages are
 * posted rather than handled at once, so a test has to flush the event queue before it checks the
 * result. Positions follow one scheme: collapsed lines are 30 high and 35 apart, and the first
 * starts at 5. In the function list a tap on a group passes on to all its functions, while the
 * folder list keeps a single chosen folder.
 */
#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include "ControlsFixture.h"
#include "controls/uPanelEvents.h"
#include "controls/uSelectionPanels.h"
#include "model/uMenuTable.h"

using uSelectionPanels::TChildPanel;
using uSelectionPanels::TParentFolder;
using uSelectionPanels::TParentPanel;
using uSelectionPanels::TSelectionPanel;

namespace {

QStringList TextsOf(const std::vector<TSelectionPanel*>& lines)
{
    QStringList texts;
    for (const TSelectionPanel* line : lines)
        texts << line->Text();
    return texts;
}

// A tap reaches the lines through the posted selection message.
void Tap(QWidget* widget, QPoint point = QPoint(30, 10))
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, point);
    QCoreApplication::sendPostedEvents();
}

class FunctionsPanelTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        List = new TFunctionsPanel(&Host);
        List->setGeometry(0, 0, 240, 100);
        List->OnChange = [this](TFunctionsPanel*) { ++Changes; };
        Host.show();
    }

    // Four collapsed group lines: Gain, Black, Knee, Flare.
    void AddGroups()
    {
        // Ids 513, 514, 515 and 1026 share the Gain line, and the other four make up the remaining
        // three.
        for (std::uint16_t id : {513, 514, 515, 1026, 516, 517, 652, 519})
            List->AddFunction(id);
    }
    TParentPanel* Group(int index) const { return List->Parents().at(index); }

    TFunctionsPanel* List = nullptr;
    int Changes = 0;
};

} // namespace

TEST_F(FunctionsPanelTest, FunctionsOfOneCaptionAndKindShareALine)
{
    for (std::uint16_t id : {513, 514, 515, 1026})
        List->AddFunction(id);
    ASSERT_EQ(List->Parents().size(), 1u);
    EXPECT_EQ(Group(0)->Text(), "Gain");
    // Four ids give only two lines: 513 to 515 share "Gain (A)" and 1026 stands alone as "Gain". A
    // shared line keeps the entry of the id that was added first, here 513.
    EXPECT_EQ(TextsOf(Group(0)->Children()), QStringList({"Gain (A)", "Gain"}));
    EXPECT_EQ(List->FunctionLine(513), List->FunctionLine(515));
    EXPECT_EQ(List->FunctionLine(513)->Entry()->Id, 513);
    EXPECT_EQ(List->FunctionText(514), "Gain (A)");
    EXPECT_EQ(List->FunctionGroupName(514), "Gain");

    // The filter is asked when a function is added, so the Gain lines already there stay. A
    // refused id leaves no trace: its line is null and it counts as not selected.
    List->ActiveTableHolds = [](std::uint16_t id) { return id != 516; };
    List->AddFunction(516);   // not in the active table
    List->AddFunction(65000); // not in the menu
    EXPECT_EQ(List->Parents().size(), 1u);
    EXPECT_EQ(List->FunctionLine(516), nullptr);
    EXPECT_FALSE(List->IsSelected(516));
}

TEST_F(FunctionsPanelTest, TappingAGroupLineSelectsAndClearsItsFunctions)
{
    AddGroups();
    Tap(Group(0));
    EXPECT_TRUE(Group(0)->Selected());
    EXPECT_TRUE(List->IsSelected(513));
    EXPECT_TRUE(List->IsSelected(1026));
    EXPECT_FALSE(List->IsSelected(516));
    EXPECT_EQ(Group(0)->Color(), QColor(86, 86, 86));

    // The group was fully selected, so the second tap clears it and all the functions in it.
    Tap(Group(0));
    EXPECT_FALSE(List->IsSelected(513));
    EXPECT_FALSE(List->IsSelected(1026));
    EXPECT_EQ(Group(0)->Color(), QColor(210, 210, 210));
}

TEST_F(FunctionsPanelTest, ExpandedGroupShowsItsLinesBelowItsHeader)
{
    List->resize(240, 300);
    AddGroups();
    TParentPanel* gain = Group(0);
    EXPECT_EQ(gain->Collapse()->Caption(), "+");
    EXPECT_FALSE(List->FunctionLine(513)->isVisible());

    QTest::mouseClick(gain->Collapse(), Qt::LeftButton, {}, QPoint(10, 10));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(gain->Collapse()->Caption(), "-");
    EXPECT_EQ(gain->height(), 30 + 30 + 5 + 30 + 10);
    EXPECT_EQ(Group(1)->y(), 5 + gain->height() + 5);
    TChildPanel* analog = List->FunctionLine(513);
    EXPECT_TRUE(analog->isVisible());
    // The position is relative to the group, not the list: indented by 10 and directly below the
    // 30 high header.
    EXPECT_EQ(analog->geometry(), QRect(10, 30, gain->width() - 10, 30));

    // A function line toggles alone; the group line counts only its header.
    Tap(analog);
    EXPECT_TRUE(List->IsSelected(513));
    EXPECT_FALSE(List->IsSelected(1026));
    EXPECT_FALSE(gain->Selected());
    // This point is on the group, left of the indented lines and below the header, so the tap must
    // do nothing.
    Tap(gain, QPoint(5, 50));
    EXPECT_FALSE(gain->Selected());
}

TEST_F(FunctionsPanelTest, ScrollingStaysWithinTheContent)
{
    AddGroups();
    EXPECT_EQ(List->ContentHeight(), 5 + 4 * 35);
    Changes = 0;
    List->ScrollBy(-1000);
    // The limit is not 145 - 100 = 45, where the content's end would meet the bottom edge: the
    // last line, at 5 + 3 * 35 = 110, may go up to the top margin. A negative amount scrolls
    // towards the end.
    EXPECT_EQ(List->ScrollOffset(), 110 - 5); // the last line at the top
    EXPECT_EQ(Group(3)->y(), 5);
    List->ScrollLineUp();
    // One step is the line height of 30, not the spacing of 35: 105 - 30 = 75.
    EXPECT_EQ(List->ScrollOffset(), 75);
    List->ScrollBy(1000);
    EXPECT_EQ(List->ScrollOffset(), 0);
    EXPECT_EQ(Group(0)->y(), 5);
    // A scroll cut short at a limit still reports one change, so three calls give three.
    EXPECT_EQ(Changes, 3);
}

TEST_F(FunctionsPanelTest, EnsureVisibleScrollsTheLeastAmount)
{
    AddGroups();
    List->EnsureVisible(Group(3)); // top 110, bottom 140 in a 100 high list
    // The bottom edge decides: 140 - 100 = 40, which puts the line at 110 - 40 = 70, flush with
    // the lower border.
    EXPECT_EQ(List->ScrollOffset(), 40);
    EXPECT_EQ(Group(3)->y(), 70);
    List->EnsureVisible(Group(0)); // top -35: just into view
    // The line was 35 above the upper edge, so the offset drops by just that much, from 40 to 5.
    // The margin of 5 is not restored, which is why the line ends at 0.
    EXPECT_EQ(List->ScrollOffset(), 5);
    EXPECT_EQ(Group(0)->y(), 0);
}

TEST_F(FunctionsPanelTest, PostedMessagesReachEveryList)
{
    AddGroups();
    auto* other = new TFunctionsPanel(&Host);
    other->setGeometry(250, 0, 240, 100);
    for (std::uint16_t id : {513, 516, 652, 519})
        other->AddFunction(id);

    // The message goes to one shared window and names no list, so both lists move by the 30 it
    // carries.
    PostPanelMessage(PanelMessageWindow(), WM_LISTSCROLLDOWN, 30);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(List->ScrollOffset(), 30);
    EXPECT_EQ(other->ScrollOffset(), 30);
    PostPanelMessage(PanelMessageWindow(), WM_LISTSCROLLUP, 10);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(List->ScrollOffset(), 20);

    // Here the message carries a line, and only the list that owns it reacts. The line lies at 75,
    // so this list scrolls to 70.
    PostPanelMessage(PanelMessageWindow(), WM_LISTSHOWLINE, 0, qintptr(Group(2)));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Group(2)->y(), 5);
    EXPECT_EQ(other->ScrollOffset(), 20); // not its line

    // The other list has its own line for 516, but the message points at this list's line, so the
    // same id elsewhere stays unselected.
    PostPanelMessage(PanelMessageWindow(), WM_LISTSELECT, qintptr(List->FunctionLine(516)), 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(List->IsSelected(516));
    EXPECT_FALSE(other->IsSelected(516));
}

TEST_F(FunctionsPanelTest, ToggleAllSelectsEveryLineThenNone)
{
    AddGroups();
    // The groups are collapsed, so this also has to reach function lines that are not visible.
    List->ToggleAll();
    for (std::uint16_t id : {513, 1026, 516, 652, 519})
        EXPECT_TRUE(List->IsSelected(id)) << id;
    EXPECT_TRUE(Group(3)->Selected());
    // With everything selected, the same call clears instead.
    List->ToggleAll();
    for (std::uint16_t id : {513, 1026, 516, 652, 519})
        EXPECT_FALSE(List->IsSelected(id)) << id;
}

namespace {

// Drives are imitated by folders in a temporary directory: two sticks and the one that holds the
// program.
class FoldersPanelTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        const QDir root(Drives.path());
        for (const char* folder : {"stick1/scenes/day", "stick1/logs", "stick2", "program/bin"})
            root.mkpath(folder);
        // The program's root stands between the sticks on purpose of the numbering check: leaving
        // it out must not leave a gap in the numbers. The base TearDown puts the whole of Paths
        // back, so these changes end with the test.
        Paths().DriveRoots = {Path("stick1"), Path("program"), Path("stick2")};
        Paths().ProgramFolder = Path("program/bin");
        List = new TFoldersPanel(&Host);
        List->setGeometry(0, 0, 300, 400);
        Host.show();
    }
    std::string Path(const char* name) const { return QDir(Drives.path()).filePath(name).toStdString(); }
    // The cast holds as long as the folder list creates its lines as TParentFolder; nothing checks
    // it at run time.
    TParentFolder* Drive(int index) const { return static_cast<TParentFolder*>(List->Parents().at(index)); }
    TParentFolder* Child(TParentFolder* line, int index) const
    {
        return static_cast<TParentFolder*>(line->Children().at(index));
    }

    QTemporaryDir Drives;
    TFoldersPanel* List = nullptr;
};

} // namespace

TEST_F(FoldersPanelTest, ListsEveryDriveButTheProgramsOwnOnce)
{
    List->AddDrives();
    // The repeated call must not list a drive twice, so there are still two lines and not four.
    List->AddDrives();
    ASSERT_EQ(List->Parents().size(), 2u);
    EXPECT_EQ(Drive(0)->Text(), "USB Storage #1");
    EXPECT_EQ(Drive(1)->Text(), "USB Storage #2");
    // Subfolders come sorted by name, although "scenes" was created before "logs". Other tests
    // rely on this when they pick a child by index.
    EXPECT_EQ(TextsOf(Drive(0)->Children()), QStringList({"logs", "scenes"}));
    EXPECT_EQ(Drive(0)->Collapse()->Caption(), "+");
    EXPECT_EQ(Drive(1)->Collapse()->Caption(), "-"); // no subfolders
}

TEST_F(FoldersPanelTest, OpenPathExpandsDownToTheFolderAndATapChoosesAnother)
{
    List->AddDrives();
    const QString day = QString::fromStdString(Path("stick1/scenes/day"));
    // Every folder on the way is expanded, but only the last one becomes the chosen one.
    List->OpenPath(day);
    EXPECT_EQ(List->CurrentFolder(), day);
    TParentFolder* scenes = Child(Drive(0), 1);
    EXPECT_TRUE(Drive(0)->Collapse()->Expanded());
    EXPECT_TRUE(scenes->Collapse()->Expanded());
    ASSERT_EQ(scenes->Children().size(), 1u);
    EXPECT_TRUE(Child(scenes, 0)->Selected());

    TParentFolder* logs = Child(Drive(0), 0);
    // The tap moves the choice: the former folder is deselected, and the drive above is not marked
    // along with its child.
    Tap(logs);
    EXPECT_EQ(List->CurrentFolder(), QString::fromStdString(Path("stick1/logs")));
    EXPECT_TRUE(logs->Selected());
    EXPECT_FALSE(Child(scenes, 0)->Selected());
    EXPECT_FALSE(Drive(0)->Selected());

    // A path that does not exist leaves the current choice alone, even though its parent folder
    // exists.
    List->OpenPath(QString::fromStdString(Path("stick1/missing")));
    EXPECT_EQ(List->CurrentFolder(), QString::fromStdString(Path("stick1/logs")));
}
