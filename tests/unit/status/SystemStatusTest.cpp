// The status grid on a page of 640 pixels: three selected camera systems, columns of widgets made
// by the widget factory from the systems' own functions.
#include "FakeDevice.h"
#include "Taps.h"

#include "common/uColors.h"
#include "hardware/uUSBWidgets.h"
#include "model/uDescriptor.h"
#include "status/uSystemStatus.h"
#include "widgets/uNSLedWidgets.h"
#include "widgets/uNSWidgetFactory.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int Row = TGroup::RowHeight;
constexpr int ColumnWidth = TFunctionColumn::DefaultWidth;
constexpr std::uint16_t CableAlarmId = 1060; // a diagnose function of the base station

QColor Mix(const QColor& a, const QColor& b) { return ToQColor(HalfMix(ColorFromQColor(a), ColorFromQColor(b))); }

// Members are destroyed in reverse order, so Page and the widgets under it go before Registry and
// Platform. The destructor body runs earlier still, while the grid and the systems it shows all
// exist.
struct SystemStatusTest : ::testing::Test {
    VirtualPlatform Platform;
    TAllSystems Registry;
    // A position in the tests is an index into this vector, not a camera number: position 1 is
    // system 7.
    std::vector<int> Numbers{3, 7, 12}; // the selection, in order
    QWidget Page;
    // The three raw pointers are children of Page, which deletes them; no test deletes them
    // itself.
    TFunctionsTitles* Titles = new TFunctionsTitles(&Page);
    TCamerasTitles* Cameras = new TCamerasTitles(&Page);
    TSystemStatus* Grid = new TSystemStatus(&Page);
    const TCellColors Colors = DefaultCellColors();

    SystemStatusTest()
    {
        // Turns a position into its system, so index 1 gives system 7 and index 3 gives null. It
        // must be in place before AddFunctionColumn calls CreateWidget, which receives only the
        // position. The lambda holds this, so it may not outlive the fixture.
        WidgetHooks().SelectedSystem = [this](std::size_t index) {
            return index < Numbers.size() ? Registry.SystemByNumber(Numbers[index]) : nullptr;
        };
        Page.resize(640, 480);
        // The title bar starts at the same x as the grid and the camera bar at the same y. That is
        // why the tests can expect a title's x to equal its column's x, and a camera item's y to
        // equal its row's offset.
        Titles->setGeometry(60, 0, 580, Row);
        Cameras->setGeometry(0, Row, 60, 480 - Row);
        Grid->setGeometry(60, Row, 580, 480 - Row);
        // Both bars are attached before a column is added, because the tests expect AddColumn to
        // put an item into Titles as well.
        Grid->SetFunctionsTitles(Titles);
        Grid->SetCamerasTitles(Cameras);
        for (int position = 0; position < int(Numbers.size()); ++position)
            Cameras->AddCamera(position);
    }
    ~SystemStatusTest() override
    {
        // The grid is emptied while Registry still holds the functions its widgets are bound to;
        // only then is the hook that captures this fixture dropped.
        Grid->Clear();
        WidgetHooks() = {};
    }

    // The position is not checked and must be 0 to 2. The tests count on getting the same object
    // for the same position and id each time, since they change a function here and expect the
    // grid's widget to follow.
    TNSFunctionBase* Function(int position, std::uint16_t id) const
    {
        return Registry.SystemByNumber(Numbers[std::size_t(position)])->Camera()->Functions().GetOrCreate(id);
    }
    // A column keyed by its function id, with a cell "<id>_<position>" and its widget per system.
    TColumn* AddFunctionColumn(std::uint16_t id, std::uint8_t availability = AvailabilityEnabled)
    {
        const std::string key = std::to_string(id);
        TColumn* column = Grid->AddColumn(key, QString("Function %1").arg(id));
        for (int position = 0; position < int(Numbers.size()); ++position) {
            TNSFunctionBase* function = Function(position, id);
            // The availability is set before the widget is created, so a column added with
            // AvailabilityHidden starts out hidden instead of being hidden later.
            function->SetDescriptor(TDescriptor().With(TDescriptor::Availability, availability).Word());
            const std::string cellKey = key + "_" + std::to_string(position);
            TGroup* cell = Grid->AddCell(cellKey, position, column);
            // If the factory returns null, the cell stays in the column but no widget is entered
            // under its key.
            if (TNSWidget* widget = CreateWidget(std::size_t(position), id, cell))
                Grid->AddWidget(cellKey, widget);
            cell->ArrangeWidgets();
        }
        return column;
    }
    // Changes all three systems, which hides or brings back a whole column. To change a single
    // cell, a test calls Function(position, id) itself.
    void SetAvailability(std::uint16_t id, std::uint8_t availability)
    {
        for (int position = 0; position < int(Numbers.size()); ++position)
            Function(position, id)->SetAvailability(availability);
    }
    // Lists columns in the order they were added, hidden ones included, so an entry means
    // something only for a column that is shown.
    std::vector<int> Lefts() const
    {
        std::vector<int> lefts;
        for (const TColumn* column : Grid->Columns())
            lefts.push_back(column->x());
        return lefts;
    }
    // Uses isHidden because isVisible is false for every child while Page itself is not shown, and
    // several tests never show it.
    static bool Shown(const QWidget* widget) { return !widget->isHidden(); }
};

} // namespace

TEST_F(SystemStatusTest, ColumnsCellsAndWidgetsAreFoundByKey)
{
    TColumn* gain = AddFunctionColumn(513);
    TColumn* detail = AddFunctionColumn(600);

    EXPECT_EQ(Grid->Columns(), (std::vector<TColumn*>{gain, detail}));
    EXPECT_EQ(Grid->FindColumn("513"), gain);
    EXPECT_EQ(Grid->FindColumn("600"), detail);
    EXPECT_EQ(detail->Index(), 1);
    for (int position = 0; position < 3; ++position) {
        SCOPED_TRACE(position);
        const std::string key = "600_" + std::to_string(position);
        TGroup* cell = Grid->FindCell(key);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(TSystemStatus::ColumnOf(cell), detail);
        EXPECT_EQ(detail->CellAt(position), cell);
        EXPECT_EQ(detail->PositionOf(cell), position);
        // Cell positions are relative to the column: position 2 lies at y = 2 * Row, whichever
        // column it is in.
        EXPECT_EQ(cell->geometry(), QRect(0, position * Row, ColumnWidth, Row));
        TNSWidget* widget = Grid->FindWidget(key);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget(), cell);
        EXPECT_EQ(widget->GetControlFunctions(), TArrayOfFunctions{Function(position, 600)});
    }
    // In turn: a position past the last system, a column key, a cell key without its position, and
    // an unknown key. Cells and widgets are found by the whole key only.
    for (const char* absent : {"600_3", "600", "513_", "9"}) {
        EXPECT_EQ(Grid->FindCell(absent), nullptr) << absent;
        EXPECT_EQ(Grid->FindWidget(absent), nullptr) << absent;
    }
    // Column keys must match in full too: "600" exists, but is no match for "6000".
    EXPECT_EQ(Grid->FindColumn("6000"), nullptr);

    // The column titles and the camera titles.
    ASSERT_EQ(Titles->Items().size(), 2u);
    EXPECT_EQ(gain->Title(), Titles->Items()[0]);
    EXPECT_EQ(detail->Title()->Words(), (QStringList{"Function", "600"}));
    std::vector<QString> cameraTexts;
    for (const TCameraItem* item : Cameras->Items())
        cameraTexts.push_back(item->Text());
    EXPECT_EQ(cameraTexts, (std::vector<QString>{"3.", "7.", "12."}));

    // A key that is taken adds nothing.
    EXPECT_THROW(Grid->AddColumn("513", "Again"), EHashTableException);
    EXPECT_THROW(Grid->AddCell("513_0", 0, detail), EHashTableException);
    EXPECT_THROW(Grid->AddWidget("513_0", Grid->FindWidget("600_0")), EHashTableException);
    // The counts show that a refused add leaves nothing half done: no extra column, title or cell.
    // The widget offered under the taken key has not replaced the first one either.
    EXPECT_EQ(Grid->Columns().size(), 2u);
    EXPECT_EQ(Titles->Items().size(), 2u);
    EXPECT_EQ(detail->Cells().size(), 3u);
    EXPECT_EQ(Grid->FindWidget("513_0")->parentWidget(), Grid->FindCell("513_0"));
}

TEST_F(SystemStatusTest, KnobMappingFindsTheCellsWidget)
{
    AddFunctionColumn(513);
    // The widget the knobs drive on another page, bound to the second system's function.
    TGroup elsewhere;
    // Declared after its parent so that it is destroyed first; the other way round, the parent
    // would delete an object that lives on the stack.
    TNSAnalogWidget knobWidget(&elsewhere);
    knobWidget.SetFunctions({Function(1, 513)});
    // The knob widget sits outside the grid, so the match rests on its function: position 1 and id
    // 513 lead to "513_1".
    EXPECT_EQ(TUSBWidgets::FindStatusWidget(knobWidget), Grid->FindWidget("513_1"));
}

TEST_F(SystemStatusTest, LayoutPutsShownColumnsSideBySide)
{
    TColumn* gain = AddFunctionColumn(513);
    TColumn* unavailable = AddFunctionColumn(514, AvailabilityHidden);
    TColumn* detail = AddFunctionColumn(600);
    // Adding columns has already asked for a layout. Calling Layout directly does the work at once
    // and settles that request.
    EXPECT_TRUE(Grid->LayoutPending());
    Grid->Layout();
    EXPECT_FALSE(Grid->LayoutPending());

    EXPECT_EQ(Grid->ShownColumnCount(), 2);
    EXPECT_FALSE(Shown(unavailable));
    EXPECT_FALSE(Shown(unavailable->Title()));
    // The column's height is MaxRows rows, even though only three systems are selected.
    EXPECT_EQ(gain->geometry(), QRect(0, 0, ColumnWidth, TSystemStatus::MaxRows * Row));
    // The hidden column between them takes no width, so the third column added starts at
    // ColumnWidth, not twice that.
    EXPECT_EQ(detail->x(), ColumnWidth);
    EXPECT_EQ(detail->Title()->geometry(), QRect(ColumnWidth, 0, ColumnWidth, Row));
    EXPECT_TRUE(Shown(detail->Title()));
    for (TColumn* column : {gain, detail})
        for (TGroup* cell : column->Cells())
            EXPECT_TRUE(Shown(cell));

    // Colours alternate by shown column and by row.
    EXPECT_EQ(gain->ColorIndex(), 0);
    EXPECT_EQ(detail->ColorIndex(), 1);
    // The colour index is 2 * (shown column % 2) + row % 2. For the second shown column, row 1
    // gives 2 + 1 = 3 and row 2 gives 2 again. Titles use the odd colour of their column's pair.
    const std::vector<QColor> gainColors{Colors[0], Colors[1], Colors[0]};
    const std::vector<QColor> detailColors{Colors[2], Colors[3], Colors[2]};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(gain->Cells()[k]->Color(), gainColors[k]);
        EXPECT_EQ(detail->Cells()[k]->Color(), detailColors[k]);
    }
    EXPECT_EQ(gain->Title()->Color(), Colors[1]);
    EXPECT_EQ(detail->Title()->Color(), Colors[3]);

    // A wider column widens its cells and their widgets and pushes the next column along.
    gain->SetWidth(92);
    // The new width takes effect without another call to Layout.
    EXPECT_EQ(detail->x(), 92);
    EXPECT_EQ(detail->Title()->x(), 92);
    EXPECT_EQ(gain->Title()->width(), 92);
    TNSWidget* widget = Grid->FindWidget("513_2");
    EXPECT_EQ(widget->parentWidget()->width(), 92);
    // The widget leaves the top 2 pixels of its cell free; FocusingACellIsReported clicks in that
    // strip.
    EXPECT_EQ(widget->geometry(), QRect(0, 2, 92, Row - 2));
}

TEST_F(SystemStatusTest, ColumnWhoseCellsAllHideDisappearsAndTheOthersMoveLeft)
{
    TColumn* first = AddFunctionColumn(513);
    TColumn* second = AddFunctionColumn(514);
    TColumn* third = AddFunctionColumn(600);
    Grid->Layout();
    EXPECT_EQ(Lefts(), (std::vector<int>{0, ColumnWidth, 2 * ColumnWidth}));

    SetAvailability(513, AvailabilityHidden);
    // The column and its title hide as soon as the last cell does, but the other columns move only
    // with the next layout, which is now pending.
    EXPECT_FALSE(Shown(first));
    EXPECT_FALSE(Shown(first->Title()));
    EXPECT_TRUE(Grid->LayoutPending());
    Grid->Layout();
    EXPECT_EQ(Grid->ShownColumnCount(), 2);
    EXPECT_EQ(second->x(), 0);
    EXPECT_EQ(third->x(), ColumnWidth);
    EXPECT_EQ(third->Title()->x(), ColumnWidth);
    // The index counts shown columns only, so 514 drops from 1 to 0 and takes over the first pair
    // of colours.
    EXPECT_EQ(second->ColorIndex(), 0);
    EXPECT_EQ(third->ColorIndex(), 1);

    // One cell coming back is enough to show the column again.
    Function(1, 513)->SetAvailability(AvailabilityEnabled);
    Grid->Layout();
    EXPECT_EQ(Lefts(), (std::vector<int>{0, ColumnWidth, 2 * ColumnWidth}));
    EXPECT_EQ(first->ShownCells(), 1);
    // The cell keeps the colour of its own row, 1, although the cell above it is hidden.
    EXPECT_EQ(first->Cells()[1]->Color(), Colors[1]);
}

TEST_F(SystemStatusTest, RequestsInQuickSuccessionCauseOneLayout)
{
    int layouts = 0;
    Grid->OnLayout = [&](TSystemStatus* sender) {
        EXPECT_EQ(sender, Grid);
        ++layouts;
    };
    for (int n = 0; n < 3; ++n)
        Grid->RequestLayout();
    // Waits for the first layout, at most two seconds. The processEvents call after it gives a
    // second queued layout the chance to run and be counted.
    EXPECT_TRUE(QTest::qWaitFor([&] { return layouts > 0; }, 2000));
    QCoreApplication::processEvents();
    EXPECT_EQ(layouts, 1);
    EXPECT_FALSE(Grid->LayoutPending());
}

TEST_F(SystemStatusTest, ScrollingMovesColumnsTitlesAndRows)
{
    AddFunctionColumn(513);
    AddFunctionColumn(514, AvailabilityHidden);
    AddFunctionColumn(600);
    AddFunctionColumn(601);
    Grid->Layout();
    const std::vector<TColumn*>& columns = Grid->Columns();

    // Hidden columns are skipped; the last shown column stops the scrolling.
    const auto left = [](TSystemStatus& grid) { grid.ScrollLeft(); };
    const auto right = [](TSystemStatus& grid) { grid.ScrollRight(); };
    struct Step {
        void (*scroll)(TSystemStatus&);
        int firstColumn;
    };
    // Index 1 is hidden, so scrolling right goes from 0 to 2 and then to 3, where a further step
    // changes nothing. The way back is 2, then 0, and a step left at 0 also stays put.
    const Step steps[] = {{left, 0}, {right, 2}, {right, 3}, {right, 3}, {left, 2}, {left, 0}};
    for (const Step& step : steps) {
        step.scroll(*Grid);
        ASSERT_EQ(Grid->FirstColumn(), step.firstColumn);
        EXPECT_EQ(columns[std::size_t(step.firstColumn)]->x(), 0);
        EXPECT_EQ(columns[std::size_t(step.firstColumn)]->Title()->x(), 0);
    }
    Grid->ScrollRight();
    Grid->ScrollRight();
    // With column 3 at the left edge, only columns 0 and 2 take up room before it, so column 0 is
    // two widths out, not three.
    EXPECT_EQ(columns[0]->x(), -2 * ColumnWidth);
    EXPECT_EQ(columns[2]->x(), -ColumnWidth);

    // Rows: down until the last system's row is at the top, the camera titles alongside.
    const std::vector<int> topRows{1, 2, 2};
    for (int topRow : topRows) {
        Grid->ScrollDown();
        EXPECT_EQ(Grid->TopRow(), topRow);
        EXPECT_EQ(columns[3]->y(), -topRow * Row);
        EXPECT_EQ(Cameras->Items()[std::size_t(topRow)]->y(), 0);
    }
    Grid->ScrollUp();
    EXPECT_EQ(Grid->TopRow(), 1);
    EXPECT_EQ(Cameras->Items()[0]->y(), -Row);

    // A layout brings everything back to the top left corner.
    int layouts = 0;
    Grid->OnLayout = [&](TSystemStatus*) { ++layouts; };
    Grid->Layout();
    // The handler has already run when Layout returns; no event processing is needed.
    EXPECT_EQ(layouts, 1);
    EXPECT_EQ(Grid->TopRow(), 0);
    EXPECT_EQ(Grid->FirstColumn(), 0);
    EXPECT_EQ(columns[0]->pos(), QPoint(0, 0));
    EXPECT_EQ(columns[3]->Title()->x(), 2 * ColumnWidth);
    EXPECT_EQ(Cameras->Items()[0]->y(), 0);
    Grid->ScrollUp();
    EXPECT_EQ(Grid->TopRow(), 0);
}

TEST_F(SystemStatusTest, TappingColumnTitlesMarksOneColumn)
{
    AddFunctionColumn(513);
    AddFunctionColumn(600);
    AddFunctionColumn(601);
    Grid->Layout();
    Page.show();

    struct Case {
        std::vector<int> taps; // title indexes
        int marked;            // -1: none
    };
    // A tap on the marked title removes the mark, and a tap on another title moves it. For {2, 0,
    // 0, 0}: 2 is marked, the mark moves to 0, is removed, and is set on 0 again.
    const Case cases[] = {
        {{0}, 0}, {{0, 0}, -1}, {{0, 2}, 2}, {{1, 2, 2}, -1}, {{2, 0, 0, 0}, 0}, {{1, 1, 1}, 1},
    };
    // The layout at the end of each round matters: if the mark from {0} were still there, the taps
    // {0, 0} would remove it and set it again, ending marked.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.taps));
        for (int index : c.taps)
            Tap(Titles->Items()[std::size_t(index)]);
        for (std::size_t index = 0; index < Grid->Columns().size(); ++index) {
            TColumn* column = Grid->Columns()[index];
            const bool marked = int(index) == c.marked;
            EXPECT_EQ(column->Marked(), marked) << index;
            EXPECT_EQ(column->Title()->Selected(), marked) << index;
            // The colour of row 0: columns 0, 1 and 2 give Colors 0, 2 and 0. The plain index will
            // do here because no column is hidden.
            const QColor normal = Colors[std::size_t(int(index) % 2 * 2)];
            EXPECT_EQ(column->Cells()[0]->Color(), marked ? Mix(normal, Grid->SelectionColor()) : normal) << index;
            // Marking also draws the cell in by one pixel on the left and right, hence the width
            // less 2.
            EXPECT_EQ(column->Cells()[0]->geometry(), marked ? QRect(1, 0, ColumnWidth - 2, Row) : QRect(0, 0, ColumnWidth, Row));
        }
        EXPECT_EQ(Grid->MarkedColumn(), c.marked < 0 ? nullptr : Grid->Columns()[std::size_t(c.marked)]);
        // Each case starts unmarked: a layout drops the mark, column and grid alike.
        Grid->Layout();
        EXPECT_EQ(Grid->MarkedColumn(), nullptr);
        for (TColumn* column : Grid->Columns())
            EXPECT_FALSE(column->Marked());
    }
}

TEST_F(SystemStatusTest, FocusingACellIsReported)
{
    AddFunctionColumn(513);
    AddFunctionColumn(600);
    Grid->Layout();
    Page.show();
    // Qt gives keyboard focus only to widgets in the active window, so without this no focus
    // change would reach the cells.
    QApplication::setActiveWindow(&Page);
    std::vector<TGroup*> reported;
    Grid->OnFocusChanged = [&](TGroup* sender) { reported.push_back(sender); };

    TGroup* cell = Grid->FindCell("600_1");
    QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(5, 1)); // on the cell's edge, above its widget
    ASSERT_EQ(reported, std::vector<TGroup*>{cell});
    EXPECT_EQ(Grid->FocusGroup(), cell);
    // Second column, row 1, so its normal colour is Colors[3]. Focus subtracts a fixed amount from
    // the colour's number, and losing focus restores the colour.
    EXPECT_EQ(cell->Color(), ToQColor(ColorFromQColor(Colors[3]) - 0x4020));

    TGroup* other = Grid->FindCell("513_2");
    other->setFocus();
    EXPECT_EQ(reported, (std::vector<TGroup*>{cell, other}));
    EXPECT_EQ(cell->Color(), Colors[3]);

    // Focus outside the grid is not the grid's.
    TGroup outside(&Page);
    outside.show();
    outside.setFocus();
    EXPECT_EQ(reported.size(), 2u);
    EXPECT_EQ(Grid->FocusGroup(), other);
}

TEST_F(SystemStatusTest, ClearFreesEverythingAndForgetsTheKeys)
{
    AddFunctionColumn(513);
    Grid->Layout();
    // Marks the column and scrolls down, so that Clear has a mark and a row offset to reset.
    Tap(Titles->Items()[0]);
    Grid->ScrollDown();
    // A QPointer becomes null when its object is destroyed. No events are processed between Clear
    // and the checks, so the objects must be deleted within the call itself.
    const QPointer<TColumn> column = Grid->FindColumn("513");
    const QPointer<TGroup> cell = Grid->FindCell("513_0");
    const QPointer<TNSWidget> widget = Grid->FindWidget("513_0");
    const QPointer<TFunctionsItem> title = column->Title();
    const QPointer<TCameraItem> camera = Cameras->Items()[0];

    Grid->Clear();
    for (const QObject* freed : std::initializer_list<const QObject*>{column, cell, widget, title, camera})
        EXPECT_EQ(freed, nullptr);
    EXPECT_TRUE(Grid->Columns().empty());
    EXPECT_TRUE(Titles->Items().empty());
    EXPECT_TRUE(Cameras->Items().empty());
    EXPECT_EQ(Grid->FindColumn("513"), nullptr);
    EXPECT_EQ(Grid->FindCell("513_0"), nullptr);
    EXPECT_EQ(Grid->FindWidget("513_0"), nullptr);
    EXPECT_EQ(Grid->MarkedColumn(), nullptr);
    EXPECT_EQ(Grid->TopRow(), 0);
    // The function belongs to the system and outlives the grid's widgets, so they must have left
    // its list; otherwise a later change would reach a deleted widget.
    EXPECT_EQ(Function(0, 513)->Widgets().size(), 0u);

    // The same keys can be used again.
    AddFunctionColumn(513);
    EXPECT_NE(Grid->FindWidget("513_2"), nullptr);
}

TEST_F(SystemStatusTest, CameraTitlesSelectAndShowEachSystemsFault)
{
    int clicks = 0;
    Cameras->OnClick = [&](TCamerasTitles* sender) {
        EXPECT_EQ(sender, Cameras);
        ++clicks;
    };
    Page.show();
    Tap(Cameras->Items()[1]);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Cameras->SelectedIndex(), 1);
    EXPECT_TRUE(Cameras->Items()[1]->Selected());
    // An index out of range leaves the selection as it was.
    Cameras->SelectItem(5); // beyond the items
    EXPECT_EQ(Cameras->SelectedIndex(), 1);

    // The cable alarm counts once the base station's control link exists.
    std::vector<TNSFunctionBase*> cables;
    for (int number : Numbers) {
        TNSSystem* system = Registry.SystemByNumber(number);
        system->Activate();
        // Runs the work that Activate has put on the scheduler, so that the link is up before an
        // alarm is set.
        Platform.Scheduler.runPending();
        // Taken from the base station's functions; the fixture's Function would look among the
        // camera's.
        cables.push_back(system->BaseStation()->Functions().GetOrCreate(CableAlarmId));
    }
    // Returns the flags in selection order, and checks on the way that each item's flag agrees
    // with whether its image is shown.
    const auto errorsShown = [this] {
        std::vector<bool> shown;
        for (const TCameraItem* item : Cameras->Items()) {
            EXPECT_EQ(item->ErrorShown(), Shown(item->ErrorImage()));
            shown.push_back(item->ErrorShown());
        }
        return shown;
    };
    // Each state change is told to the grid as "some fault or none"; every call shows each
    // system's own state, also when the answer stays the same.
    struct Step {
        int system;
        std::uint8_t alarm;
        std::vector<bool> shown;
    };
    // The second step passes true again, yet system 12 must now light up as well. The third passes
    // false while system 12 still has its alarm, and its image must stay.
    const Step steps[] = {
        {0, 1, {true, false, false}},
        {2, 1, {true, false, true}},
        {0, 0, {false, false, true}},
        {2, 0, {false, false, false}},
    };
    for (const Step& step : steps) {
        // The alarm is set first, because SetDiagnose is the call that is expected to bring the
        // images up to date.
        cables[std::size_t(step.system)]->SetDescriptor(TDescriptor().With(TDescriptor::Alarm, step.alarm).Word());
        Grid->SetDiagnose(step.alarm != 0);
        EXPECT_EQ(errorsShown(), step.shown);
    }
    EXPECT_FALSE(Grid->Diagnose());
}
