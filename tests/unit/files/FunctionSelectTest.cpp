// The function selection on the active table: what it lists and ticks, what OK, Cancel and All
// leave in the table, and selection files saved and loaded through the file dialog.
#include "files/FFunctionSelect.h"

#include <QCoreApplication>

#include <memory>
#include <set>

#include "FileDialogFixture.h"
#include "common/uSkins.h"
#include "controls/uScrollBar.h"
#include "controls/uSelectionPanels.h"

namespace {

using uSelectionPanels::TParentPanel;
using TIds = std::set<std::uint16_t>;

constexpr std::uint16_t RedGain = 513;      // shares the line "Gain (A)" with green and blue
constexpr std::uint16_t BlackStretch = 810; // a line of its own
constexpr std::uint16_t ScreenSaver = 2354; // a setting of the panel itself
constexpr std::uint16_t QuorselIp = 2392;   // a page nobody selects functions of
// Ticking works by line, so a selection that holds 513 alone comes back from the dialog as these
// three ids.
const TIds GainLine = {513, 514, 515};

// The index into the table is the function id, and a non-null entry means the function is in. A
// set compares without regard to order.
TIds IdsOf(const TFunctionTable& table)
{
    TIds ids;
    for (std::size_t id = 0; id < table.size(); ++id)
        if (table[id])
            ids.insert(std::uint16_t(id));
    return ids;
}

// Clearing first makes ids the whole content of the table; the entries themselves are taken from
// the master table.
void Fill(TFunctionTable& table, const TIds& ids)
{
    ClearTable(table);
    for (std::uint16_t id : ids)
        CopyEntry(MasterTable(), table, id);
}

// Looks each listed id up in the master table without a null check, so every id in FunctionIds()
// must have an entry there.
TIds IdsOfGroup(int group)
{
    TIds ids;
    for (std::uint16_t id : FunctionIds())
        if (MasterTable()[id]->Group == group)
            ids.insert(id);
    return ids;
}

// The first set is taken by value, so a constant such as GainLine can be extended without being
// changed.
TIds Joined(TIds a, const TIds& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// A tap on a line reaches it through the posted selection message.
void TapLine(QWidget* line)
{
    QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(30, 10));
    // Without this the caller would look at the ticks before the posted message had been handled.
    QCoreApplication::sendPostedEvents();
}

// Runs the dialog against the active table, which is shared state outside the fixture. Open() sets
// that table up before the dialog exists, and the tests then read the outcome from the dialog, the
// table or the saved file.
struct FunctionSelectTest : StickFixture {
    std::unique_ptr<TF_FunctionSelect> Dialog;

    // The dialog goes first, while the table it works on is still filled. The table outlives the
    // test and is emptied so that the next one does not inherit entries.
    void TearDown() override
    {
        Dialog.reset();
        ClearTable(ActiveTable());
        StickFixture::TearDown();
    }
    // The table has to be filled before the dialog is made, since the ticks come from what it
    // holds by then. When a test calls this in a loop, the previous dialog is destroyed only once
    // the new one has been built.
    TF_FunctionSelect& Open(const TIds& active)
    {
        Fill(ActiveTable(), active);
        Dialog = std::make_unique<TF_FunctionSelect>();
        Dialog->show();
        return *Dialog;
    }
    TFunctionsPanel* List() const { return Dialog->Functions(); }
    // Gives null when the list has no page of that name, which is how the tests check that a page
    // is left out.
    TParentPanel* Group(const char* name) const { return List()->ParentByName(name); }
};

TEST_F(FunctionSelectTest, ListsTheSelectableFunctionsAndTicksThoseOfTheActiveTable)
{
    // Of these three ids only 513 may be selected here. The other two are in the table on opening,
    // so the comparison below also shows that they are taken out.
    Open({RedGain, ScreenSaver, QuorselIp});
    EXPECT_EQ(Dialog->windowTitle(), "Function Select");
    EXPECT_EQ(Dialog->size(), QSize(435, 427));
    // While the dialog is open the active table holds every function the operator may choose.
    auto selectable = std::make_unique<TFunctionTable>();
    FillFromMaster(*selectable, SelectableGroups);
    EXPECT_TRUE(TablesEqual(ActiveTable(), *selectable));

    EXPECT_EQ(List()->FunctionText(RedGain), "Gain (A)");
    EXPECT_TRUE(List()->IsSelected(RedGain));
    EXPECT_TRUE(List()->IsSelected(515)) << "blue gain shares the red one's line";
    EXPECT_FALSE(List()->IsSelected(1026)) << "the gain switch has a line of its own";
    EXPECT_FALSE(List()->IsSelected(BlackStretch));
    EXPECT_TRUE(Group("Config"));
    EXPECT_FALSE(Group("Vek"));
    EXPECT_FALSE(Group("Quorsel"));
}

TEST_F(FunctionSelectTest, EveryWayButOkPutsTheSelectablePartBack)
{
    const struct {
        const char* how;
        std::function<void(TF_FunctionSelect&)> close;
    } ways[] = {
        {"cancel", [](TF_FunctionSelect& d) { Tap(&d, "But_Cancel"); }},
        {"close", [](TF_FunctionSelect& d) { d.close(); }},
    };
    for (const auto& way : ways) {
        Open({RedGain, BlackStretch, ScreenSaver, QuorselIp});
        // Ticks everything selectable, so a way of closing that kept the ticks would leave far
        // more than the two ids expected below.
        Tap(Dialog.get(), "But_All");
        way.close(*Dialog);
        EXPECT_FALSE(Dialog->isVisible()) << way.how;
        EXPECT_EQ(Dialog->Result(), FunctionSelectCancel) << way.how;
        // The old entries come back, not the ticks: 513 returns without 514 and 515, although they
        // share its line. The two ids that cannot be selected were in the table on opening and
        // stay out.
        EXPECT_EQ(IdsOf(ActiveTable()), (TIds{RedGain, BlackStretch})) << way.how;
    }
}

TEST_F(FunctionSelectTest, OkMakesTheTickedLinesTheActiveTable)
{
    Open({RedGain, ScreenSaver});
    TapLine(Group("Black")); // the whole page
    // The page is opened first so that its gain line can be tapped.
    Group("Gain")->Collapse()->Toggle();
    TapLine(List()->FunctionLine(RedGain)); // untick the gain line again
    ASSERT_FALSE(List()->IsSelected(RedGain));
    Tap(Dialog.get(), "But_Ok");
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_EQ(Dialog->Result(), FunctionSelectOk);
    // Group 2 is what the tap on "Black" ticked. The gain ids were unticked and 2354 could not be
    // selected, so neither is left from the opening table.
    EXPECT_EQ(IdsOf(ActiveTable()), IdsOfGroup(2));
}

TEST_F(FunctionSelectTest, AllTicksEverySelectableFunction)
{
    // Starts with no ticks, so whatever is in the table at the end was put there by All.
    Open({});
    Tap(Dialog.get(), "But_All");
    Tap(Dialog.get(), "But_Ok");
    auto selectable = std::make_unique<TFunctionTable>();
    FillFromMaster(*selectable, SelectableGroups);
    EXPECT_TRUE(TablesEqual(ActiveTable(), *selectable));
    EXPECT_FALSE(ActiveTable()[ScreenSaver]);
}

TEST_F(FunctionSelectTest, SavesTheTickedFunctionsAsASelectionFile)
{
    // The ids saved can differ from those opened with: {513, 2354} is saved as {513, 514, 515},
    // because the tick covers the whole line and the panel's setting is dropped. An empty
    // selection must still give a file that loads.
    const struct {
        const char* name;
        TIds active;
        TIds saved;
    } cases[] = {
        {"nothing", {}, {}},
        {"gain", {RedGain, ScreenSaver}, GainLine},
        {"stretch", {BlackStretch}, {BlackStretch}},
    };
    // The names typed below carry no folder; the files are expected in this one.
    SetSceneFileDirectory(Path("stick1"));
    for (const auto& c : cases) {
        Open(c.active);
        // Set up before the tap, because the file dialog is modal and has to be answered while the
        // tap is still being handled.
        TModalScript script({{"F_FileDialog", [&c](QWidget* d) {
                                  d->findChild<QLineEdit*>("E_Name")->setText(c.name);
                                  d->findChild<QLineEdit*>("E_Comment")->setText("studio");
                                  Tap(d, "But_Ok");
                              }}});
        Tap(Dialog.get(), "But_Save");
        // Saving leaves the selection open, whereas a successful load closes it.
        EXPECT_TRUE(Dialog->isVisible()) << c.name;
        const std::string path = Path(std::string("stick1/") + c.name + ".fsf");
        TFilterFile file(nullptr, SceneFileKind);
        ASSERT_TRUE(file.LoadFromFile(path)) << c.name << ": " << file.Problem();
        EXPECT_EQ(IdsOf(file.Selection()), c.saved) << c.name;
        EXPECT_EQ(file.Header().Comment(), "studio") << c.name;
        TBuffer selection;
        EXPECT_TRUE(ReadSceneFileBlock(path, TagSelection, selection)) << c.name;
        // Each id takes two bytes, so the gain line fills 6. With nothing ticked the block is
        // empty, yet it must still be found in the file.
        EXPECT_EQ(selection.size(), 2 * c.saved.size()) << c.name;
    }
}

TEST_F(FunctionSelectTest, ALoadedFileBecomesTheActiveTableAndClosesTheDialog)
{
    auto stored = std::make_unique<TFunctionTable>();
    Fill(*stored, {RedGain, BlackStretch, ScreenSaver});
    ASSERT_TRUE(SaveFilterFile(Path("stick1/studio.fsf"), *stored));
    SetSceneFileDirectory(Path("stick1"));

    // The dialog opens on all of group 2, so any id of it other than 810 that survived the load
    // would break the exact comparison at the end.
    Open(IdsOfGroup(2));
    TModalScript script({{"F_FileDialog", [](QWidget* d) {
                              d->findChild<QLineEdit*>("E_Name")->setText("studio");
                              Tap(d, "But_Ok");
                          }}});
    Tap(Dialog.get(), "But_Load");
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_EQ(Dialog->Result(), FunctionSelectOk);
    // The panel's own setting in the file is never selected.
    EXPECT_EQ(IdsOf(ActiveTable()), Joined(GainLine, {BlackStretch}));
}

TEST_F(FunctionSelectTest, AFileThatCannotBeReadIsToldAndChangesNothing)
{
    QFile damaged(QString::fromStdString(Path("stick1/damaged.fsf")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a selection");
    damaged.close();
    SetSceneFileDirectory(Path("stick1"));

    Open({BlackStretch});
    // Two dialogs follow one another during the tap: the file dialog, then the message about the
    // file, which is answered with OK.
    TModalScript script({{"F_FileDialog",
                          [](QWidget* d) {
                              d->findChild<QLineEdit*>("E_Name")->setText("damaged");
                              Tap(d, "But_Ok");
                          }},
                         Answer("But_Ok")});
    Tap(Dialog.get(), "But_Load");
    // Has to stop the test on a mismatch, since front() on an empty list is undefined.
    ASSERT_EQ(script.Notifications().size(), 1);
    EXPECT_TRUE(script.Notifications().front().contains("damaged.fsf"));
    EXPECT_TRUE(Dialog->isVisible());
    EXPECT_TRUE(List()->IsSelected(BlackStretch));
}

TEST_F(FunctionSelectTest, TheScrollBarAndTheListFollowEachOther)
{
    Open({});
    TVekScrollBar* bar = Dialog->ScrollBar();
    // The height of the content that does not fit in the view, which is also how far the bar must
    // reach.
    const int hidden = List()->ContentHeight() - List()->height();
    // One tap scrolls by 30. With less than that hidden, the list would stop early and the checks
    // for 30 would fail for another reason.
    ASSERT_GT(hidden, 30);
    EXPECT_EQ(bar->Max(), hidden);
    Tap(Dialog.get(), "But_ScrollDown");
    EXPECT_EQ(bar->Cur(), 30);
    EXPECT_EQ(List()->ScrollOffset(), 30);
    Tap(Dialog.get(), "But_ScrollUp");
    // The first tap already returns from 30 to 0; this one must stop at the top and not go below
    // it.
    Tap(Dialog.get(), "But_ScrollUp");
    EXPECT_EQ(bar->Cur(), 0);
    EXPECT_EQ(List()->ScrollOffset(), 0);

    // A page opened lengthens the list; the bar reaches further.
    Group("Gain")->Collapse()->Toggle();
    // Delivers what opening the page has posted, so that the new height is in place before the bar
    // is read.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(bar->Max(), List()->ContentHeight() - List()->height());
    EXPECT_GT(bar->Max(), hidden);
    // Moves the list directly, not through the buttons, so here it is the bar that has to follow.
    List()->ScrollBy(-60);
    EXPECT_EQ(bar->Cur(), List()->ScrollOffset());
}

} // namespace
