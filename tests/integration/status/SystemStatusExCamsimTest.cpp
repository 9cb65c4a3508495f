// The extended status grid over three simulated camera systems on loopback: values reach their
// cells, all-systems editing reaches every camera, the diagnose view shows the devices' alarms and
// readings. Whatever the tests read of a device's state came back from the simulator.
#include "CamsimRegistry.h"
#include "SimFunctions.h"

#include "model/uNSGroups.h"
#include "status/uSystemStatusEx.h"
#include "widgets/uNSWidgetFactory.h"

#include <QApplication>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::uint16_t GainId = 513;
constexpr std::uint16_t GainModeId = 1026;
constexpr std::uint16_t GenLockId = 826;

// The parts of the grid painted since the last look.
class PaintWatch : public QObject {
public:
    // The watched widget must outlive the watch, since the destructor takes the filter off it
    // again.
    explicit PaintWatch(QWidget* widget) : FWidget(widget) { widget->installEventFilter(this); }
    ~PaintWatch() override { FWidget->removeEventFilter(this); }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    QRegion Painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            Painted += static_cast<QPaintEvent*>(event)->region();
        // Returning false passes the event on, so the widget still paints itself.
        return false;
    }

private:
    QWidget* FWidget;
};

struct SystemStatusExCamsimTest : ::testing::Test, CamsimRegistry {
    QWidget Page;
    // The grid is a child of Page but is deleted by hand in the destructor. Deleting a child
    // widget takes it off its parent, so Page does not delete it a second time.
    TSystemStatusEx* Grid = new TSystemStatusEx(&Page);
    std::vector<int> StateChanges;

    SystemStatusExCamsimTest()
    {
        WidgetFactoryHooks().PanelFunction = [](std::uint16_t) -> TNSFunctionBase* { return nullptr; };
        // The hook is set before StartCamsim creates the registry, so codes broadcast from the
        // very beginning are recorded too.
        ModelHooks().BroadcastStateChange = [this](int code) { StateChanges.push_back(code); };
        StartCamsim({"--systems", "1-3"});
        Page.resize(521, 389);
        Grid->setGeometry(Page.rect());
        Page.show();
        // As the overview page does: the grid follows the selection.
        Registry->Selection().Register(this, [this](int number, int code) { Grid->SystemsChanged(number, code); });
        // Adding the systems in the order 1 to 3 gives the rows the tests count on: row 0 is
        // system 1, row 2 is system 3. The checks are EXPECT because gtest's ASSERT macros cannot
        // be used in a constructor.
        for (int number = 1; number <= 3; ++number) {
            EXPECT_TRUE(Until([&] { return System(number)->Online(); }));
            Registry->Selection().Add(System(number));
            System(number)->Activate();
        }
        // This is a loop of its own so that all three systems are activated before the first wait
        // and can load side by side.
        for (int number = 1; number <= 3; ++number)
            EXPECT_TRUE(Until([&] { return Complete(*System(number)); })) << number;
    }
    ~SystemStatusExCamsimTest() override
    {
        // The registered callback uses Grid, so it has to go before the grid is deleted.
        Registry->Selection().Unregister(this);
        delete Grid;
        // The tables, the acknowledged alarms and the hooks are reached through free functions and
        // outlive the fixture, so they are put back for the next test. The state hook also writes
        // to StateChanges, which is gone by the time the base destroys the registry.
        ClearTable(ActiveTable());
        AcknowledgedAlarms().Clear();
        WidgetFactoryHooks() = {};
        ModelHooks() = {};
    }

    TNSSystem* System(int number) const { return Registry->SystemByNumber(number); }
    // Every device has reported its list, and every value list it was asked for has come.
    static bool Complete(TNSSystem& system)
    {
        for (std::size_t d = 0; d < system.DeviceCount(); ++d) {
            TNSDevice* device = system.DeviceAt(d);
            const TNSFunctionBase* status = device->Functions().Find(StatusFunctionId(device->DeviceType()));
            bool labelsMissing = false;
            // Only lists that were asked for count as missing; a function whose list was never
            // requested does not hold up the wait.
            device->Functions().ForEach([&labelsMissing](TNSFunctionBase* f) { labelsMissing |= f->FInfoRequested && !f->FInfoComplete; });
            if (!status || status->Value() != 1 || labelsMissing)
                return false;
        }
        return true;
    }
    // An unknown id is recorded as a test failure and gives -1, so the caller carries on with an
    // invalid column.
    int ColumnOf(std::uint16_t id) const
    {
        for (int c = 0; c < Grid->ColumnCount(); ++c)
            if (Grid->Column(c)->SubHeaderOf(id))
                return c;
        ADD_FAILURE() << "no column for " << id;
        return -1;
    }
    // Rows count from 0, so system 2 is row 1. The result is null when there is no such cell or
    // the cell holds no item with this id.
    TItemFunction* Item(std::uint16_t id, int row) const
    {
        const TItemGroup* cell = Grid->Cell(ColumnOf(id), row);
        if (!cell)
            return nullptr;
        for (const auto& item : cell->FItems)
            if (item && item->FFunctionId == id)
                return item.get();
        return nullptr;
    }
    // Adds up the widths of the items to the left of the wanted one. With shown widths of 60 and
    // 40, the second item's centre is 60 + 20 = 80 pixels from the cell's left edge. An id that is
    // not in the column gives the point (0, 0).
    QPoint ItemCentre(std::uint16_t id, int row) const
    {
        const int column = ColumnOf(id);
        const QRect cell = Grid->CellRect(column, row);
        int x = cell.left();
        for (const auto& sub : Grid->Column(column)->FSubHeaders) {
            const int width = sub->FShownWidth;
            if (sub->FFunctionId == id)
                return {x + width / 2, cell.center().y()};
            const TItemFunction* item = Item(sub->FFunctionId, row);
            // An item that is absent or not shown in this row takes up no room, so the next one
            // moves left: in the example above the centre would then be at 20.
            x += item && item->FShown ? width : 0;
        }
        return {};
    }
    TNSWidget* OverlayWidget(std::uint16_t id) const
    {
        for (TNSWidget* widget : Grid->Overlay() ? Grid->Overlay()->Widgets() : std::vector<TNSWidget*>{})
            if (widget->FFunctionId == id)
                return widget;
        return nullptr;
    }
    // Raises or clears a device's alarm through the simulator's fault switch.
    static void SwitchAlarm(TNSFunctionBase& function, bool raised)
    {
        // Loops over a copy of the links, so a change to the function's own list while sending
        // cannot upset the loop.
        for (TNSControl* link : std::vector<TNSControl*>(function.Links()))
            link->SendWrite(function.Id(), function.BuildDescriptor() | SimDescriptorFaultSwitch, {std::uint8_t(raised)});
    }
    void ShowOverview()
    {
        FillFromMaster(ActiveTable(), TGroupSet(GroupRange(0, 0) | GroupRange(2, 2))); // Gain and Black
        Grid->Rebuild();
    }
    void ShowDiagnose()
    {
        // The table is filled before the rebuild, which comes last so that it sees both the new
        // table and the new view.
        CopyTable(DiagnoseTable(), ActiveTable());
        Grid->SetDiagnoseView(true);
        Grid->Rebuild();
    }
};

} // namespace

TEST_F(SystemStatusExCamsimTest, AValueChangeReachesItsCell)
{
    ShowOverview();
    ASSERT_EQ(Grid->RowCount(), 3);
    TNSFunctionBase* gain = System(2)->Camera()->Functions().Find(GainId);
    const QRect cell = Grid->CellRect(ColumnOf(GainId), 1);
    ASSERT_FALSE(cell.isEmpty());
    // Paints still pending from the rebuild are let through before the watch starts; otherwise
    // they would count as painted and the check on row 0 would fail.
    QApplication::processEvents();
    PaintWatch watch(Grid);

    const std::int32_t raw = gain->ToRaw(40);
    gain->SendValue(raw);
    ASSERT_TRUE(Until([&] { return gain->Value() == raw; }, 2000));
    EXPECT_EQ(Item(GainId, 1)->GetText(), "40");
    // Until counts its budget on the virtual clock, whereas this wait for the repaint runs in real
    // time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.Painted.contains(cell.center()); }, 2000));
    EXPECT_FALSE(watch.Painted.contains(Grid->CellRect(ColumnOf(GainId), 0).center())) << "only the changed cell is painted";
}

TEST_F(SystemStatusExCamsimTest, AllSystemsEditingReachesEveryCamera)
{
    ShowOverview();
    const int gainColumn = ColumnOf(GainId);
    std::vector<std::int32_t> before;
    for (int number = 1; number <= 3; ++number)
        before.push_back(System(number)->Camera()->Functions().Find(GainId)->Value());

    // Two clicks lead into all-systems editing: one near the top of the gain column, then one on
    // the gain item of system 1.
    QTest::mouseClick(Grid, Qt::LeftButton, {}, {Grid->ColumnX(gainColumn) + 5, 10});
    QTest::mouseClick(Grid, Qt::LeftButton, {}, ItemCentre(GainId, 0));
    ASSERT_TRUE(Grid->AllSystemsEditing());
    ASSERT_EQ(Grid->FocusedColumn(), gainColumn);

    // A knob step on system 1's gain steps every camera's gain.
    OverlayWidget(GainId)->ChangeValue(1);
    for (int number = 1; number <= 3; ++number) {
        const TNSFunctionBase* gain = System(number)->Camera()->Functions().Find(GainId);
        // Each camera is compared with its own earlier value, as the three need not start from the
        // same gain.
        EXPECT_TRUE(Until([&] { return gain->Value() > before[std::size_t(number - 1)]; }, 2000)) << number;
    }

    // A gain mode chosen in one row is every camera's gain mode.
    TNSFunctionBase* mode = System(1)->Camera()->Functions().Find(GainModeId);
    // The chosen mode differs from the one system 1 has now, so the wait for that system cannot
    // succeed on the old value. For this widget ChangeValue takes the value itself, not a step as
    // for the gain.
    const std::int32_t chosen = mode->Value() == 4 ? 3 : 4;
    OverlayWidget(GainModeId)->ChangeValue(chosen);
    for (int number = 1; number <= 3; ++number) {
        const TNSFunctionBase* other = System(number)->Camera()->Functions().Find(GainModeId);
        EXPECT_TRUE(Until([&] { return other->Value() == chosen; }, 2000)) << number;
        EXPECT_EQ(Item(GainModeId, number - 1)->GetText().toStdString(), other->FormatValue(chosen));
    }
}

TEST_F(SystemStatusExCamsimTest, ADevicesAlarmShowsAndIsAcknowledged)
{
    ShowDiagnose();
    TNSFunctionBase* lock = System(2)->FindFunction(GenLockId, DeviceBaseStation);
    ASSERT_NE(lock, nullptr);
    // The state is 2 while no alarm is open and 1 once there is one that nobody has acknowledged.
    ASSERT_EQ(System(2)->DiagnoseState(), 2);

    SwitchAlarm(*lock, true);
    ASSERT_TRUE(Until([&] { return lock->Alarm() == 1; }, 2000));
    EXPECT_EQ(Item(GenLockId, 1)->GetText(), "Unlocked");
    EXPECT_EQ(Grid->ItemColor(*Item(GenLockId, 1)), TSystemStatusEx::AlarmColor);
    EXPECT_EQ(System(2)->DiagnoseState(), 1);
    EXPECT_EQ(StateChanges.back(), 1);

    // The operator acknowledges it: the system counts as healthy, the alarm colour pales.
    StateChanges.clear();
    QTest::mouseClick(Grid, Qt::LeftButton, {}, ItemCentre(GenLockId, 1));
    EXPECT_TRUE(AcknowledgedAlarms().Contains(AlarmKey(2, GenLockId)));
    // Exactly one broadcast follows the click, because the list was cleared just before. Its code
    // is 1 although the system's state goes back to 2, so the code must not be read as the state.
    EXPECT_EQ(StateChanges, std::vector<int>{1});
    EXPECT_EQ(System(2)->DiagnoseState(), 2);
    EXPECT_NE(Grid->ItemColor(*Item(GenLockId, 1)), TSystemStatusEx::AlarmColor);

    // The device clears it: the acknowledgement goes, and a new alarm shows again.
    SwitchAlarm(*lock, false);
    ASSERT_TRUE(Until([&] { return lock->Alarm() == 0; }, 2000));
    EXPECT_EQ(Item(GenLockId, 1)->GetText(), "Locked");
    // If the acknowledgement outlived the alarm, the next one would count as already seen and the
    // state would stay at 2.
    EXPECT_FALSE(AcknowledgedAlarms().Contains(AlarmKey(2, GenLockId)));
    SwitchAlarm(*lock, true);
    ASSERT_TRUE(Until([&] { return lock->Alarm() == 1; }, 2000));
    EXPECT_EQ(System(2)->DiagnoseState(), 1);
}

TEST_F(SystemStatusExCamsimTest, DiagnosticReadingsShowAsLevelBars)
{
    ShowDiagnose();
    struct BarCase {
        std::uint16_t id;
        int level; // from the simulator's readings and ends
    };
    const BarCase bars[] = {
        {8236, 40}, {8239, 40}, {8242, 70}, {8246, 65}, {8260, 43}, {8264, 73}, {8267, 80},
    };
    for (const BarCase& bar : bars)
        for (int row = 0; row < 3; ++row) {
            const TItemFunction* item = Item(bar.id, row);
            ASSERT_NE(item, nullptr) << bar.id;
            EXPECT_EQ(item->ItemLevel(), bar.level) << bar.id << " row " << row;
        }

    // The fibre A signal bar of the second row: 70 % green, the rest yellow.
    Grid->SetFirstColumn(ColumnOf(8242));
    const QImage shot = Grid->grab().toImage();
    const QRect cell = Grid->CellRect(ColumnOf(8242), 1);
    ASSERT_FALSE(cell.isEmpty());
    // The bar is inset by 5 pixels on both sides. For a cell at 100 that is 110 wide, the split is
    // at 100 + 5 + 70 * 100 / 100 = 175, and the pixels read are at 172 and 178, clear of the edge
    // itself.
    const int split = cell.left() + 5 + 70 * (cell.width() - 10) / 100;
    EXPECT_EQ(shot.pixelColor(split - 3, cell.center().y()), QColor(0, 128, 0));
    EXPECT_EQ(shot.pixelColor(split + 3, cell.center().y()), QColor(255, 255, 0));
}
