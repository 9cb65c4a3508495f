// The extended status grid with three selected camera systems whose functions the tests make and
// drive through the model's own API; every value a function sends is recorded.
#include "FakeDevice.h"

#include "common/uColors.h"
#include "hardware/uUSBWidgets.h"
#include "model/uDescriptor.h"
#include "model/uNSGroups.h"
#include "status/uSystemStatusEx.h"
#include "widgets/uNSWidgetFactory.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr int Row = TSystemStatusEx::DefaultRowHeight;
constexpr std::uint16_t GenLockId = 826;    // a diagnose function of the base station
constexpr std::uint16_t CameraTempId = 739; // a diagnose function whose alarm is not acknowledged
constexpr std::uint16_t StudioModeId = 790;

const std::vector<std::uint16_t> GainGroup{1026, 513, 514, 515, 607, StudioModeId};

QColor Mix(const QColor& a, const QColor& b) { return ToQColor(HalfMix(ColorFromQColor(a), ColorFromQColor(b))); }

struct SystemStatusExTest : ::testing::Test {
    VirtualPlatform Platform;
    TAllSystems Registry;
    QWidget Page; // the overview's place of the grid
    TSystemStatusEx* Grid = new TSystemStatusEx(&Page);
    std::vector<int> StateChanges;
    std::map<std::pair<int, std::uint16_t>, std::vector<std::int32_t>> Sent; // by system number and id

    SystemStatusExTest()
    {
        WidgetFactoryHooks().PanelFunction = [](std::uint16_t) -> TNSFunctionBase* { return nullptr; };
        ModelHooks().BroadcastStateChange = [this](int code) { StateChanges.push_back(code); };
        Page.resize(521, 389);
        Grid->setGeometry(Page.rect());
        for (int number : {3, 7, 12})
            Registry.Selection().Add(Registry.SystemByNumber(number));
        Page.show();
    }
    ~SystemStatusExTest() override
    {
        delete Grid;
        ClearTable(ActiveTable());
        AcknowledgedAlarms().Clear();
        WidgetFactoryHooks() = {};
        ModelHooks() = {};
    }

    static void Activate(const std::vector<std::uint16_t>& ids)
    {
        ClearTable(ActiveTable());
        for (std::uint16_t id : ids)
            CopyEntry(MasterTable(), ActiveTable(), id);
    }
    // A function of the system's device, shown with the descriptor, recording what it sends.
    TNSFunctionBase* Offer(int number, std::uint16_t id, TDescriptor descriptor, std::int32_t value,
                           const std::vector<std::string>& labels = {}, std::uint8_t deviceType = DeviceCamera)
    {
        TNSSystem* system = Registry.SystemByNumber(number);
        TNSDevice* device = deviceType == DeviceCamera ? system->Camera() : system->BaseStation();
        auto* function = dynamic_cast<TNSFunctionEx3*>(device->Functions().GetOrCreate(id));
        function->FDeviceType = deviceType;
        function->SetDescriptor(descriptor.Word());
        std::vector<std::int32_t> values;
        for (std::size_t i = 0; i < labels.size(); ++i)
            values.push_back(std::int32_t(i));
        function->AddItems(values, labels);
        function->FData = WordToBytes(static_cast<std::uint16_t>(value));
        function->SetValue(value);
        function->OnSent = [this, number, id](TNSFunctionBase*, std::int32_t sent) { SentBy(number, id).push_back(sent); };
        return function;
    }
    // Gain and its mode on every system, Gain/Green only on 3 and 7, the studio mode switch.
    void OfferGainGroup()
    {
        const std::vector<std::string> gains{"-3 dB", "0 dB", "+3 dB", "+6 dB", "+9 dB", "+12 dB"};
        for (int number : {3, 7, 12}) {
            Offer(number, 513, TDescriptor::Of(KindAnalog), 128);
            Offer(number, 1026, TDescriptor::Of(KindMode), 1,
                  number == 12 ? std::vector<std::string>(gains.begin(), gains.begin() + 3) : gains);
            Offer(number, StudioModeId, TDescriptor::Of(KindSwitch), 0, {"Off", "On"});
        }
        for (int number : {3, 7})
            Offer(number, 514, TDescriptor::Of(KindAnalog), 64);
        Activate(GainGroup);
        Grid->Rebuild();
    }
    TItemFunction* Item(int column, int row, std::uint16_t id) const
    {
        TItemGroup* cell = Grid->Cell(column, row);
        if (!cell)
            return nullptr;
        for (const auto& item : cell->FItems)
            if (item && item->FFunctionId == id)
                return item.get();
        return nullptr;
    }
    // The middle of the item in the grid.
    QPoint ItemCentre(int column, int row, std::uint16_t id) const
    {
        const QRect cell = Grid->CellRect(column, row);
        int x = cell.left();
        for (const auto& sub : Grid->Column(column)->FSubHeaders) {
            const TItemFunction* item = Item(column, row, sub->FFunctionId);
            if (!item || !item->FShown)
                continue;
            if (sub->FFunctionId == id)
                return {x + sub->FShownWidth / 2, cell.center().y()};
            x += sub->FShownWidth;
        }
        ADD_FAILURE() << "no item " << id;
        return {};
    }
    std::vector<std::int32_t>& SentBy(int number, std::uint16_t id) { return Sent[{number, id}]; }
    void Tap(const QPoint& point) { QTest::mouseClick(Grid, Qt::LeftButton, {}, point); }
    void TapHeader(int column) { Tap({Grid->ColumnX(column) + 5, 10}); }
    int TextWidth(const QString& text) const
    {
        QFont bold = Grid->font();
        bold.setBold(true);
        return QFontMetrics(bold).horizontalAdvance(text);
    }
};

} // namespace

TEST_F(SystemStatusExTest, ColumnsAreMenuGroupsAndCellsTheSystemsFunctions)
{
    OfferGainGroup();

    // One column per caption and row of the menu, a sub-column per function in menu order.
    std::vector<std::string> keys;
    for (int c = 0; c < Grid->ColumnCount(); ++c)
        keys.push_back(Grid->Column(c)->FKey);
    EXPECT_EQ(keys, (std::vector<std::string>{"Gain1", "Variable Gain2", "Studio Mode2"}));
    std::vector<std::uint16_t> ids;
    for (const auto& sub : Grid->Column(0)->FSubHeaders)
        ids.push_back(sub->FFunctionId);
    EXPECT_EQ(ids, (std::vector<std::uint16_t>{1026, 513, 514, 515}));
    ASSERT_EQ(Grid->RowCount(), 3);
    EXPECT_EQ(Grid->RowSystem(2)->Number(), 12);

    // No system has 607: its column takes no space; 515 and system 12's 514 have no item.
    EXPECT_EQ(Grid->ShownColumnCount(), 2);
    EXPECT_FALSE(Grid->ColumnShown(1));
    EXPECT_EQ(Grid->ColumnX(2), TSystemStatusEx::DefaultHeaderWidth + Grid->Column(0)->FWidth);
    EXPECT_EQ(Item(0, 0, 515), nullptr);
    EXPECT_NE(Item(0, 1, 514), nullptr);
    EXPECT_EQ(Item(0, 2, 514), nullptr);

    // The values side by side, each sub-column as wide as its widest item.
    EXPECT_EQ(Item(0, 1, 1026)->GetText(), "0 dB");
    EXPECT_EQ(Item(0, 0, 513)->GetText(), "50");
    EXPECT_EQ(Item(2, 2, StudioModeId)->GetText(), "Off");
    const auto& subs = Grid->Column(0)->FSubHeaders;
    EXPECT_EQ(subs[0]->FShownWidth, 70);
    EXPECT_EQ(subs[1]->FShownWidth, std::max(30, TextWidth("50") + 20));
    EXPECT_EQ(Grid->Column(0)->FWidth, subs[0]->FShownWidth + subs[1]->FShownWidth + subs[2]->FShownWidth);
    EXPECT_EQ(Grid->CellRect(0, 1), QRect(60, 2 * Row, Grid->Column(0)->FWidth, Row));

    // A value reaches its item; a text that no longer fits widens the column.
    TNSFunctionBase* gain = Registry.SystemByNumber(7)->Camera()->Functions().Find(1026);
    gain->FTexts[5] = "+12 dB with a long label";
    gain->SetValue(5);
    EXPECT_EQ(Item(0, 1, 1026)->GetText(), "+12 dB with a long label");
    EXPECT_EQ(subs[0]->FShownWidth, TextWidth("+12 dB with a long label") + 20);
}

TEST_F(SystemStatusExTest, ACaptionWordWiderThanItsItemsWidensTheColumn)
{
    for (int number : {3, 7, 12})
        Offer(number, 607, TDescriptor::Of(KindAnalog), 10);
    Activate(GainGroup);
    Grid->Rebuild();
    const TColHeader* variable = Grid->Column(1);
    ASSERT_EQ(variable->FCaption, "Variable Gain");
    const int needed = TextWidth("Variable") + 10;
    ASSERT_GT(needed, TextWidth("04") + 20) << "the test needs a caption wider than the item";
    EXPECT_EQ(variable->FWidth, needed + 1);
    EXPECT_EQ(variable->FSubHeaders.front()->FWidth, needed + 1) << "the column keeps the width";
}

TEST_F(SystemStatusExTest, HeadersSwitchAllSystemsEditingAndCellsShowTheEditingRow)
{
    OfferGainGroup();
    struct TapCase {
        const char* what;
        std::function<void()> tap;
        int focusedColumn;
        int focusedRow;
        bool allSystems;
    };
    const TapCase taps[] = {
        {"focused column's header", [this] { TapHeader(0); }, 0, 0, true},
        {"again", [this] { TapHeader(0); }, 0, 0, false},
        {"another column's header", [this] { TapHeader(2); }, 2, 0, true},
        {"a cell in another column", [this] { Tap(ItemCentre(0, 1, 513)); }, 0, 1, false},
        {"a row header",
         [this] {
             Tap({10, 3 * Row + 5});
         },
         0, 2, false},
    };
    for (const TapCase& t : taps) {
        SCOPED_TRACE(t.what);
        t.tap();
        EXPECT_EQ(Grid->FocusedColumn(), t.focusedColumn);
        EXPECT_EQ(Grid->FocusedRow(), t.focusedRow);
        EXPECT_EQ(Registry.FCurrent, t.focusedRow);
        EXPECT_EQ(Grid->AllSystemsEditing(), t.allSystems);
        // The editing row lies over the focused cell, a widget over each of its items.
        ASSERT_NE(Grid->Overlay(), nullptr);
        EXPECT_EQ(Grid->Overlay()->pos(), Grid->CellRect(t.focusedColumn, t.focusedRow).topLeft());
        EXPECT_TRUE(Grid->Overlay()->isVisible());
        EXPECT_EQ(Page.focusWidget(), Grid->Overlay());
    }
    ASSERT_EQ(Grid->Overlay()->Widgets().size(), 2u); // system 12 has no 514
    const TNSWidget* gain = Grid->Overlay()->Widgets().back();
    EXPECT_EQ(gain->GetControlFunctions(), TArrayOfFunctions{Registry.SystemByNumber(12)->Camera()->Functions().Find(513)});

    // The tap on a cell goes on to the widget over the tapped item: a switch steps on.
    Tap(ItemCentre(2, 1, StudioModeId));
    EXPECT_EQ(SentBy(7, StudioModeId), std::vector<std::int32_t>{1});
    EXPECT_TRUE(SentBy(3, StudioModeId).empty());

    // Scrolling takes the editing row away; it comes back while its cell is in view.
    Grid->ScrollColumns(1);
    EXPECT_EQ(Grid->FirstColumn(), 2);
    EXPECT_NE(Grid->Overlay(), nullptr);
    Grid->ScrollColumns(-1);
    Grid->ScrollRows(2);
    EXPECT_EQ(Grid->TopRow(), 2);
    EXPECT_EQ(Grid->Overlay(), nullptr);
}

TEST_F(SystemStatusExTest, AllSystemsEditingRepeatsAChangeOnEveryOtherRow)
{
    OfferGainGroup();
    Offer(3, 607, TDescriptor::Of(KindUnit), 0);
    Offer(7, 607, TDescriptor::Of(KindUnit), 0);
    Activate(GainGroup);
    Grid->Rebuild();
    const auto overlayWidget = [this](std::uint16_t id) {
        for (TNSWidget* widget : Grid->Overlay()->Widgets())
            if (widget->FFunctionId == id)
                return widget;
        return static_cast<TNSWidget*>(nullptr);
    };

    // A knob step on system 7's gain goes to systems 3 and 12 as the same step.
    TapHeader(0);
    Tap(ItemCentre(0, 1, 513));
    ASSERT_TRUE(Grid->AllSystemsEditing()) << "the tap stayed in the all-systems column";
    overlayWidget(513)->ChangeValue(1);
    for (int number : {3, 7, 12})
        EXPECT_EQ(SentBy(number, 513), std::vector<std::int32_t>{1}) << number;
    EXPECT_EQ(Registry.SystemByNumber(12)->Camera()->Functions().Find(513)->Relative(), 1);
    // The knob mapping's own controls step through the editing row, so they are repeated too.
    TNSAnalogWidget knobWidget;
    knobWidget.SetFunctions({Registry.SystemByNumber(7)->Camera()->Functions().Find(513)});
    EXPECT_EQ(TUSBWidgets::FindStatusWidget(knobWidget), overlayWidget(513));

    // A mode value that system 12 does not offer leaves system 12 alone.
    overlayWidget(1026)->ChangeValue(4);
    EXPECT_EQ(SentBy(3, 1026), std::vector<std::int32_t>{4});
    EXPECT_TRUE(SentBy(12, 1026).empty());

    // A measured value's step is no value: it never goes out as one.
    TapHeader(1);
    Tap(ItemCentre(1, 0, 607));
    ASSERT_TRUE(Grid->AllSystemsEditing());
    overlayWidget(607)->ChangeValue(1);
    EXPECT_TRUE(SentBy(7, 607).empty());

    // Without all-systems editing a change stays on its row.
    Tap(ItemCentre(0, 0, 513));
    ASSERT_FALSE(Grid->AllSystemsEditing());
    overlayWidget(513)->ChangeValue(255);
    EXPECT_EQ(SentBy(3, 513), (std::vector<std::int32_t>{1, 255}));
    EXPECT_EQ(SentBy(7, 513), std::vector<std::int32_t>{1});
}

TEST_F(SystemStatusExTest, DiagnoseViewShowsAlarmsAndTheOperatorAcknowledgesThem)
{
    const TDescriptor alarmed = TDescriptor::Of(KindMode, AvailabilityEnabled, 0, 0, AccessReadOnly).With(TDescriptor::Alarm, 1);
    TNSFunctionBase* genLock = Offer(7, GenLockId, alarmed, 1, {"Locked", "Unlocked"}, DeviceBaseStation);
    Offer(3, GenLockId, TDescriptor::Of(KindMode, 0, 0, 0, AccessReadOnly), 0, {"Locked", "Unlocked"}, DeviceBaseStation);
    Offer(7, CameraTempId, TDescriptor::Of(KindUnit, 0, 0, 0, AccessReadOnly).With(TDescriptor::Alarm, 1), 0);
    CopyTable(DiagnoseTable(), ActiveTable());
    Grid->SetDiagnoseView(true);
    Grid->Rebuild();
    int lockColumn = -1;
    for (int c = 0; c < Grid->ColumnCount(); ++c)
        if (Grid->Column(c)->SubHeaderOf(GenLockId))
            lockColumn = c;
    ASSERT_GE(lockColumn, 0);
    int tempColumn = -1;
    for (int c = 0; c < Grid->ColumnCount(); ++c)
        if (Grid->Column(c)->SubHeaderOf(CameraTempId))
            tempColumn = c;
    ASSERT_GE(tempColumn, 0);
    const TItemFunction& lock = *Item(lockColumn, 1, GenLockId);
    EXPECT_EQ(Grid->ItemColor(lock), TSystemStatusEx::AlarmColor);
    EXPECT_NE(Grid->ItemColor(*Item(lockColumn, 0, GenLockId)), TSystemStatusEx::AlarmColor);
    StateChanges.clear(); // the alarms as they came

    // A tap acknowledges the alarm, the next one takes the acknowledgement back; each tells the pages.
    const std::int32_t key = AlarmKey(7, GenLockId);
    Tap(ItemCentre(lockColumn, 1, GenLockId));
    EXPECT_TRUE(AcknowledgedAlarms().Contains(key));
    EXPECT_EQ(Grid->Overlay(), nullptr) << "nothing is edited in the diagnose view";
    // Half the alarm colour over the colour of the focused cell, which is drawn darker.
    const QColor cell = Grid->CellColors()[std::size_t(Grid->Column(lockColumn)->FParity * 2 + 1)];
    EXPECT_EQ(Grid->ItemColor(lock), Mix(TSystemStatusEx::AlarmColor, ToQColor(ColorFromQColor(cell) - 0x4020)));
    Tap(ItemCentre(lockColumn, 1, GenLockId));
    EXPECT_FALSE(AcknowledgedAlarms().Contains(key));
    EXPECT_EQ(StateChanges, (std::vector<int>{1, 1}));

    // The temperature's alarm is not acknowledged by a tap.
    Tap(ItemCentre(tempColumn, 1, CameraTempId));
    EXPECT_FALSE(AcknowledgedAlarms().Contains(AlarmKey(7, CameraTempId)));
    EXPECT_EQ(StateChanges.size(), 2u);

    // The alarm ends: its acknowledgement goes with it.
    Tap(ItemCentre(lockColumn, 1, GenLockId));
    genLock->SetAlarm(0);
    EXPECT_FALSE(AcknowledgedAlarms().Contains(key));
    EXPECT_NE(Grid->ItemColor(lock), TSystemStatusEx::AlarmColor);
}

TEST_F(SystemStatusExTest, RowsFollowTheSelection)
{
    OfferGainGroup();
    Grid->resize(Grid->width(), 3 * Row); // room for two rows
    const auto numbers = [this] {
        std::vector<int> found;
        for (int row = 0; row < Grid->RowCount(); ++row)
            found.push_back(Grid->RowSystem(row)->Number());
        return found;
    };

    // A system added between two rows is shown between them, with its cells.
    TNSSystem* five = Registry.SystemByNumber(5);
    Offer(5, 513, TDescriptor::Of(KindAnalog), 0);
    Registry.Selection().Add(five);
    Grid->SystemsChanged(5, SelectionAdded);
    EXPECT_EQ(numbers(), (std::vector<int>{3, 5, 7, 12}));
    ASSERT_NE(Item(0, 1, 513), nullptr);
    EXPECT_EQ(Item(0, 1, 513)->FSystem, five);
    EXPECT_EQ(Item(0, 2, 513)->FCell->FRow, 2);

    // Removing the last row while it is in view brings the row above it into view.
    Grid->ScrollRows(3);
    ASSERT_EQ(Grid->TopRow(), 3);
    Grid->ScrollRows(-1);
    Registry.Selection().Remove(Registry.SystemByNumber(12));
    Grid->SystemsChanged(12, SelectionRemoved);
    EXPECT_EQ(numbers(), (std::vector<int>{3, 5, 7}));
    EXPECT_EQ(Grid->TopRow(), 1);

    // A system that changed gets its cells again, with the functions it has now.
    Offer(5, 514, TDescriptor::Of(KindAnalog), 0);
    EXPECT_EQ(Item(0, 1, 514), nullptr);
    Grid->SystemsChanged(5, SelectionChanged);
    EXPECT_NE(Item(0, 1, 514), nullptr);
}

TEST_F(SystemStatusExTest, ARebuildKeepsTheFocusedFunctionAndDropsFunctionsThatLeft)
{
    OfferGainGroup();
    Tap(ItemCentre(2, 1, StudioModeId));
    ASSERT_EQ(Grid->FocusedColumn(), 2);

    // The black group joins, the gain column loses 514: the focused function's column moves.
    std::vector<std::uint16_t> ids{516, 517, 518, 1026, 513, StudioModeId};
    Offer(3, 516, TDescriptor::Of(KindAnalog), 0);
    Activate(ids);
    int scrolled = 0;
    Grid->OnScrolled = [&scrolled](TSystemStatusEx*) { ++scrolled; };
    Grid->Rebuild();
    EXPECT_EQ(scrolled, 1);
    ASSERT_NE(Grid->Column(Grid->FocusedColumn()), nullptr);
    EXPECT_EQ(Grid->Column(Grid->FocusedColumn())->FKey, "Studio Mode2");
    EXPECT_EQ(Grid->FocusedRow(), 1);
    const TColHeader* gain = Grid->Column(Grid->FocusedColumn() - 1);
    ASSERT_EQ(gain->FKey, "Gain1");
    EXPECT_EQ(gain->SubHeaderOf(514), nullptr);
    EXPECT_EQ(Item(Grid->FocusedColumn() - 1, 0, 514), nullptr);

    // A column whose last shown item hides is taken away by a rebuild once the change is over.
    for (int number : {3, 7, 12})
        Registry.SystemByNumber(number)->Camera()->Functions().Find(StudioModeId)->SetAvailability(AvailabilityHidden);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scrolled == 2; }, 2000));
    EXPECT_EQ(Grid->Column(1)->FKey, "Studio Mode2");
    EXPECT_FALSE(Grid->ColumnShown(1));
    EXPECT_EQ(Grid->ShownColumnCount(), 2);
}

TEST_F(SystemStatusExTest, DiagnosticReadingsShowAsLevelBars)
{
    struct BarCase {
        std::int32_t reading, empty, full, status;
        bool withEnds;
        int level;
    };
    const BarCase cases[] = {
        {1200, 2000, 0, 0, true, 40}, // a falling scale: the longer the cable, the emptier
        {50, 0, 100, 1, true, 50},    {0, 0, 100, 2, true, 0},
        {100, 0, 100, 0, true, 100},  {50, 0, 100, 3, true, -1}, // no reading: only the outline
        {50, 0, 100, 4, true, -1},    {50, 0, 100, 0, false, -1},
    };
    Activate({8236});
    Grid->SetDiagnoseView(true); // no editing row over the bar
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.level);
        Offer(3, 8236, TDescriptor::Of(KindAnalog, 0, 0, SizeWord), c.reading, {}, DeviceBaseStation);
        Offer(3, 8204, TDescriptor::Of(KindMode), c.status, {}, DeviceBaseStation);
        Offer(3, 8235, TDescriptor::Of(KindAnalog, 0, 0, SizeWord, 0), c.empty, {}, DeviceBaseStation);
        Offer(3, 8237, TDescriptor::Of(KindAnalog, 0, 0, SizeWord), c.full, {}, DeviceBaseStation);
        if (!c.withEnds)
            Registry.SystemByNumber(3)->BaseStation()->Functions().Replace(8237, nullptr);
        Grid->Rebuild();
        const TItemFunction* bar = Item(0, 0, 8236);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->ItemLevel(), c.level);
    }

    // Drawn: the green part as long as the level, the rest yellow.
    Offer(3, 8237, TDescriptor::Of(KindAnalog, 0, 0, SizeWord), 0, {}, DeviceBaseStation);
    Offer(3, 8236, TDescriptor::Of(KindAnalog, 0, 0, SizeWord), 1200, {}, DeviceBaseStation);
    Offer(3, 8204, TDescriptor::Of(KindMode), 0, {}, DeviceBaseStation);
    Offer(3, 8235, TDescriptor::Of(KindAnalog, 0, 0, SizeWord), 2000, {}, DeviceBaseStation);
    Grid->Rebuild();
    const QRect cell = Grid->CellRect(0, 0);
    const QImage shot = Grid->grab().toImage();
    const int y = cell.center().y();
    const int split = cell.left() + 5 + 40 * (cell.width() - 10) / 100;
    EXPECT_EQ(shot.pixelColor(cell.left() + 7, y), QColor(0, 128, 0));
    EXPECT_EQ(shot.pixelColor(split - 3, y), QColor(0, 128, 0));
    EXPECT_EQ(shot.pixelColor(split + 3, y), QColor(255, 255, 0));
}
