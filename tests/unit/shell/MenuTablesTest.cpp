/*
 * Checks the menu tables and the parameter area built from them. A function table has one slot per
 * function id, pointing to a shared entry of the master table or null; the active table is the
 * process-wide selection that decides which functions the area may place. The area turns functions
 * into pages, rows and widgets, then lays the pages out in a separate, postponed step. Tests that
 * change the active table, the hooks or the page colours put them back, since later tests see the
 * same ones.
 */
#include "model/uDescriptor.h"
#include "model/uNSGroups.h"
#include "shell/uVAParameters.h"

#include "../common/CommonFixtures.h"
#include "common/uRegistry.h"
#include "common/uSkins.h"
#include "model/uNSFunctions.h"
#include "widgets/uNSWidgetFactory.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::size_t FilledSlots(const TFunctionTable& table)
{
    return std::size_t(std::count_if(table.begin(), table.end(), [](const TFunctionGroup* entry) { return entry; }));
}

// A table holding only the given master entries.
TFunctionTable TableOf(std::initializer_list<std::uint16_t> ids)
{
    // The braces set every slot to null; without them the unlisted slots would be indeterminate.
    TFunctionTable table{};
    for (std::uint16_t id : ids)
        CopyEntry(MasterTable(), table, id);
    return table;
}

} // namespace

TEST(MenuTables, MasterHoldsTheLastDefinitionOfEveryIdAndFunctionIdsEveryDefinition)
{
    const auto definitions = MenuDefinitions();
    std::vector<std::uint16_t> definedIds;
    for (const TMenuDefinition& definition : definitions)
        definedIds.push_back(definition.Id);
    // The id list keeps menu order and repeats an id that is defined twice, whereas the master
    // table has one slot per id, where the later definition replaces the earlier.
    EXPECT_EQ(FunctionIds(), definedIds);
    EXPECT_EQ(std::count(FunctionIds().begin(), FunctionIds().end(), 839), 2);
    EXPECT_EQ(std::count(FunctionIds().begin(), FunctionIds().end(), 1058), 2);

    // A repeated id fills one slot, so this count is lower than the number of definitions.
    EXPECT_EQ(FilledSlots(MasterTable()), 359u);
    for (const TMenuDefinition& definition : definitions) {
        const TFunctionGroup* entry = MasterTable()[definition.Id];
        ASSERT_NE(entry, nullptr) << definition.Id;
        EXPECT_EQ(entry->GroupName, GroupNames[entry->Group]) << definition.Id;
    }

    const TFunctionGroup& view = *MasterTable()[839];
    EXPECT_EQ(view.GroupName, "Gradient Filter");
    EXPECT_EQ(view.Row, 5);
    EXPECT_TRUE(view.Switch);
    const TFunctionGroup& rangeExtender = *MasterTable()[1058];
    EXPECT_EQ(rangeExtender.GroupName, "Lens");
    EXPECT_EQ(rangeExtender.Row, 1);
    EXPECT_EQ(rangeExtender.Caption, "Range Extender");
    const TFunctionGroup& gainRed = *MasterTable()[513];
    EXPECT_EQ(gainRed.Caption, "Gain");
    EXPECT_EQ(gainRed.SubCaption, "Red");
    EXPECT_FALSE(gainRed.Switch);
    EXPECT_EQ(gainRed.Column, 0);
}

TEST(MenuTables, DiagnoseTableSharesTheSixteenDiagnoseEntriesOfTheMaster)
{
    EXPECT_EQ(FilledSlots(DiagnoseTable()), 16u);
    for (const TDiagnoseFunction& diagnose : DiagnoseFunctions) {
        EXPECT_NE(DiagnoseTable()[diagnose.Id], nullptr) << diagnose.Id;
        // Compares pointers: a copy with the same content would fail.
        EXPECT_EQ(DiagnoseTable()[diagnose.Id], MasterTable()[diagnose.Id]) << diagnose.Id;
    }
}

TEST(MenuTables, GroupSets)
{
    // The range runs past both ends on purpose. Group 33 is a gap in the camera groups, between 32
    // and 34, and -1 must answer false rather than be used as a bit index.
    for (int group = -1; group <= 60; ++group) {
        const bool camera = (group >= 0 && group <= 32) || (group >= 34 && group <= 36);
        EXPECT_EQ(InGroupSet(DefaultCameraGroups, group), camera) << group;
        EXPECT_EQ(InGroupSet(SystemGroups, group), group >= 38 && group <= 51) << group;
    }
    TGroupSet all;
    all.set();
    // Every bit is set and 56 is still not a member, so the group number is checked against the
    // set's size before a bit is read.
    EXPECT_FALSE(InGroupSet(all, 56));
}

TEST(MenuTables, FillFilterCopyAndCompare)
{
    TFunctionTable system{};
    FillFromMaster(system, SystemGroups);
    std::size_t systemEntries = 0;
    for (std::size_t id = 0; id < FunctionTableSize; ++id) {
        const TFunctionGroup* master = MasterTable()[id];
        const bool expected = master && master->Group >= 38 && master->Group <= 51;
        systemEntries += expected;
        // Slots outside the groups must be null, not merely ignored.
        EXPECT_EQ(system[id], expected ? master : nullptr) << id;
    }
    // Guards against an empty pass: with no system entries at all the loop above would succeed
    // without showing anything.
    EXPECT_GT(systemEntries, 0u);

    // Filling clears first; filtering only adds.
    TFunctionTable table = TableOf({2354, 513});
    FillFromMaster(table, DefaultCameraGroups);
    // 2354 belongs to a system group, so filling with the camera groups removes it; 513 belongs to
    // a camera group and is there again from the master.
    EXPECT_EQ(table[2354], nullptr);
    EXPECT_NE(table[513], nullptr);
    TFunctionTable filtered = TableOf({513});
    // Of the source only 2354 passes the system set and 514 is left out. 513 was already in the
    // target and stays although its group is not in the set.
    FilterTable(TableOf({2354, 514}), filtered, SystemGroups);
    EXPECT_TRUE(TablesEqual(filtered, TableOf({513, 2354})));

    TFunctionTable copy = TableOf({515});
    // Copying replaces the whole target: 515 is gone afterwards.
    CopyTable(TableOf({513, 514}), copy);
    EXPECT_TRUE(TablesEqual(copy, TableOf({513, 514})));
    EXPECT_FALSE(TablesEqual(copy, TableOf({513})));
    ClearTable(copy);
    EXPECT_TRUE(TablesEqual(copy, TFunctionTable{}));
}

TEST(MenuTables, ActiveDefinitionsFollowTheActiveTable)
{
    CopyTable(TableOf({1058}), ActiveTable());
    ASSERT_NE(ActiveMenuDefinition(1058), nullptr);
    EXPECT_EQ(ActiveMenuDefinition(1058)->Group, 15); // the later definition
    EXPECT_EQ(ActiveMenuDefinition(513), nullptr);
    ClearTable(ActiveTable());
    EXPECT_EQ(ActiveMenuDefinition(1058), nullptr);
}

namespace {

// An active skin whose "Generic" colour file holds the given page colour list.
class PageColorSkin : public ::testing::Test {
protected:
    TTemporarySettings Settings;
    TLogRecorder Log;

    void TearDown() override { LoadPageColors(); } // no active skin any more: the defaults

    void InstallPageColors(const QByteArray& list)
    {
        const QString folder = QString::fromStdString(Settings.Path("skins/Studio"));
        // A failed ASSERT leaves only this helper; the calling test goes on and then fails on its
        // colours.
        ASSERT_TRUE(QDir().mkpath(folder + "/Generic"));
        QFile file(folder + "/Generic/Colors.cfg");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[PageColor]\r\nColors=" + list + "\r\n");
        file.close();
        // The skin list names the folder under "0", so this entry must exist before skin 0 can be
        // made active.
        ASSERT_TRUE(WriteRegString("0", folder.toStdString(), TRootKey::CurrentUser, RegKeySkins));
        ASSERT_TRUE(SetActiveSkin(0));
    }

    // count colours, the n-th (from 0) being RGB(n, 2n, 3n).
    static QByteArray ColorList(int count)
    {
        // Two hex digits per channel: n = 52 gives 34, 68 and 9c, so "34689c". The triple of n
        // must stay below 256, which allows n up to 85.
        QStringList colors;
        for (int n = 0; n < count; ++n)
            colors << QString("%1%2%3").arg(n, 2, 16, QChar('0')).arg(2 * n, 2, 16, QChar('0')).arg(3 * n, 2, 16, QChar('0'));
        return colors.join(',').toLatin1();
    }
};

} // namespace

TEST_F(PageColorSkin, ExactlyOneColourPerGroupReplacesTheColoursElseTheDefaultsApply)
{
    InstallPageColors(ColorList(53));
    LoadPageColors();
    for (int n = 0; n < 53; ++n)
        EXPECT_EQ(PageColors()[std::size_t(n)], RgbColor(n, 2 * n, 3 * n)) << n;

    // One too few, one too many and none at all. A valid list was loaded just before, so these
    // passes also show that its colours do not linger.
    for (int count : {52, 54, 0}) {
        InstallPageColors(ColorList(count));
        LoadPageColors();
        for (TColor color : PageColors())
            EXPECT_EQ(color, DefaultPageColor) << count;
    }
}

// ------------------------------------------------------------------------------ parameter area

namespace {

// A camera's function list made directly, and a parameter area showing the whole menu.
class ParameterArea : public ::testing::Test {
protected:
    // Declared before Area so that it is destroyed after it: the widgets bound to these functions
    // go first.
    TNSFunctionList Functions{1};
    TVek3Parameters Area;

    ParameterArea()
    {
        // The area places only what the active table holds, so the whole menu is made active here.
        CopyTable(MasterTable(), ActiveTable());
        Area.resize(438, 428);
    }
    ~ParameterArea() override
    {
        ClearTable(ActiveTable());
        WidgetFactoryHooks().PanelFunction = nullptr;
    }

    // A function of the kind its menu entry suggests: switch rows switches, others analog.
    void Offer(std::uint16_t id, std::uint8_t availability = AvailabilityEnabled)
    {
        const std::uint8_t kind = MasterTable()[id]->Switch ? KindSwitch : KindAnalog;
        Functions.GetOrCreate(id)->SetDescriptor(TDescriptor::Of(kind, availability).Word());
    }
    void OfferPage(int group, std::uint8_t availability = AvailabilityEnabled)
    {
        // A repeated id is offered twice, which does no harm because GetOrCreate returns the
        // existing function. The group comes from the master, so such an id counts for the page of
        // its later definition.
        for (std::uint16_t id : FunctionIds())
            if (MasterTable()[id]->Group == group)
                Offer(id, availability);
    }
    std::vector<std::string> PageNames() const
    {
        std::vector<std::string> names;
        for (const TPage* page : Area.Pages())
            names.push_back(page->PageName());
        return names;
    }
    // Asks for the widget's own hidden flag, because isVisible() would be false for everything
    // while the area itself is not on screen.
    static bool Shown(const QWidget* widget) { return !widget->isHidden(); }
};

} // namespace

TEST_F(ParameterArea, EveryFunctionOfACameraGetsItsPageRowAndWidgetInMenuOrder)
{
    for (std::uint16_t id : FunctionIds())
        Offer(id);
    Area.PopulateFromFunctionList(Functions);

    std::vector<std::string> expected;
    // Pages come in the order in which their names first turn up. A repeated id takes its place
    // from its first occurrence but its page name from its last definition.
    for (std::uint16_t id : FunctionIds())
        if (std::find(expected.begin(), expected.end(), MasterTable()[id]->GroupName) == expected.end())
            expected.push_back(MasterTable()[id]->GroupName);
    EXPECT_EQ(PageNames(), expected);
    EXPECT_EQ(Area.Pages().size(), 49u);
    const auto lens = std::find(expected.begin(), expected.end(), "Lens");
    ASSERT_NE(lens, expected.begin());
    EXPECT_EQ(*(lens - 1), "Auto Iris");
    EXPECT_EQ(*(lens + 1), "Gamma");
    for (std::size_t n = 0; n < Area.Pages().size(); ++n)
        EXPECT_EQ(Area.Pages()[n]->PageIndex(), int(n));

    TNSWidget* red = Area.FindWidget(513);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->FKnobPosition, 0);
    EXPECT_EQ(red->FFunctionName, "Red");
    EXPECT_EQ(red->FLookupKey, "513");
    const QString before = red->DisplayText();
    // The value is set after the widget was made, so the text can only change through the binding.
    Functions.Find(513)->SetValue(77); // bound for display: the device's value reaches the text
    EXPECT_EQ(red->RawValue(), 77);
    EXPECT_NE(red->DisplayText(), before);
    auto* gain = dynamic_cast<TGroup*>(red->parentWidget());
    ASSERT_NE(gain, nullptr);
    // The key joins the row's name, a digit for the side, 0 being the right panel, and the row
    // number.
    EXPECT_EQ(gain->Key(), "Gain01");
    EXPECT_EQ(gain->Caption(), "Gain");
    EXPECT_TRUE(gain->InRightPanel());
    EXPECT_EQ(gain, Area.FindGroup(Area.FindPage("Gain"), "Gain01"));
    EXPECT_EQ(gain->Widgets().size(), 3u);

    // Two pages have a right row "Lens" 1: each gets its own.
    TGroup* ulmarLens = Area.FindGroup(Area.FindPage("Ulmar"), "Lens01");
    TGroup* configLens = Area.FindGroup(Area.FindPage("Config"), "Lens01");
    ASSERT_NE(ulmarLens, nullptr);
    ASSERT_NE(configLens, nullptr);
    EXPECT_NE(ulmarLens, configLens);
    EXPECT_EQ(configLens->Widgets().size(), 1u);

    // "View" counts once, in its later row.
    EXPECT_EQ(Area.FindWidget(839)->parentWidget(), Area.FindGroup(Area.FindPage("Gradient Filter"), "View15"));
    EXPECT_EQ(Area.FindGroup(Area.FindPage("Gradient Filter"), "View14"), nullptr);

    for (const TPage* page : Area.Pages())
        EXPECT_TRUE(Shown(page)) << page->PageName();
}

TEST_F(ParameterArea, HiddenFunctionsKeepTheirPageHiddenAndLayoutAlternatesColoursOverVisiblePages)
{
    Area.show();
    OfferPage(0, AvailabilityHidden); // Gain
    OfferPage(1, AvailabilityHidden); // HDR Gain
    OfferPage(2);                     // Black
    OfferPage(3);                     // 4K Detail
    int rescales = 0;
    Area.OnRescale = [&](TVek3Parameters* sender) {
        EXPECT_EQ(sender, &Area);
        ++rescales;
    };
    Area.PopulateFromFunctionList(Functions);
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"Gain", "HDR Gain", "Black", "4K Detail"}));
    EXPECT_FALSE(Shown(Area.FindPage("Gain")));
    EXPECT_FALSE(Shown(Area.FindPage("HDR Gain")));
    // Showing a page reports a rescale, and the two hidden pages report none. No layout has run
    // yet; it is only pending.
    EXPECT_EQ(rescales, 2); // Black and 4K Detail were shown
    EXPECT_TRUE(Area.LayoutPending());

    // Called directly instead of waiting for the pending request, which it also settles; it
    // reports the third rescale.
    Area.LayoutPages();
    EXPECT_FALSE(Area.LayoutPending());
    EXPECT_EQ(rescales, 3);
    TPage* black = Area.FindPage("Black");
    TPage* detail = Area.FindPage("4K Detail");
    // Black is the first visible page and takes Color2, the next visible one Color1.
    EXPECT_EQ(black->RowColor(), Area.Color2);
    EXPECT_EQ(detail->RowColor(), Area.Color1);
    // The taller side decides the height: four switch rows of 45 make 180, three analog rows only
    // 135.
    EXPECT_EQ(black->geometry(), QRect(0, 0, 438, 4 * 45)); // four switch rows beside three analog rows
    EXPECT_EQ(detail->y(), 4 * 45);

    // Pages are numbered from 1 and hidden ones count: Gain is 1, HDR Gain 2, Black 3 and 4K
    // Detail 4. Bringing page 4 to the top moves Black up by its own height, to -180.
    Area.ScrollToPage(4);
    EXPECT_EQ(detail->y(), 0);
    EXPECT_EQ(black->y(), -4 * 45);
    // The base is the y at which the chosen page lands, so page 3 goes to 10 instead of 0.
    Area.SetScrollBase(10);
    Area.ScrollToPage(3);
    EXPECT_EQ(black->y(), 10);
    // With four pages 0 and 5 name none, and the pages stay where they are.
    for (int outside : {0, 5})
        Area.ScrollToPage(outside);
    EXPECT_EQ(black->y(), 10);
}

TEST_F(ParameterArea, RequestsInQuickSuccessionCauseOneLayout)
{
    int rescales = 0;
    Area.OnRescale = [&](TVek3Parameters*) { ++rescales; };
    for (int n = 0; n < 3; ++n)
        Area.RequestLayout();
    EXPECT_TRUE(Area.LayoutPending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return rescales > 0; }, 2000));
    // Gives a second layout, if one were queued, the chance to run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(rescales, 1);
    EXPECT_FALSE(Area.LayoutPending());
}

TEST_F(ParameterArea, AddFunctionPlacesTheActiveTablesFunctionsOnce)
{
    Offer(513);
    // AddFunction is given only an id and gets the function through this hook, unlike
    // PopulateFromFunctionList, which is handed the list.
    WidgetFactoryHooks().PanelFunction = [this](std::uint16_t id) { return Functions.Find(id); };

    // An id outside the menu must not leave an empty page behind.
    EXPECT_EQ(Area.AddFunction(9999), nullptr);
    EXPECT_TRUE(Area.Pages().empty());

    TNSWidget* red = Area.AddFunction(513);
    ASSERT_NE(red, nullptr);
    // Adding again returns the existing widget instead of a second one.
    EXPECT_EQ(Area.AddFunction(513), red);
    EXPECT_EQ(Area.FindWidget(513), red);

    // Nobody offers green: its row is made and stays hidden.
    EXPECT_EQ(Area.AddFunction(1026), nullptr);
    TGroup* mode = Area.FindGroup(Area.FindPage("Gain"), "Gain11");
    ASSERT_NE(mode, nullptr);
    EXPECT_FALSE(Shown(mode));
    EXPECT_EQ(Area.Pages().size(), 1u);

    ClearTable(ActiveTable());
    // 514 is in the master table, but with the active table empty it may not be placed.
    EXPECT_EQ(Area.AddFunction(514), nullptr);
    Area.Clear();
    EXPECT_TRUE(Area.Pages().empty());
    // Clear must also empty the lookup by id, or this would return a pointer to a deleted widget.
    EXPECT_EQ(Area.FindWidget(513), nullptr);
    EXPECT_EQ(Area.FindPage("Gain"), nullptr);
}

TEST_F(ParameterArea, FocusOnARowIsReported)
{
    OfferPage(0);
    Area.PopulateFromFunctionList(Functions);
    Area.show();
    // Qt gives keyboard focus only within the active window, so the area is shown and activated
    // before setFocus.
    QApplication::setActiveWindow(&Area);
    TGroup* focused = nullptr;
    Area.OnFocusChanged = [&](TGroup* sender) { focused = sender; };

    TGroup* gain = Area.FindGroup(Area.FindPage("Gain"), "Gain01");
    gain->setFocus();
    EXPECT_EQ(focused, gain);
    EXPECT_EQ(Area.FocusedGroup(), gain);
    EXPECT_TRUE(gain->Focused());
}
