/*
 * Draws a table of camera systems (rows) against function groups (columns) by hand, and lays real
 * widgets only over the focused cell, in an editing row. Rebuild makes the column headers, then
 * the row headers, then the cells, because a cell reads both; the widths come last, since they
 * follow from the texts of the items. Items register with the functions they show, so a changed
 * value comes back through ItemChanged, which either repaints one cell or works out the widths
 * again. Mouse presses move the focus, rebuild the editing row and are then passed on to the
 * widget under the tap. Cells may be replaced only after the editing row made from them is gone,
 * which is why such steps start with SetOverlay(nullptr).
 */
#include "status/uSystemStatusEx.h"

#include "common/uColors.h"
#include "common/uSkins.h"
#include "common/uSystemHelpers.h"
#include "controls/uVisuals.h"
#include "model/uFunctionIds.h"
#include "model/uNSGroups.h"
#include "status/HashTable.h"
#include "widgets/uNSWidgetFactory.h"
#include "widgets/uNSWidgets.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace {

// The system reports no fault.
constexpr int DiagnoseStateClear = 2;
// The focused cell is drawn darker: red 0x20 and green 0x40 below its colour.
constexpr TColor FocusShade = 0x4020;
// The black bands under the column headers and right of the row headers.
constexpr int ColumnHeaderBand = 3;
constexpr int RowHeaderBand = 2;
// Room kept around an item's text, and around a column caption's widest word.
constexpr int ItemTextMargin = 20;
constexpr int CaptionMargin = 10;
// An item of a value list or a text takes at least this much room; an analog value less.
constexpr int ListItemWidth = 70;
constexpr int AnalogItemWidth = 30;
// Free space at each side of a bar: an item 70 pixels wide leaves 60 for the level.
constexpr int BarInset = 5;
constexpr int BarHeight = 12;
// A bar with its text: the text stands this far below the middle.
constexpr int BarTextDrop = 12;
// Where the row header draws the system's number, its error mark and its LEDs.
constexpr int RowNumberLeft = 2;
constexpr int RowNumberTop = 15;
constexpr int ErrorImageTop = 11;
constexpr int LedTop = 12;
// Where the editing row's widgets stand in their sub-columns.
constexpr int OverlayWidgetInset = 1;
constexpr int OverlayWidgetTop = 2;
constexpr int OverlayWidgetHeight = 43;

constexpr std::uint16_t ExposureId = 662;
constexpr std::uint16_t ExposureUnitId = 8197;
// While this function is available, the exposure is shown elsewhere.
constexpr std::uint16_t ExposureOverrideId = 8216;
// Temperatures: their alarms are not the operator's to acknowledge.
constexpr std::uint16_t UnacknowledgeableIds[] = {739, 740};

// Functions shown from one function and changed through another.
struct TItemSource {
    std::uint16_t Id;
    std::uint16_t DisplayId;
    // Whether the item shows at all, and whether its text is greyed, depends on this function, not
    // on the displayed one.
    std::uint16_t ControlId;
};
// An id that is not listed here both shows and changes its own function.
constexpr TItemSource ItemSources[] = {
    {IrisControlId, IrisDisplayId, IrisControlId},
    {633, 633, 549},
    {634, 634, 552},
    {ExposureId, ExposureId, 661},
    {776, 776, 8192},
    {809, 809, 8193},
    {820, 820, 8198},
    {4097, 8196, 4097},
    {4098, 8195, 4098},
};

// The connection status functions, each of its own device type.
struct TCommSource {
    std::uint16_t Id;
    std::uint8_t DeviceType;
};
constexpr TCommSource CommSources[] = {{CameraCommId, DeviceCamera}, {BaseStationCommId, DeviceBaseStation}, {OcpCommId, DeviceOcp}};

// The diagnostic readings shown as bars between an empty and a full end; some with their text.
struct TBarSource {
    std::uint16_t Id;
    // Empty, Status and Full are ids of further functions, not values: ItemLevel reads their
    // current values for the two ends and to learn whether there is a reading at all.
    std::uint16_t Empty;
    std::uint16_t Status;
    std::uint16_t Full;
    bool WithText;
};
// Two bars may share their ends, as 8264 and 8267 do; only the first id of an entry has to be
// unique, because the lookup goes by it.
constexpr TBarSource BarSources[] = {
    {8236, 8235, 8204, 8237, true}, {8239, 8238, 8206, 8240, true},  {8242, 8241, 8244, 8243, false}, {8246, 8245, 8248, 8247, false},
    {8260, 8258, 8257, 8259, true}, {8264, 8262, 8261, 8263, false}, {8267, 8262, 8266, 8263, false},
};

// Searches from the front and returns a pointer into the constant table, so nobody owns the
// result; null means the id has no entry, and callers use that as a yes-or-no test.
template <typename TSource, std::size_t N>
const TSource* SourceOf(const TSource (&sources)[N], std::uint16_t id)
{
    const auto found = std::find_if(std::begin(sources), std::end(sources), [id](const TSource& s) { return s.Id == id; });
    return found == std::end(sources) ? nullptr : found;
}

bool IsDiagnoseId(std::uint16_t id)
{
    return std::any_of(DiagnoseFunctions.begin(), DiagnoseFunctions.end(), [id](const TDiagnoseFunction& d) { return d.Id == id; });
}

// Gives 0 or 1, so that column parity × 2 + row parity stays within the four cell colours.
int Parity(int index) { return index & 1; }

// Subtracts from the packed colour number as a whole, so the channels stay apart only while red is
// at least 0x20 and green at least 0x40. Red 0xE0 and green 0xC0 become 0xC0 and 0x80.
QColor Shaded(const QColor& color) { return ToQColor(ColorFromQColor(color) - FocusShade); }

// Skips nulls because a function that goes away is replaced by null in these lists, not erased.
// The next function still alive then stands in for it; null comes back when none is left.
TNSFunctionBase* First(const TArrayOfFunctions& functions)
{
    const auto found = std::find_if(functions.begin(), functions.end(), [](const TNSFunctionBase* f) { return f != nullptr; });
    return found == functions.end() ? nullptr : *found;
}

QString Formatted(const TNSFunctionBase& function) { return QString::fromStdString(function.FormatValue(function.Value())); }

// Both lists may stay empty. The item made from them still takes its slot in the cell but stays
// hidden, as IsShown finds no control function.
struct TItemBinding {
    TArrayOfFunctions Display;
    TArrayOfFunctions Control;
};

// The functions an item of the id shows and changes, as the widget factory binds its widget.
TItemBinding BindingOf(TNSSystem& system, std::uint16_t id)
{
    TItemBinding binding;
    if (const TCommSource* comm = SourceOf(CommSources, id)) {
        if (TNSFunctionBase* status = system.FindFunction(id, comm->DeviceType))
            binding = {{status}, {status}};
        // Returns even when the status function was not found, so that a connection id does not
        // fall through to the general lookup, which ignores the device type.
        return binding;
    }
    if (id == ExposureId) {
        // Read once, when the cell is made: the item does not register with this function, so a
        // change of its availability counts from the next time the cell is built.
        const TNSFunctionBase* override = system.FindFunction(ExposureOverrideId, DeviceAny);
        if (override && override->Availability() != AvailabilityHidden)
            return binding;
    }
    const TItemSource* source = SourceOf(ItemSources, id);
    system.GetFunctions(source ? source->DisplayId : id, binding.Display);
    system.GetFunctions(source ? source->ControlId : id, binding.Control);
    return binding;
}

// A negative level draws an empty outline, 0 a full red bar and 100 a full green one; anything
// between is green up to the level and yellow after it. In an item 70 wide at x = 0, level 25
// splits at 5 + 25 × 60 / 100 = 20, so green covers 5 to 19 and yellow 20 to 64.
void PaintBar(QPainter& painter, const QRect& rect, int level)
{
    const int left = rect.left() + BarInset;
    const int right = rect.left() + rect.width() - BarInset;
    const int top = rect.top() + (rect.height() - BarHeight) / 2;
    // One rectangle with a black outline, covering x1 up to (not including) x2.
    const auto part = [&](int x1, int x2, const QBrush& fill) {
        painter.setPen(Qt::black);
        painter.setBrush(fill);
        // A one-pixel outline makes the drawn rectangle one pixel larger than the size given,
        // hence the 1 taken off both sides; without it the two parts would overlap at the split.
        painter.drawRect(x1, top, x2 - x1 - 1, BarHeight - 1);
    };
    if (level < 0) {
        part(left, right, Qt::NoBrush);
    } else if (level == 0) {
        part(left, right, QColor(255, 0, 0));
    } else if (level == 100) {
        part(left, right, QColor(0, 128, 0));
    } else {
        const int split = left + level * (rect.width() - 2 * BarInset) / 100;
        part(left, split, QColor(0, 128, 0));
        part(split, right, QColor(255, 255, 0));
    }
}

// The editing row: the grid places its widgets over the sub-columns of the cell, so a widget that
// grows for a long text keeps its place.
class TOverlayRow : public TGroup {
public:
    using TGroup::TGroup;

    // The slot is in the row's own coordinates and is remembered, so that ArrangeWidgets can
    // restore it later.
    void Place(int item, TNSWidget* widget, const QRect& slot)
    {
        FSlots.push_back({item, widget, slot});
        widget->setGeometry(slot);
    }
    // Null both for an item that got no widget and for one whose widget has been deleted since.
    TNSWidget* WidgetOf(int item) const
    {
        const auto found = std::find_if(FSlots.begin(), FSlots.end(), [item](const TSlot& s) { return s.Item == item; });
        return found == FSlots.end() ? nullptr : found->Widget.data();
    }
    // Puts each widget back into its slot, whatever size it has taken in the meantime.
    void ArrangeWidgets() override
    {
        for (const TSlot& slot : FSlots)
            if (slot.Widget)
                slot.Widget->setGeometry(slot.Slot);
    }

private:
    struct TSlot {
        int Item;
        QPointer<TNSWidget> Widget;
        QRect Slot;
    };
    std::vector<TSlot> FSlots;
};

} // namespace

// ----------------------------------------------------------------------------------- headers

TColSubHeader* TColHeader::SubHeaderOf(std::uint16_t id) const
{
    for (const auto& sub : FSubHeaders)
        if (sub->FFunctionId == id)
            return sub.get();
    return nullptr;
}

// Registering here lets tally changes reach ValueChanged. The functions then know this object by
// its address, so it must stay where it is and leave them again in the destructor.
TRowHeader::TRowHeader(TNSSystem* system, TRowHeaderList* list) : FSystem(system), FList(list) { WatchTally(); }

TRowHeader::~TRowHeader() { LeaveTally(); }

void TRowHeader::LeaveTally()
{
    // Null entries are functions that were forgotten earlier; there is nothing left to leave.
    for (TNSFunctionBase* function : FTally)
        if (function)
            function->RemoveWidget(this);
    FTally.clear();
}

void TRowHeader::WatchTally()
{
    // Leaves the old functions first, so that a second call, as after a changed selection,
    // registers with none of them twice and keeps no tie to one that is no longer a tally
    // function.
    LeaveTally();
    FSystem->GetTallyFunctions(FTally);
    for (TNSFunctionBase* function : FTally)
        function->AddWidget(this);
}

int TRowHeader::TallyState() const
{
    const std::int32_t state = FSystem->TallyState();
    // The result indexes the four LED pictures, so a state outside 0 to 3 counts as neutral.
    return state >= 0 && state <= 3 ? state : 0;
}

// The new value is not needed here: painting asks the system for its tally state again.
void TRowHeader::ValueChanged(std::int32_t) { FList->FGrid->RepaintRowHeader(*this); }

void TRowHeader::AvailabilityChanged(std::uint8_t) { FList->FGrid->RepaintRowHeader(*this); }

void TRowHeader::ForgetFunction(TNSFunctionBase* function)
{
    // Leaves a null in place, so that LeaveTally does not call a function that is gone.
    std::replace(FTally.begin(), FTally.end(), function, static_cast<TNSFunctionBase*>(nullptr));
}

// The four pictures come either all from the skin or all from the built-in set: the first one the
// skin lacks ends the loading and switches the whole set, so the styles do not mix. Their order is
// that of the tally states; state 1 with small LEDs is "Small Onair.gif".
void TRowHeaderList::LoadLedPictures(bool smallLeds)
{
    static const char* const folder = "Leds";
    static const std::array<const char*, 4> states = {"Neutral", "Onair", "Iso", "OnairIso"};
    const auto fileName = [smallLeds](std::size_t state) { return std::string(smallLeds ? "Small " : "Large ") + states[state] + ".gif"; };
    std::array<QImage, 4> pictures;
    bool fromSkin = true;
    for (std::size_t state = 0; state < pictures.size() && fromSkin; ++state)
        fromSkin = LoadSkinPicture(pictures[state], folder, fileName(state));
    if (!fromSkin)
        for (std::size_t state = 0; state < pictures.size(); ++state)
            pictures[state] = BuiltinSkinPicture(folder, fileName(state));
    FLedPictures = pictures;
}

// -------------------------------------------------------------------------------------- items

TItemFunction::TItemFunction(TItemGroup* cell, int index, std::uint16_t functionId, TNSSystem* system, TArrayOfFunctions display,
                             TArrayOfFunctions control)
    : FDisplayFunctions(std::move(display)), FControlFunctions(std::move(control)), FFunctionId(functionId), FIndex(index), FCell(cell),
      FSystem(system)
{
    // A function that is in both lists is added once for each, and the destructor removes it just
    // as often.
    for (const TArrayOfFunctions* functions : {&FDisplayFunctions, &FControlFunctions})
        for (TNSFunctionBase* function : *functions)
            function->AddWidget(this);
    // The shown state and the width must be ready when the item is made, since the column widths
    // are summed from them right after the cells are built.
    FShown = IsShown();
    UpdateWidth();
}

TItemFunction::~TItemFunction()
{
    for (const TArrayOfFunctions* functions : {&FDisplayFunctions, &FControlFunctions})
        for (TNSFunctionBase* function : *functions)
            if (function)
                function->RemoveWidget(this);
}

TSystemStatusEx& TItemFunction::Grid() const { return *FCell->FStore->FGrid; }

TNSFunctionBase* TItemFunction::FirstDisplay() const { return First(FDisplayFunctions); }

TNSFunctionBase* TItemFunction::FirstControl() const { return First(FControlFunctions); }

bool TItemFunction::IsDiagnose() const
{
    const TNSFunctionBase* control = FirstControl();
    return control && control->IsDiagnoseFunction();
}

// One control function that is not hidden is enough. With no control function the item stays
// hidden, even if it has something to display.
bool TItemFunction::IsShown() const
{
    return std::any_of(FControlFunctions.begin(), FControlFunctions.end(),
                       [](const TNSFunctionBase* f) { return f && f->Availability() != AvailabilityHidden; });
}

// Only affects the pen colour in PaintItem: an item that is shown but not enabled has grey text.
bool TItemFunction::IsEnabled() const
{
    return std::any_of(FControlFunctions.begin(), FControlFunctions.end(),
                       [](const TNSFunctionBase* f) { return f && f->Availability() == AvailabilityEnabled; });
}

QString TItemFunction::GetText() const
{
    const TNSFunctionBase* display = FirstDisplay();
    // With no function left to read, the text is empty and the item falls back to its minimum
    // width.
    if (!display)
        return {};
    if (FFunctionId == IrisControlId)
        return "F" + Formatted(*display);
    if (FFunctionId == ExposureId)
        return ExposureText();
    // A connection status reads as its label, "Yes" or "No".
    if (SourceOf(CommSources, FFunctionId))
        return QString::fromStdString(display->LabelOf(display->Value()).value_or(std::to_string(display->Value())));
    return Formatted(*display);
}

// The exposure time in the unit the exposure unit function names: a fraction "numerator.denominator"
// (units 1 and 2) or a number in tenths of a degree (unit 3).
QString TItemFunction::ExposureText() const
{
    const TNSFunctionBase* unit = FSystem->FindFunction(ExposureUnitId, DeviceAny);
    // Needs a display function; GetText has already returned when there is none.
    const std::int32_t v = FirstDisplay()->Value();
    // A missing unit function counts as unit 0, which gives an empty text.
    switch (unit ? unit->Value() : 0) {
    case 1:
    case 2:
        // The two numbers sit in one byte each: 0x0132 reads "1.50".
        return QString("%1.%2").arg((v >> 8) & 0xFF).arg(v & 0xFF);
    case 3:
        // Each of the upper three nibbles is one decimal digit and the lowest is dropped: 0x1725
        // gives 100 + 70 + 2 = 172.
        return QString::number(((v >> 12) & 15) * 100 + ((v >> 8) & 15) * 10 + (v & 255) / 16);
    default:
        return {};
    }
}

// Stores the new width and tells whether it differs from the old one, which ItemChanged uses to
// avoid a new layout. A text 40 pixels wide needs 60 with its margin: an analog item takes 60, a
// list item still its minimum of 70.
bool TItemFunction::UpdateWidth()
{
    const TNSFunctionBase* display = FirstDisplay();
    const bool listLike = SourceOf(CommSources, FFunctionId) || (display && display->Kind() != KindAnalog);
    const int width = std::max(listLike ? ListItemWidth : AnalogItemWidth, Grid().TextWidth(GetText()) + ItemTextMargin);
    return std::exchange(FWidth, width) != width;
}

int TItemFunction::ItemLevel() const
{
    const TBarSource* bar = SourceOf(BarSources, FFunctionId);
    if (!bar)
        return 0;
    const TNSFunctionBase* reading = FirstDisplay();
    const TNSFunctionBase* empty = FSystem->FindFunction(bar->Empty, DeviceAny);
    const TNSFunctionBase* status = FSystem->FindFunction(bar->Status, DeviceAny);
    const TNSFunctionBase* full = FSystem->FindFunction(bar->Full, DeviceAny);
    // A missing function or a status without a reading gives -1, which PaintBar draws as an empty
    // outline, so that it can be told from a true level of 0, drawn red.
    if (!reading || !empty || !status || !full || BarHasNoReading(status->Value()))
        return -1;
    return LevelPercent(reading->Value(), empty->Value(), full->Value());
}

void TItemFunction::PaintItem(QPainter& painter, const QRect& rect) const
{
    const TSystemStatusEx& grid = Grid();
    painter.fillRect(rect, grid.ItemColor(*this));
    painter.setPen(IsEnabled() ? grid.FFontColor : ButtonShadowColor());
    if (const TBarSource* bar = SourceOf(BarSources, FFunctionId)) {
        // The text has to be drawn before the bar, because PaintBar changes the painter's pen and
        // brush.
        if (bar->WithText)
            painter.drawText(rect.translated(0, BarTextDrop), Qt::AlignCenter, GetText());
        PaintBar(painter, rect, ItemLevel());
    } else {
        painter.drawText(rect.translated(0, 1), Qt::AlignCenter, GetText());
    }
    // A dark line with a light one below it forms a groove that parts the item from the row above.
    painter.setPen(ButtonShadowColor());
    painter.drawLine(rect.left(), rect.top(), rect.right(), rect.top());
    painter.setPen(ButtonHighlightColor());
    painter.drawLine(rect.left(), rect.top() + 1, rect.right(), rect.top() + 1);
}

void TItemFunction::ForgetFunction(TNSFunctionBase* function)
{
    // Nulls keep the lists' other entries in place; every reader of these lists skips them, and
    // the destructor does not call the function that is gone.
    for (TArrayOfFunctions* functions : {&FDisplayFunctions, &FControlFunctions})
        std::replace(functions->begin(), functions->end(), function, static_cast<TNSFunctionBase*>(nullptr));
    Grid().update();
}

void TItemFunction::Changed() { Grid().ItemChanged(*this); }

// Counts hidden items too. A slot is null where neither the panel nor the system has the function.
bool TItemGroup::HasItems() const
{
    return std::any_of(FItems.begin(), FItems.end(), [](const auto& item) { return item != nullptr; });
}

// -------------------------------------------------------------------------------- cell store

TItemGroup* TSystemStatusExGrid::At(int column, int row) const
{
    // Callers rely on null for a cell outside the table, and pass unchecked columns and rows.
    const bool inside = column >= 0 && column < FColumnCount && row >= 0 && row < FRowCount;
    return inside ? FCells[std::size_t(column)][std::size_t(row)].get() : nullptr;
}

void TSystemStatusExGrid::Clear()
{
    // Destroying the cells also makes their items leave the functions they registered with.
    FCells.clear();
    FColumnCount = 0;
    FRowCount = 0;
}

void TSystemStatusExGrid::Build(int columns, int rows)
{
    Clear();
    FCells.resize(std::size_t(columns));
    // The counts are set before the cells exist, so code run from MakeCell must not ask At for a
    // cell of this table yet.
    FColumnCount = columns;
    FRowCount = rows;
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row)
            FCells[std::size_t(column)].push_back(FGrid->MakeCell(column, row));
}

// The new row's header must already be in the header list, because MakeCell takes the system from
// there. The rows below move down by one, so their stored row numbers are renewed afterwards.
void TSystemStatusExGrid::InsertRow(int row)
{
    ++FRowCount;
    for (int column = 0; column < FColumnCount; ++column) {
        auto& cells = FCells[std::size_t(column)];
        cells.insert(cells.begin() + row, FGrid->MakeCell(column, row));
    }
    Renumber();
}

void TSystemStatusExGrid::RemoveRow(int row)
{
    for (auto& cells : FCells)
        cells.erase(cells.begin() + row);
    --FRowCount;
    Renumber();
}

void TSystemStatusExGrid::RebuildRow(int row)
{
    for (int column = 0; column < FColumnCount; ++column) {
        auto& cell = FCells[std::size_t(column)][std::size_t(row)];
        // The old items leave their functions before the new ones register; a plain assignment
        // would have both registered for a while.
        cell.reset();
        cell = FGrid->MakeCell(column, row);
    }
}

// A cell's stored row chooses its colour, its repaint area and its row header, so it must match
// the cell's place after every insertion or removal.
void TSystemStatusExGrid::Renumber()
{
    for (auto& cells : FCells)
        for (std::size_t row = 0; row < cells.size(); ++row)
            cells[row]->FRow = int(row);
}

// --------------------------------------------------------------------------------------- grid

TSystemStatusEx::TSystemStatusEx(QWidget* parent)
    : QWidget(parent), FRowHeaders(std::make_unique<TRowHeaderList>(this)), FCells(std::make_unique<TSystemStatusExGrid>(this))
{
    setFocusPolicy(Qt::ClickFocus);
    // Tells Qt not to clear the background, so paintEvent has to fill the whole area it is asked
    // for.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FRebuildTimer.setSingleShot(true);
    // An interval of 0 runs the rebuild once control is back in the event loop, and several starts
    // before that cause just one.
    FRebuildTimer.setInterval(0);
    connect(&FRebuildTimer, &QTimer::timeout, this, [this] { Rebuild(); });
}

TSystemStatusEx::~TSystemStatusEx()
{
    // Taken down by hand in this order, while the grid is still whole: items and row headers leave
    // their functions here and can still reach the grid if they are called on the way.
    SetOverlay(nullptr);
    FCells->Clear();
    FRowHeaders->FItems.clear();
}

void TSystemStatusEx::Rebuild()
{
    // A rebuild that is still waiting would only repeat this one.
    FRebuildTimer.stop();
    SetOverlay(nullptr);
    FCells->Clear(); // no item outlives the columns it was made for
    RebuildColumns();
    RebuildRows();
    RebuildCells();
    UpdateColumnWidths();
    if (ColumnCount() > 0 && RowCount() > 0) {
        // Can only run once the widths are known, as a column without width counts as hidden. It
        // moves the scroll position to a shown column, which RefreshFocus then needs to place the
        // editing row.
        SetFirstColumn(FFirstColumn);
        RefreshFocus();
    }
    update();
}

// Keeps the header objects of groups that still exist, found by their key, so that their widths
// survive. Column indexes may shift, so the focused and the leftmost column are found again
// through the id of their first function; if that id is gone, they fall back to column 0.
void TSystemStatusEx::RebuildColumns()
{
    const auto firstIdOf = [this](int column) {
        const TColHeader* header = Column(column);
        return header && !header->FSubHeaders.empty() ? int(header->FSubHeaders.front()->FFunctionId) : -1;
    };
    // Both ids must be read before the columns are moved out of FColumns below. Without a column
    // the id is -1, which matches no function.
    const int focusedId = firstIdOf(FFocusColumn);
    const int firstShownId = firstIdOf(FFirstColumn);
    TColHeaderList old = std::exchange(FColumns, {});
    THashTable oldTable(0, KeyTextCompare, KeyTextHash);
    for (const auto& column : old)
        oldTable.Add(column->FKey.c_str(), column.get());
    FFocusColumn = 0;
    FFirstColumn = 0;
    THashTable newTable(0, KeyTextCompare, KeyTextHash);
    for (std::uint16_t id : FunctionIds()) {
        const TFunctionGroup* entry = ActiveTable()[id];
        if (!entry)
            continue;
        // A group is told by its caption and its row together, so a caption "Gain" in rows 1 and 2
        // makes two columns, "Gain1" and "Gain2".
        const std::string key = entry->Caption + std::to_string(entry->Row);
        auto* column = static_cast<TColHeader*>(newTable.LookUp(key.c_str()));
        if (!column) {
            // Taking the entry out of the old table lets each old column be reused once; later ids
            // of the same group find it in the new table.
            auto* taken = static_cast<TColHeader*>(oldTable.LookUpAndRemove(key.c_str()));
            const auto kept = std::find_if(old.begin(), old.end(), [taken](const auto& c) { return c.get() == taken; });
            FColumns.push_back(taken ? std::move(*kept) : std::make_unique<TColHeader>(QString::fromStdString(entry->Caption), key));
            column = FColumns.back().get();
            column->FIndex = int(FColumns.size()) - 1;
            newTable.Add(column->FKey.c_str(), column);
        }
        if (id == focusedId)
            FFocusColumn = column->FIndex;
        if (id == firstShownId)
            FFirstColumn = column->FIndex;
        // A reused column may hold this id already. New ids go to the end, so the older
        // sub-columns keep their order.
        if (!column->SubHeaderOf(id))
            column->FSubHeaders.push_back(std::make_unique<TColSubHeader>(id));
    }
    // A column kept from before keeps the widths of its sub-columns, but not those of functions
    // that have left the active table or moved to another group since.
    for (const auto& column : FColumns) {
        std::erase_if(column->FSubHeaders, [&column](const auto& sub) {
            const TFunctionGroup* entry = ActiveTable()[sub->FFunctionId];
            return !entry || entry->Caption + std::to_string(entry->Row) != column->FKey;
        });
        // A sub-column's index must equal its position here, since MakeCell fills the cell in this
        // order and painting, tapping and width code use one index for both.
        for (std::size_t i = 0; i < column->FSubHeaders.size(); ++i)
            column->FSubHeaders[i]->FIndex = int(i);
    }
}

void TSystemStatusEx::RebuildRows()
{
    // The old headers leave their tally functions before the new ones register.
    FRowHeaders->FItems.clear();
    FRowHeaders->LoadLedPictures(FSmallLeds);
    for (std::size_t i = 0; TNSSystem* system = SelectedSystemAt(i); ++i)
        FRowHeaders->FItems.push_back(std::make_unique<TRowHeader>(system, FRowHeaders.get()));
    TAllSystems* registry = ::AllSystems();
    const TNSSystem* current = registry ? registry->CurrentSystem() : nullptr;
    const auto& rows = FRowHeaders->FItems;
    const auto found = std::find_if(rows.begin(), rows.end(), [current](const auto& row) { return row->FSystem == current; });
    // The focus follows the registry's current system, or goes to the first row when that system
    // is not among the rows; with no rows at all the call does nothing.
    FocusRow(found == rows.end() ? 0 : int(found - rows.begin()));
}

void TSystemStatusEx::RebuildCells() { FCells->Build(ColumnCount(), RowCount()); }

// Makes one slot per sub-column, with null where the function does not exist, so that slots and
// sub-columns line up. The presence of the id itself decides whether there is an item, even where
// it shows and changes other functions.
std::unique_ptr<TItemGroup> TSystemStatusEx::MakeCell(int column, int row)
{
    auto cell = std::make_unique<TItemGroup>(FCells.get(), column, row);
    TNSSystem* system = RowSystem(row);
    for (const auto& sub : FColumns[std::size_t(column)]->FSubHeaders) {
        const std::uint16_t id = sub->FFunctionId;
        TItemBinding binding;
        TArrayOfFunctions present;
        // The panel's own function, where the panel has the id; else the system's.
        if (TNSFunctionBase* own = WidgetFactoryHooks().PanelFunction(id)) {
            present = {own};
            binding = {present, present};
        } else if (system) {
            system->GetFunctions(id, present);
            if (!present.empty())
                binding = BindingOf(*system, id);
        }
        cell->FItems.push_back(
            present.empty() ? nullptr
                            : std::make_unique<TItemFunction>(cell.get(), sub->FIndex, id, system, binding.Display, binding.Control));
    }
    return cell;
}

// The parity advances only at shown columns, so that neighbours on screen differ in colour even
// with a hidden column between them: widths 70, 0 and 90 give the first parity 0 and the last
// parity 1.
void TSystemStatusEx::UpdateColumnWidths()
{
    int parity = 0;
    for (const auto& column : FColumns) {
        column->FWidth = ColumnWidthFromItems(*column);
        FitCaption(*column);
        if (column->FWidth > 0) {
            column->FParity = parity;
            parity ^= 1;
        }
    }
}

// The widest row of the column: the sum of the sub-column widths of its shown items. A
// sub-column is as wide as its widest shown item, and at least its own width.
int TSystemStatusEx::ColumnWidthFromItems(TColHeader& column)
{
    // Starts again from the sub-columns' own widths, so that a column can also shrink when a wide
    // item hides or gets a shorter text.
    for (const auto& sub : column.FSubHeaders)
        sub->FShownWidth = sub->FWidth;
    for (int row = 0; row < RowCount(); ++row)
        if (const TItemGroup* cell = Cell(column.FIndex, row))
            for (const auto& item : cell->FItems)
                if (item && item->FShown)
                    column.FSubHeaders[std::size_t(item->FIndex)]->FShownWidth =
                        std::max(column.FSubHeaders[std::size_t(item->FIndex)]->FShownWidth, item->FWidth);
    // A second pass is needed because the sub-column widths are final only after all rows were
    // seen. If one row shows A at 70 and another A at 50 and B at 30, the second row counts as 70
    // + 30 = 100. With nothing shown the result is 0, which marks the column as hidden.
    int widest = 0;
    for (int row = 0; row < RowCount(); ++row) {
        const TItemGroup* cell = Cell(column.FIndex, row);
        if (!cell)
            continue;
        int width = 0;
        for (const auto& item : cell->FItems)
            if (item && item->FShown)
                width += column.FSubHeaders[std::size_t(item->FIndex)]->FShownWidth;
        widest = std::max(widest, width);
    }
    return widest;
}

// Every word of the caption fits its column: the sub-columns that show something widen equally.
void TSystemStatusEx::FitCaption(TColHeader& column)
{
    if (column.FWidth == 0)
        return;
    int needed = column.FWidth;
    for (const QString& word : column.FCaption.split(' '))
        needed = std::max(needed, TextWidth(word) + CaptionMargin);
    if (column.FWidth >= needed)
        return;
    // Sub-columns without a shown item are left out, as widening them would add nothing. The list
    // has an entry at this point, since a column with a width shows at least one item; the
    // division below depends on that.
    std::vector<TColSubHeader*> used;
    for (int row = 0; row < RowCount(); ++row)
        if (const TItemGroup* cell = Cell(column.FIndex, row))
            for (const auto& item : cell->FItems)
                if (item && item->FShown &&
                    std::find(used.begin(), used.end(), column.FSubHeaders[std::size_t(item->FIndex)].get()) == used.end())
                    used.push_back(column.FSubHeaders[std::size_t(item->FIndex)].get());
    const int count = int(used.size());
    // Rounds upwards so that the shares add up to enough: 100 pixels over 3 sub-columns gives 103
    // / 3 = 34 each, 102 in all. The share becomes the sub-column's own width and so outlasts this
    // layout.
    for (TColSubHeader* sub : used)
        sub->FWidth = (needed + count) / count;
    column.FWidth = ColumnWidthFromItems(column);
}

// Follows one change of the selection by touching a single row, instead of a full rebuild. The row
// headers change before the cells, because a new cell looks up its system there.
void TSystemStatusEx::SystemsChanged(int number, int code)
{
    // With no rows yet, only an added system has anything to change.
    if (ColumnCount() == 0 || (RowCount() == 0 && code != SelectionAdded))
        return;
    auto& rows = FRowHeaders->FItems;
    const auto rowOf = [&rows](int n) {
        const auto found = std::find_if(rows.begin(), rows.end(), [n](const auto& row) { return row->FSystem->Number() == n; });
        return found == rows.end() ? -1 : int(found - rows.begin());
    };
    // When the cells no longer match the columns, changing one row is of no use; they are then all
    // built anew further down.
    const bool cellsCurrent = FCells->ColumnCount() == ColumnCount();
    SetOverlay(nullptr);
    if (code == SelectionAdded) {
        TNSSystem* system = nullptr;
        for (std::size_t i = 0; !system && SelectedSystemAt(i); ++i)
            if (SelectedSystemAt(i)->Number() == number)
                system = SelectedSystemAt(i);
        if (!system || rowOf(number) >= 0)
            return;
        // Rows are kept in ascending order of system number: adding 4 to rows 1, 3 and 5 puts it
        // at index 2.
        const auto before = std::find_if(rows.begin(), rows.end(), [number](const auto& row) { return row->FSystem->Number() >= number; });
        const int row = int(before - rows.begin());
        rows.insert(before, std::make_unique<TRowHeader>(system, FRowHeaders.get()));
        // A row inserted at or above the top of a scrolled view pushes the rest down; moving along
        // keeps the same systems in view. An unscrolled view stays at 0 and shows the new row.
        if (row <= FTopRow && FTopRow > 0)
            ++FTopRow;
        if (cellsCurrent)
            FCells->InsertRow(row);
    } else if (code == SelectionRemoved) {
        const int row = rowOf(number);
        if (row < 0)
            return;
        rows.erase(rows.begin() + row);
        if (cellsCurrent)
            FCells->RemoveRow(row);
        // Scrolls back by one when the removed row was above the view, or when empty space would
        // open at the bottom. With 9 rows left, 4 visible and the top at 6, only 3 would show, so
        // the top becomes 5.
        if (FTopRow > 0 && (row < FTopRow || RowCount() - FTopRow < VisibleRows()))
            --FTopRow;
    } else if (code == SelectionChanged) {
        const int row = rowOf(number);
        if (row < 0)
            return;
        rows[std::size_t(row)]->WatchTally();
        if (cellsCurrent)
            FCells->RebuildRow(row);
    } else {
        return;
    }
    TAllSystems* registry = ::AllSystems();
    // Row indexes may have shifted, so the focus is read again from the registry; a negative index
    // there counts as row 0.
    FFocusRow = std::max(registry ? registry->FCurrent : 0, 0);
    if (!cellsCurrent)
        RebuildCells();
    UpdateColumnWidths();
    SetFirstColumn(FFirstColumn);
    RefreshFocus();
}

void TSystemStatusEx::SetDiagnoseView(bool on)
{
    if (on == FDiagnoseView)
        return;
    FDiagnoseView = on;
    update();
}

void TSystemStatusEx::FocusRow(int row)
{
    if (row < 0 || row >= RowCount())
        return;
    TAllSystems* registry = ::AllSystems();
    // Nothing happens only if the grid and the registry agree already. If the registry has moved
    // elsewhere, it is set again and the event is raised.
    if (row == FFocusRow && registry && registry->FCurrent == row)
        return;
    FFocusRow = row;
    if (registry)
        registry->FCurrent = row;
    Raise(OnFocusChanged);
}

void TSystemStatusEx::FocusColumn(int column)
{
    if (column < 0 || column >= ColumnCount())
        return;
    FFocusColumn = column;
    Raise(OnFocusChanged);
}

void TSystemStatusEx::SetFirstColumn(int column)
{
    // Takes the nearest shown column from the wanted one onwards, else the nearest before it, else
    // 0: with only columns 0 and 2 shown, asking for 3 gives 2.
    int shown = NextShownColumn(column);
    if (shown < 0)
        shown = PreviousShownColumn(column);
    FFirstColumn = std::max(shown, 0);
    Raise(OnScrolled);
    update();
}

void TSystemStatusEx::SetTopRow(int row)
{
    // Lets the last row be scrolled up to the top. The inner maximum keeps the upper bound from
    // falling below 0 when there are no rows, which clamp does not permit.
    FTopRow = std::clamp(row, 0, std::max(RowCount() - 1, 0));
    Raise(OnScrolled);
    update();
}

void TSystemStatusEx::ScrollRows(int delta)
{
    // The editing row stands at pixels of the old scroll position, so it is removed first;
    // RefreshFocus opens it again if the focused cell is still in view.
    SetOverlay(nullptr);
    SetTopRow(FTopRow + delta);
    RefreshFocus();
}

void TSystemStatusEx::ScrollColumns(int delta)
{
    SetOverlay(nullptr);
    int column = FFirstColumn;
    // A step counts shown columns only and stops at the last one: with columns 0, 3 and 5 shown,
    // two steps from 0 lead to 5, and more steps stay there.
    for (int step = 0; step < std::abs(delta); ++step) {
        const int next = delta > 0 ? NextShownColumn(column + 1) : PreviousShownColumn(column - 1);
        if (next < 0)
            break;
        column = next;
    }
    SetFirstColumn(column);
    RefreshFocus();
}

int TSystemStatusEx::ShownColumnCount() const
{
    int count = 0;
    for (int column = 0; column < ColumnCount(); ++column)
        count += ColumnShown(column);
    return count;
}

bool TSystemStatusEx::ColumnShown(int column) const
{
    // Also asks for cells in that column, because the headers can be newer than the cells;
    // paintEvent uses the cell of a shown column without a test.
    return column >= 0 && column < FCells->ColumnCount() && column < ColumnCount() && FColumns[std::size_t(column)]->FWidth > 0;
}

const TColHeader* TSystemStatusEx::Column(int column) const
{
    return column >= 0 && column < ColumnCount() ? FColumns[std::size_t(column)].get() : nullptr;
}

TNSSystem* TSystemStatusEx::RowSystem(int row) const
{
    return row >= 0 && row < RowCount() ? FRowHeaders->FItems[std::size_t(row)]->FSystem : nullptr;
}

// Gives -1 for a column that is hidden or scrolled out at the left, but a position beyond the
// right edge for one further right, so callers that need it visible compare with the width. With a
// header 60 wide and shown columns of 70 and 90, the third one starts at 220.
int TSystemStatusEx::ColumnX(int column) const
{
    if (column < FFirstColumn || !ColumnShown(column))
        return -1;
    int x = FHeaderWidth;
    for (int c = FFirstColumn; c < column; ++c)
        if (ColumnShown(c))
            x += FColumns[std::size_t(c)]->FWidth;
    return x;
}

// The added 1 skips the row of column headers, which has the same height: with rows 48 high and
// the top row 2, row 3 is at 2 × 48 = 96. Rows past the bottom edge still get a position.
int TSystemStatusEx::RowY(int row) const { return row >= FTopRow && row < RowCount() ? (row - FTopRow + 1) * FRowHeight : -1; }

QRect TSystemStatusEx::CellRect(int column, int row) const
{
    const int x = ColumnX(column);
    const int y = RowY(row);
    return x < 0 || y < 0 ? QRect() : QRect(x, y, FColumns[std::size_t(column)]->FWidth, FRowHeight);
}

void TSystemStatusEx::SetCellColors(const TCellColors& colors)
{
    FCellColors = colors;
    update();
}

void TSystemStatusEx::SetSelectionColor(const QColor& color)
{
    FSelectionColor = color;
    update();
}

void TSystemStatusEx::SetFontColor(const QColor& color)
{
    FFontColor = color;
    SetPaletteColor(this, QPalette::WindowText, color);
    update();
}

// ------------------------------------------------------------------------------ focus, editing

// The editing row shows again where the focused cell is in view.
void TSystemStatusEx::RefreshFocus()
{
    const int x = ColumnX(FFocusColumn);
    // This only opens the editing row. Callers must have closed the old one beforehand, or it
    // would stay where it was.
    if (x >= 0 && x < width() && FFocusRow >= FTopRow)
        ShowOverlay(x);
    Raise(OnFocusChanged);
}

void TSystemStatusEx::ShowOverlay(int x)
{
    const TItemGroup* cell = Cell(FFocusColumn, FFocusRow);
    // Closes the editing row instead, when the focused cell is out of view or has nothing to edit,
    // or while the diagnose view is on.
    if (!cell || x < 0 || FDiagnoseView || FFocusRow < FTopRow || FFocusColumn < FFirstColumn || !cell->HasItems()) {
        SetOverlay(nullptr);
        return;
    }
    auto* overlay = new TOverlayRow(this);
    SetOverlay(overlay);
    // The width is still unknown; FillOverlay sets it from the sub-columns.
    overlay->setGeometry(x, RowY(FFocusRow), 0, FRowHeight);
    overlay->SetFixedColor(true);
    QColor color = FCellColors[std::size_t(Parity(FFocusColumn) * 2 + Parity(FFocusRow))];
    if (FAllSystems)
        color = HalfMixColor(FSelectionColor, color);
    overlay->TakeColor(Shaded(color));
    overlay->SetCaptionShown(false);
    overlay->SetCaption(FColumns[std::size_t(FFocusColumn)]->FCaption);
    overlay->setFont(font());
    FillOverlay(*overlay, *cell);
    overlay->show();
    update();
}

// A widget per shown item, each over its item's place; an item without a widget keeps its place.
void TSystemStatusEx::FillOverlay(TGroup& overlay, const TItemGroup& cell)
{
    // The cast holds because ShowOverlay is the only caller and passes the row it has just made.
    auto& row = static_cast<TOverlayRow&>(overlay);
    const TColHeader& column = *FColumns[std::size_t(cell.FColumn)];
    int x = 0;
    for (std::size_t i = 0; i < cell.FItems.size(); ++i) {
        const TItemFunction* item = cell.FItems[i].get();
        if (!item || !item->FShown)
            continue;
        const int width = column.FSubHeaders[i]->FShownWidth;
        if (TNSWidget* widget = CreateWidget(std::size_t(cell.FRow), item->FFunctionId, &overlay)) {
            widget->SetAlignment(Qt::AlignCenter);
            row.Place(int(i), widget, QRect(x + OverlayWidgetInset, OverlayWidgetTop, width - 2 * OverlayWidgetInset, OverlayWidgetHeight));
            widget->SetColor(QColor());
            widget->OnChange = [this](TNSWidget* sender) { ApplyToAllSystems(sender); };
            if (auto* mode = dynamic_cast<TNSModeWidget*>(widget))
                mode->FAllSystems = FAllSystems;
        }
        // Counts the item's width whether or not it got a widget, so the later ones stay over
        // their painted items. Widths 70 and 40 put widgets 68 and 38 wide at 1 and 71, in a row
        // 110 wide.
        x += width;
    }
    overlay.resize(x, FRowHeight);
}

void TSystemStatusEx::SetOverlay(TGroup* overlay)
{
    // The tap target is a widget inside the old row, which is deleted at once together with its
    // widgets. So this must not be called while one of those widgets is still handling an event.
    FTapTarget = nullptr;
    // The knob mapping holds the row it drives by a guarded pointer: it lets go of the old row as
    // the row goes.
    delete std::exchange(FOverlay, overlay);
}

// A change made in the editing row of an all-systems column goes to the same function of every
// other system that can take it.
void TSystemStatusEx::ApplyToAllSystems(TNSWidget* widget)
{
    const TNSFunctionBase* edited = First(widget->GetControlFunctions());
    if (!FAllSystems || !edited)
        return;
    // A drag moves each function from where it stood; its last value is no step for the others.
    const bool dragged =
        dynamic_cast<TNSAnalogWidget*>(widget) && !dynamic_cast<TNSUnitWidget*>(widget) && QGuiApplication::mouseButtons() != Qt::NoButton;
    if (dragged)
        return;
    const std::int32_t value = widget->SentValue();
    const std::uint8_t relative = edited->Relative();
    // Repeats the edit in the way the edited widget sends it. A mode value goes out only to a
    // function that lists it, and other values only where kind and resolution match, since the
    // same number would mean something else there.
    const auto repeat = [&](TNSFunctionBase& f) {
        if (dynamic_cast<TNSIrisWidget*>(widget)) {
            f.SetRelative(relative);
            f.SendValue(value);
        } else if (dynamic_cast<TNSModeWidget*>(widget)) {
            f.SetRelative(relative);
            if (std::find(f.FValues.begin(), f.FValues.end(), value) != f.FValues.end())
                f.SendValue(value);
        } else if (f.Kind() == edited->Kind() && f.Resolution() == edited->Resolution()) {
            // A measured value's step is encoded for its width, and goes out as a step.
            if (dynamic_cast<TNSUnitWidget*>(widget)) {
                f.SendRelativeBytes(WordToBytes(static_cast<std::uint16_t>(value)));
            } else {
                f.SetRelative(relative);
                f.SendValue(value);
            }
        }
    };
    // Goes over all rows, including those scrolled out of view.
    for (int row = 0; row < RowCount(); ++row) {
        const TItemGroup* cell = Cell(FFocusColumn, row);
        if (!cell)
            continue;
        for (const auto& item : cell->FItems) {
            const TNSFunctionBase* control = item ? item->FirstControl() : nullptr;
            // The edited system has received the value already. This also leaves out a panel's own
            // function, which is the same object in every row.
            if (!control || control->System() == edited->System() || control->Id() != edited->Id())
                continue;
            // Loops over a copy of the list, because sending can lead to callbacks that alter the
            // item's own list.
            for (TNSFunctionBase* f : TArrayOfFunctions(item->FControlFunctions))
                if (f)
                    repeat(*f);
            // The colour of a call item depends on its value, so its cell is painted again here.
            if (edited->Id() == CallFunctionId)
                update(CellRect(FFocusColumn, row));
        }
    }
}

void TSystemStatusEx::ToggleAcknowledged(const TItemFunction& item)
{
    // The mark is kept by system number and function id, not by item, so it outlives a rebuild of
    // the cells.
    const std::int32_t key = AlarmKey(item.FSystem->Number(), item.FFunctionId);
    if (AcknowledgedAlarms().Contains(key))
        AcknowledgedAlarms().Remove(key);
    else
        AcknowledgedAlarms().Add(key);
    ModelHooks().BroadcastStateChange(1);
}

// Ends in one of two ways: if neither visibility nor width changed, one cell is repainted;
// otherwise all widths are worked out again, since a column that appears or goes also shifts the
// others and their alternating colours.
void TSystemStatusEx::ItemChanged(TItemFunction& item)
{
    const TItemGroup& cell = *item.FCell;
    if (item.IsDiagnose())
        RepaintRowHeader(*FRowHeaders->FItems[std::size_t(cell.FRow)]);
    // Must be read before the widths are worked out again, as the comparison below needs the old
    // state.
    const bool columnWasShown = ColumnShown(cell.FColumn);
    const bool shown = item.IsShown();
    const bool shownChanged = std::exchange(item.FShown, shown) != shown;
    const bool widthChanged = item.UpdateWidth();
    if (!shownChanged && !widthChanged) {
        update(CellRect(cell.FColumn, cell.FRow));
        return;
    }
    UpdateColumnWidths();
    if (columnWasShown && !ColumnShown(cell.FColumn))
        FRebuildTimer.start(); // the item is told by its function, which must not see it go
    else if (!columnWasShown && ColumnShown(cell.FColumn))
        Raise(OnScrolled);
    update();
}

void TSystemStatusEx::RepaintRowHeader(const TRowHeader& header)
{
    const auto& rows = FRowHeaders->FItems;
    const auto found = std::find_if(rows.begin(), rows.end(), [&header](const auto& row) { return row.get() == &header; });
    // A header that is not in the list gives an index one past the last row, for which RowY
    // returns -1, so nothing is repainted.
    const int y = RowY(int(found - rows.begin()));
    if (y >= 0)
        update(0, y, FHeaderWidth, FRowHeight);
}

// ---------------------------------------------------------------------------------- the mouse

void TSystemStatusEx::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    // Cleared first, so that a press that meets no widget does not leave later moves going to the
    // previous one.
    FTapTarget = nullptr;
    // The three branches cover row headers, column headers and cells; a press in the top left
    // corner fits none of them and leaves the focus as it is.
    if (point.x() < FHeaderWidth && point.y() >= FRowHeight)
        PressRowHeader(point.y());
    else if (point.x() >= FHeaderWidth && point.y() < FRowHeight)
        PressColumnHeader(point.x());
    else if (point.x() >= FHeaderWidth)
        PressCell(point);
    Raise(OnFocusChanged);
    if (FOverlay) {
        if (const TItemGroup* cell = Cell(FFocusColumn, FFocusRow))
            for (const auto& item : cell->FItems)
                if (item)
                    FOverlay->TakeColor(ItemColor(*item));
        FOverlay->setFocus();
    }
    // The widget of the editing row under the tap takes the press, as if it had been tapped.
    if (FTapTarget)
        Forward(event);
}

void TSystemStatusEx::mouseMoveEvent(QMouseEvent* event) { Forward(event); }

void TSystemStatusEx::mouseReleaseEvent(QMouseEvent* event)
{
    // The release has to reach the widget before the target is dropped, or the widget would stay
    // pressed.
    Forward(event);
    FTapTarget = nullptr;
}

void TSystemStatusEx::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (FOverlay)
        FOverlay->setFocus();
}

void TSystemStatusEx::PressRowHeader(int y)
{
    // The row of column headers counts as one row, hence the 1 taken off: with rows 48 high, y =
    // 100 and the top row 3, this is 3 + 2 - 1 = 4. A tap below the last row is ignored by
    // FocusRow.
    FocusRow(FTopRow + y / FRowHeight - 1);
    if (FFocusColumn >= FFirstColumn)
        ShowOverlay(ColumnX(FFocusColumn));
    else
        SetOverlay(nullptr);
    Raise(OnFocusChanged); // the knobs follow the new editing row
    update();
}

// The focused column's header switches all-systems editing on and off; another column's header
// focuses that column with all-systems editing on.
void TSystemStatusEx::PressColumnHeader(int x)
{
    const int column = ColumnAt(x);
    if (column < 0)
        return;
    if (column == FFocusColumn) {
        SetAllSystems(!FAllSystems);
    } else {
        FocusColumn(column);
        SetAllSystems(true);
    }
    update();
    // Comes after the switch of all-systems editing, because the row's colour and its mode widgets
    // take that state when they are made.
    ShowOverlay(ColumnX(column));
    Raise(OnFocusChanged); // the knobs follow the new editing row
}

void TSystemStatusEx::PressCell(const QPoint& point)
{
    const int column = ColumnAt(point.x());
    const int row = FTopRow + point.y() / FRowHeight - 1;
    const TItemGroup* cell = Cell(column, row);
    const int index = cell ? ItemAt(*cell, point.x() - ColumnX(column)) : -1;
    // A tap beside the items, as where a row is narrower than its column, changes neither focus
    // nor editing.
    if (index < 0)
        return;
    // Staying in the same column keeps all-systems editing on, so that the operator can move
    // between its rows.
    if (column != FFocusColumn)
        SetAllSystems(false);
    // The focus event runs while the cell is still in use below, so a handler of it must not
    // rebuild the cells.
    FocusColumn(column);
    FocusRow(row);
    const TItemFunction& item = *cell->FItems[std::size_t(index)];
    const TNSFunctionBase* control = item.FirstControl();
    const bool acknowledgeable =
        std::find(std::begin(UnacknowledgeableIds), std::end(UnacknowledgeableIds), item.FFunctionId) == std::end(UnacknowledgeableIds);
    if (FDiagnoseView && control && control->Alarm() != 0 && acknowledgeable) {
        ToggleAcknowledged(item);
    } else {
        ShowOverlay(ColumnX(column));
        Raise(OnFocusChanged); // the knobs follow the new editing row
        PressOverlayWidget(index, point);
    }
    update();
}

// The tap goes to the widget over the tapped item, at the tapped point moved inside it.
void TSystemStatusEx::PressOverlayWidget(int item, const QPoint& point)
{
    TNSWidget* widget = FOverlay ? static_cast<TOverlayRow*>(FOverlay)->WidgetOf(item) : nullptr;
    if (!widget || widget->isHidden())
        return;
    const QPoint local = widget->mapFrom(this, point);
    // Keeps the point at least one pixel inside the widget: at a width of 68, a tap at 69 becomes
    // 66 and the offset -3. The inner maximum keeps the bounds in order for a very narrow widget.
    const QPoint inside(std::clamp(local.x(), 1, std::max(widget->width() - 2, 1)),
                        std::clamp(local.y(), 1, std::max(widget->height() - 2, 1)));
    FTapTarget = widget;
    // The same shift is added to later moves and the release, so a drag does not jump after the
    // press.
    FTapOffset = inside - local;
}

void TSystemStatusEx::Forward(QMouseEvent* event)
{
    // A guarded copy, as the target can be deleted or cleared while it handles the event.
    const QPointer<QWidget> target = FTapTarget;
    if (!target)
        return;
    const QPointF local = target->mapFrom(this, event->position()) + QPointF(FTapOffset);
    QMouseEvent forwarded(event->type(), local, event->globalPosition(), event->button(), event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(target, &forwarded);
}

int TSystemStatusEx::ColumnAt(int x) const
{
    int left = FHeaderWidth;
    for (int column = FFirstColumn; column < ColumnCount() && left <= x; ++column) {
        if (!ColumnShown(column))
            continue;
        const int width = FColumns[std::size_t(column)]->FWidth;
        if (x < left + width)
            return column;
        left += width;
    }
    return -1;
}

int TSystemStatusEx::ItemAt(const TItemGroup& cell, int x) const
{
    // Hidden items take no room, so with shown widths of 70 and 40 an x of 75, counted from the
    // cell's left edge, hits the second shown item.
    const TColHeader& column = *FColumns[std::size_t(cell.FColumn)];
    int left = 0;
    for (std::size_t i = 0; i < cell.FItems.size(); ++i) {
        if (!cell.FItems[i] || !cell.FItems[i]->FShown)
            continue;
        const int width = column.FSubHeaders[i]->FShownWidth;
        if (x >= left && x < left + width)
            return int(i);
        left += width;
    }
    return -1;
}

int TSystemStatusEx::NextShownColumn(int from) const
{
    // The starting column itself counts, so a caller that wants to move on passes its column plus
    // 1; a negative start is taken as 0.
    for (int column = std::max(from, 0); column < ColumnCount(); ++column)
        if (ColumnShown(column))
            return column;
    return -1;
}

int TSystemStatusEx::PreviousShownColumn(int from) const
{
    for (int column = std::min(from, ColumnCount() - 1); column >= 0; --column)
        if (ColumnShown(column))
            return column;
    return -1;
}

// Counts whole rows only and leaves out the header row: a height of 500 with rows of 48 gives 10 -
// 1 = 9.
int TSystemStatusEx::VisibleRows() const { return height() / FRowHeight - 1; }

// ------------------------------------------------------------------------------------ colours

// What shows behind the grid: the nearest parent that paints a background of its own.
QColor TSystemStatusEx::ParentColor() const
{
    for (const QWidget* parent = parentWidget(); parent; parent = parent->parentWidget()) {
        if (const auto* panel = dynamic_cast<const TFlatPanel*>(parent); panel && panel->Color().isValid())
            return panel->Color();
        if (parent->autoFillBackground())
            return parent->palette().color(parent->backgroundRole());
    }
    return palette().color(QPalette::Window);
}

QColor TSystemStatusEx::ItemColor(const TItemFunction& item) const
{
    const TNSFunctionBase* display = item.FirstDisplay();
    // An active call overrides every other colour, including focus and alarms.
    if (item.FFunctionId == CallFunctionId && display && display->Value() == 1)
        return AlarmColor;
    const TItemGroup& cell = *item.FCell;
    QColor base = FCellColors[std::size_t(FColumns[std::size_t(cell.FColumn)]->FParity * 2 + Parity(cell.FRow))];
    // The selection colour is mixed in before the shade, so the focused cell also stands out
    // within a column under all-systems editing.
    if (cell.FColumn == FFocusColumn) {
        if (FAllSystems)
            base = HalfMixColor(base, FSelectionColor);
        if (cell.FRow == FFocusRow)
            base = Shaded(base);
    }
    if (FDiagnoseView && IsDiagnoseId(item.FFunctionId) && display && display->Alarm() == 1) {
        const bool acknowledged = AcknowledgedAlarms().Contains(AlarmKey(item.FSystem->Number(), item.FFunctionId));
        // An acknowledged alarm is mixed with the cell's colour, so it stays visible but is weaker
        // than a new one.
        return acknowledged ? HalfMixColor(FAlarmColor, base) : FAlarmColor;
    }
    return base;
}

// The page's colour, blended in a little, tells which page the column's functions belong to.
QColor TSystemStatusEx::ColumnHeaderColor(const TColHeader& column) const
{
    QColor base = FCellColors[2];
    if (!column.FSubHeaders.empty())
        if (const TFunctionGroup* entry = MasterTable()[column.FSubHeaders.front()->FFunctionId])
            base = ToQColor(BlendColors(ColorFromQColor(base), PageColors()[entry->Group], 48));
    if (column.FIndex == FFocusColumn && FAllSystems)
        base = HalfMixColor(base, FSelectionColor);
    return base;
}

QColor TSystemStatusEx::RowHeaderColor(int row) const
{
    const QColor base = FCellColors[std::size_t(Parity(row))];
    return row == FFocusRow ? HalfMixColor(base, FSelectionColor) : base;
}

int TSystemStatusEx::TextWidth(const QString& text) const
{
    // Measures in bold because paintEvent draws in bold; the normal font would give columns too
    // narrow for their texts.
    QFont bold = font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(text);
}

// ----------------------------------------------------------------------------------- painting

void TSystemStatusEx::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QColor parent = ParentColor();
    painter.fillRect(event->rect(), parent);
    if (ColumnCount() == 0 || RowCount() == 0)
        return;
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    PaintColumnHeaders(painter, parent);
    PaintRowHeaders(painter);
    for (int row = FTopRow; row < RowCount() && RowY(row) < height(); ++row) {
        int x = FHeaderWidth;
        for (int column = FFirstColumn; column < ColumnCount() && x < width(); ++column) {
            if (!ColumnShown(column))
                continue;
            const QRect rect(x, RowY(row), FColumns[std::size_t(column)]->FWidth, FRowHeight);
            // Skips cells outside the area to repaint, while x still moves on, so the columns
            // after them land in the right place.
            if (event->rect().intersects(rect))
                PaintCell(painter, *Cell(column, row), rect, parent);
            x += rect.width();
        }
    }
}

void TSystemStatusEx::PaintColumnHeaders(QPainter& painter, const QColor& parent)
{
    int x = FHeaderWidth;
    for (int c = FFirstColumn; c < ColumnCount() && x < width(); ++c) {
        if (!ColumnShown(c))
            continue;
        const TColHeader& column = *FColumns[std::size_t(c)];
        const QRect rect(x, 0, column.FWidth, FRowHeight - ColumnHeaderBand);
        painter.fillRect(rect, ColumnHeaderColor(column));
        painter.setPen(FFontColor);
        DrawWordLines(painter, rect, column.FCaption.split(' '), -1);
        x += column.FWidth;
    }
    // The loop leaves x at the end of the last painted column: the band stops there, and the rest
    // of the header row takes the parent's colour.
    painter.fillRect(0, FRowHeight - ColumnHeaderBand, x, ColumnHeaderBand, Qt::black);
    painter.fillRect(x, 0, width() - x, FRowHeight, parent);
}

void TSystemStatusEx::PaintRowHeaders(QPainter& painter)
{
    int y = FRowHeight;
    for (int row = FTopRow; row < RowCount() && y < height(); ++row, y += FRowHeight)
        PaintRowHeader(painter, row, y);
    painter.fillRect(FHeaderWidth - RowHeaderBand, 0, RowHeaderBand, y, Qt::black);
}

// The system's number, its error mark while it reports a fault, and its tally LEDs.
void TSystemStatusEx::PaintRowHeader(QPainter& painter, int row, int top)
{
    const TRowHeader& header = *FRowHeaders->FItems[std::size_t(row)];
    painter.fillRect(0, top, FHeaderWidth - RowHeaderBand, FRowHeight, RowHeaderColor(row));
    painter.setPen(FFontColor);
    const QFontMetrics metrics = painter.fontMetrics();
    painter.drawText(RowNumberLeft, top + RowNumberTop + metrics.ascent(), QString::number(header.FSystem->Number()) + ".");
    // Reserves room for two digits whatever the number is, so that marks and LEDs line up across
    // the rows.
    int x = RowNumberLeft + metrics.horizontalAdvance("99.");
    if (header.FSystem->DiagnoseState() != DiagnoseStateClear)
        painter.drawImage(x, top + ErrorImageTop, FRowHeaders->FErrorImage);
    // Moves on even when no error mark is drawn, so the LEDs do not jump when a fault comes or
    // goes.
    x += FRowHeaders->FErrorImage.width();
    painter.drawImage(x, top + LedTop, FRowHeaders->FLedPictures[std::size_t(header.TallyState())]);
}

void TSystemStatusEx::PaintCell(QPainter& painter, const TItemGroup& cell, const QRect& rect, const QColor& parent)
{
    const bool allSystems = cell.FColumn == FFocusColumn && FAllSystems;
    // The background is filled first, because the items of this row may not reach across the whole
    // column.
    painter.fillRect(rect, allSystems ? HalfMixColor(parent, FSelectionColor) : parent);
    const TColHeader& column = *FColumns[std::size_t(cell.FColumn)];
    int x = rect.left();
    for (std::size_t i = 0; i < cell.FItems.size(); ++i) {
        const TItemFunction* item = cell.FItems[i].get();
        if (!item || !item->FShown)
            continue;
        const int width = column.FSubHeaders[i]->FShownWidth;
        item->PaintItem(painter, QRect(x, rect.top(), width, rect.height()));
        x += width;
    }
    if (allSystems) {
        // Drawn last, so that the items do not cover the lines that frame the column under
        // all-systems editing.
        painter.setPen(Qt::black);
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
        painter.drawLine(rect.topRight(), rect.bottomRight());
    }
}

void TSystemStatusEx::Raise(const std::function<void(TSystemStatusEx*)>& event)
{
    // Calls a copy, so that a handler may replace or clear the event while it runs; an event
    // nobody has set is skipped.
    if (auto handler = event)
        handler(this);
}
