/*
 * Shows the selected systems as rows and functions as columns, with a title panel for each
 * direction that follows the scrolling. Columns, cells and widgets are entered in hash tables by
 * key; the grid's columns own the cells, while the titles hang in their own panels and are tied to
 * the grid by pointers and click handlers. When the number of shown cells changes, a column shows
 * or hides itself and requests a delayed layout, which removes the mark, scrolls back to the
 * origin and renumbers the colours. The title panels should be set before columns are added,
 * because AddColumn makes the title item.
 */
#include "status/uSystemStatus.h"

#include "common/uColors.h"
#include "common/uSystemHelpers.h"
#include "controls/uVisuals.h"
#include "model/uFunctionIds.h"
#include "widgets/uNSLedWidgets.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// The system reports no fault.
constexpr int DiagnoseStateClear = 2;

int Parity(int index) { return index & 1; }

std::size_t SelectedSystemCount()
{
    std::size_t count = 0;
    // The count is found by probing positions from 0 until one has no system, so it relies on the
    // selection having no gaps.
    while (SelectedSystemAt(count))
        ++count;
    return count;
}

// Calls a copy of the handler, so a handler that replaces or clears its own event does not destroy
// the function being run. An empty event does nothing.
template <typename T>
void Raise(const std::function<void(T*)>& event, T* sender)
{
    if (auto handler = event)
        handler(sender);
}

} // namespace

TCellColors DefaultCellColors() { return {QColor(225, 225, 225), QColor(210, 210, 210), QColor(215, 215, 215), QColor(200, 200, 200)}; }

QColor DefaultSelectionColor() { return QColor(214, 125, 10); }

QColor HalfMixColor(const QColor& a, const QColor& b) { return ToQColor(HalfMix(ColorFromQColor(a), ColorFromQColor(b))); }

// The built-in error mark; a program built without the picture draws a red disc with a white
// exclamation mark instead.
QImage StatusErrorPicture()
{
    QImage picture = LoadResourceGif("ERROR");
    if (!picture.isNull())
        return picture;
    picture = QImage(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is cleared before the disc is drawn.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(210, 40, 40));
    painter.drawEllipse(picture.rect().adjusted(0, 0, -1, -1));
    painter.setPen(Qt::white);
    painter.setFont(PanelFont(12, true));
    painter.drawText(picture.rect(), Qt::AlignCenter, "!");
    return picture;
}

// Draws one word per line, centred across the area. A negative textTop centres the block
// vertically: two lines of 16 in a height of 60 start at 14. A block taller than the area sticks
// out equally at top and bottom.
void DrawWordLines(QPainter& painter, const QRect& area, const QStringList& words, int textTop)
{
    const int lineHeight = painter.fontMetrics().height();
    int top = textTop >= 0 ? area.top() + textTop : area.top() + (area.height() - int(words.size()) * lineHeight) / 2;
    for (const QString& word : words) {
        painter.drawText(QRect(area.left(), top, area.width(), lineHeight), Qt::AlignHCenter | Qt::AlignTop, word);
        top += lineHeight;
    }
}

// ------------------------------------------------------------------------------------- titles

void TTitleItem::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the title before release does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Clicked();
}

TFunctionsItem::TFunctionsItem(int columnIndex, QWidget* parent) : TTitleItem(parent), FColumnIndex(columnIndex) {}

void TFunctionsItem::SetTextTop(int top)
{
    FTextTop = top;
    update();
}

void TFunctionsItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    FillBackground(painter);
    if (Selected()) {
        painter.setPen(Qt::black);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    // The bar is filled after the selection frame and so covers the lower edge of that frame.
    painter.fillRect(0, height() - BarHeight, width(), BarHeight, Qt::black);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    DrawWordLines(painter, rect(), Words(), FTextTop);
}

void TFunctionsItem::Clicked() { Raise(OnClick, this); }

TFunctionsTitles::TFunctionsTitles(QWidget* parent) : TAdvancedFlatPanel(parent) { setFont(PanelFont(12, true)); }

TFunctionsItem* TFunctionsTitles::AddItem(int columnIndex, const QString& title)
{
    auto* item = new TFunctionsItem(columnIndex, this);
    item->SetCaption(title);
    // Position and width are provisional; the column sets both as soon as the item becomes its
    // title.
    item->setGeometry(0, 0, item->width(), height());
    FItems.push_back(item);
    return item;
}

void TFunctionsTitles::Clear()
{
    // The list is emptied before the items are deleted, so nothing reached during the deletion can
    // find a freed item through it.
    for (TFunctionsItem* item : std::exchange(FItems, {})) {
        item->OnClick = nullptr;
        delete item;
    }
}

void TFunctionsTitles::resizeEvent(QResizeEvent* event)
{
    TAdvancedFlatPanel::resizeEvent(event);
    // Widths belong to the columns, so only the height follows the panel.
    for (TFunctionsItem* item : FItems)
        item->resize(item->width(), height());
}

TCameraItem::TCameraItem(QWidget* parent)
    : TTitleItem(parent), FLabel(new QLabel(this)), FLeds(new TNSLedWidgets(this)), FErrorImage(new QLabel(this))
{
    SetBorderWidth(8);
    // Taps on the parts count as taps on the title.
    for (QWidget* part : std::initializer_list<QWidget*>{FLabel, FLeds, FErrorImage})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    FLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FLabel->setFont(PanelFont(14, true));
    FLeds->SetSmallLeds(true);
    FLeds->AvailabilityChanged(AvailabilityEnabled);
    FErrorImage->setPixmap(QPixmap::fromImage(StatusErrorPicture()));
    FErrorImage->setAlignment(Qt::AlignCenter);
    FErrorImage->hide();
}

// Fills the title from the system at this place in the selection. If there is none, the label is
// empty, the LEDs get an empty function list and no error mark shows.
void TCameraItem::Bind(int position)
{
    FPosition = position;
    TNSSystem* system = SelectedSystemAt(std::size_t(position));
    TArrayOfFunctions tally;
    if (system)
        system->GetTallyFunctions(tally);
    FLeds->SetDisplayFunctions(tally);
    FLabel->setText(system ? QString::number(system->Number()) + "." : QString());
    SetErrorShown(system && system->DiagnoseState() != DiagnoseStateClear);
}

void TCameraItem::SetErrorShown(bool shown)
{
    FErrorShown = shown;
    FErrorImage->setVisible(shown);
    // The mark is lifted above its sibling parts so that none of them covers it.
    if (shown)
        FErrorImage->raise();
}

QString TCameraItem::Text() const { return FLabel->text(); }

void TCameraItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    FillBackground(painter);
    painter.fillRect(width() - ShapeWidth, 0, ShapeWidth, height(), Qt::black);
}

void TCameraItem::resizeEvent(QResizeEvent* event)
{
    TTitleItem::resizeEvent(event);
    // The space is measured for two digits whatever the number, so the marks and LEDs of all
    // cameras line up. If "99." is 30 pixels wide, the label spans 2 to 32 and the mark starts at
    // 32.
    const int imageLeft = QFontMetrics(FLabel->font()).horizontalAdvance("99.") + 2;
    FLabel->setGeometry(2, 0, imageLeft - 2, height());
    FErrorImage->setGeometry(imageLeft, 0, ErrorImageSize, height());
    FLeds->setGeometry(imageLeft + ErrorImageSize, 0, FLeds->width(), height());
}

void TCameraItem::Clicked() { Raise(OnClick, this); }

TCamerasTitles::TCamerasTitles(QWidget* parent) : TAdvancedFlatPanel(parent) {}

TCameraItem* TCamerasTitles::AddCamera(int position)
{
    auto* item = new TCameraItem(this);
    FItems.push_back(item);
    PlaceItems();
    item->Bind(position);
    const int count = int(FItems.size());
    // The count includes the new item. Its parity picks the pair of colours and the position picks
    // the one within it: the first camera at position 0 takes index 1, the second at position 1
    // takes index 2.
    const QColor normal = FColors[std::size_t((1 - count % 2) * 2 + (1 - Parity(position)))];
    item->SetNormalColor(normal);
    item->SetSelectedColor(HalfMixColor(normal, FSelectionColor));
    item->OnClick = [this](TCameraItem* sender) {
        // The index is looked up at the time of the click, and the selection changes before the
        // event, so the handler already sees the new one. Clicking the selected item raises the
        // event again.
        SelectItem(int(std::find(FItems.begin(), FItems.end(), sender) - FItems.begin()));
        Raise(OnClick, this);
    };
    // Qt does not show a child that is added to an already visible parent by itself.
    item->show();
    return item;
}

// Moves the selection to one item. A negative index clears it, while an index past the end is
// ignored and keeps the present selection.
void TCamerasTitles::SelectItem(int index)
{
    if (index >= int(FItems.size()) || index == FSelectedIndex)
        return;
    if (FSelectedIndex >= 0)
        FItems[std::size_t(FSelectedIndex)]->SetSelected(false);
    FSelectedIndex = index;
    if (index >= 0)
        FItems[std::size_t(index)]->SetSelected(true);
}

void TCamerasTitles::Clear()
{
    // The selection is dropped while the list still holds the items, because SelectItem reaches
    // the old one by its index.
    SelectItem(-1);
    for (TCameraItem* item : std::exchange(FItems, {})) {
        item->OnClick = nullptr;
        delete item;
    }
    FScrollOffset = 0;
}

void TCamerasTitles::SetColors(const TCellColors& colors)
{
    FColors = colors;
    const int count = int(FItems.size());
    for (int k = 0; k < count; ++k) {
        TCameraItem* item = FItems[std::size_t(k)];
        // The parity of the total picks one pair for all items, and the item's own index
        // alternates within it: three items take 1, 0, 1 and two take 3, 2.
        item->SetNormalColor(FColors[std::size_t(((count + 1) % 2) * 2 + (1 - Parity(k)))]);
        item->SetSelectedColor(HalfMixColor(item->NormalColor(), FSelectionColor));
    }
}

void TCamerasTitles::SetSelectionColor(const QColor& color)
{
    if (color == FSelectionColor)
        return;
    FSelectionColor = color;
    for (TCameraItem* item : FItems)
        item->SetSelectedColor(HalfMixColor(item->NormalColor(), color));
}

void TCamerasTitles::SetScrollOffset(int pixels)
{
    FScrollOffset = pixels;
    PlaceItems();
}

void TCamerasTitles::resizeEvent(QResizeEvent* event)
{
    TAdvancedFlatPanel::resizeEvent(event);
    PlaceItems();
}

// Each item below the one before, as wide as the titles.
void TCamerasTitles::PlaceItems()
{
    // With an offset of 40 and items 20 high, the first stands at -40 and the third at 0.
    int top = -FScrollOffset;
    for (TCameraItem* item : FItems) {
        item->setGeometry(0, top, width(), item->height());
        top += item->height();
    }
}

// ------------------------------------------------------------------------------------- column

TColumn::TColumn(const std::string& key, QWidget* parent) : TFlatPanel(parent), FKey(key) { hide(); }

void TColumn::SetMarked(bool marked)
{
    if (marked == FMarked)
        return;
    FMarked = marked;
    if (FTitle)
        FTitle->SetSelected(marked);
    // The grid records which column is marked, so that Layout can remove the mark later. A column
    // with another parent skips this.
    if (TSystemStatus* grid = Grid())
        grid->ColumnMarked(this, marked);
    ColourCells();
    ArrangeCells();
    update();
}

void TColumn::SetColorIndex(int index)
{
    if (index == FColorIndex)
        return;
    FColorIndex = index;
    ColourTitle();
    ColourCells();
}

void TColumn::SetCellColors(const TCellColors& colors)
{
    FCellColors = colors;
    ColourTitle();
    ColourCells();
}

void TColumn::SetSelectionColor(const QColor& color)
{
    if (color == FSelectionColor)
        return;
    FSelectionColor = color;
    ColourTitle();
    ColourCells();
}

void TColumn::SetTitle(TFunctionsItem* title)
{
    FTitle = title;
    if (!title)
        return;
    // A title attached late takes over the mark, colours and place the column already has. The
    // column merely refers to it; the titles panel deletes it.
    title->SetSelected(FMarked);
    ColourTitle();
    FollowTitle();
}

void TColumn::ColourTitle()
{
    if (!FTitle)
        return;
    // Titles use the second colour of their column's pair, index 1 for even and 3 for odd columns,
    // while the cells alternate between both colours of the pair.
    const QColor normal = FCellColors[Parity(FColorIndex) ? 3 : 1];
    FTitle->SetNormalColor(normal);
    FTitle->SetSelectedColor(HalfMixColor(normal, FSelectionColor));
}

void TColumn::FollowTitle()
{
    if (!FTitle)
        return;
    // The column's x is used unchanged in the titles panel, so that panel has to start at the same
    // left edge as the grid.
    FTitle->setGeometry(x(), 0, width(), FTitle->height());
    // isHidden reports the column's own flag, so the title is right even while the grid's window
    // is not on screen.
    FTitle->setVisible(!isHidden());
}

void TColumn::AppendCell(TGroup* cell, int position)
{
    // The two lists run in parallel: a cell and its position share an index, so they must be
    // changed together.
    FCells.push_back(cell);
    FPositions.push_back(position);
}

TGroup* TColumn::CellAt(int position) const
{
    // Positions may have gaps, so the position is searched for rather than used as an index.
    const auto at = std::find(FPositions.begin(), FPositions.end(), position);
    return at == FPositions.end() ? nullptr : FCells[std::size_t(at - FPositions.begin())];
}

int TColumn::PositionOf(const TGroup* cell) const
{
    const auto at = std::find(FCells.begin(), FCells.end(), cell);
    return at == FCells.end() ? -1 : FPositions[std::size_t(at - FCells.begin())];
}

void TColumn::RecountCells()
{
    // isHidden tests the cell's own flag. isVisible would be false for every cell of a hidden
    // column, and such a column would never show itself again.
    const int shown = int(std::count_if(FCells.begin(), FCells.end(), [](const TGroup* cell) { return !cell->isHidden(); }));
    if (shown != FShownCells) {
        // The last cell to hide takes the column and its title with it, and the first to return
        // brings both back.
        setVisible(shown > 0);
        FollowTitle();
        FShownCells = shown;
        if (TSystemStatus* grid = Grid())
            grid->RequestLayout();
    }
    // Colours are renewed even when the count is the same, since one cell may have appeared while
    // another vanished.
    ColourCells();
}

// A marked column shows a black frame around its cells.
void TColumn::ArrangeCells()
{
    // In a marked column 100 wide, cells start at 1 and are 98 wide, which leaves the frame's side
    // lines uncovered.
    const int inset = FMarked ? 1 : 0;
    for (TGroup* cell : FCells)
        cell->setGeometry(inset, cell->y(), width() - 2 * inset, cell->height());
}

// The shown cells alternate by column and row, tinted with the selection colour while the column
// is marked; the rows themselves darken while focused.
void TColumn::ColourCells()
{
    for (std::size_t k = 0; k < FCells.size(); ++k) {
        TGroup* cell = FCells[k];
        if (cell->isHidden()) {
            cell->TakeColor(QColor()); // the column's colour shows through
            continue;
        }
        // The column's parity picks the pair and the cell's index in the list the colour within
        // it: column 1 with cell 2 gives 1 * 2 + 0 = 2. Hidden cells still count, so a shown cell
        // keeps its colour when others hide.
        const QColor color = FCellColors[std::size_t(Parity(FColorIndex) * 2 + Parity(int(k)))];
        cell->TakeColor(FMarked ? HalfMixColor(color, FSelectionColor) : color);
    }
}

void TColumn::SetWidth(int width)
{
    resize(width, height());
    Resized();
}

void TColumn::PlaceAt(int left, int top)
{
    move(left, top);
    FollowTitle();
}

void TColumn::paintEvent(QPaintEvent*)
{
    if (!FMarked)
        return;
    // The frame ends just below the cell added last, not at the foot of the column, which is sized
    // for MaxRows rows.
    const int bottom = FCells.empty() ? 0 : FCells.back()->y() + FCells.back()->height();
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, width() - 1, bottom);
}

void TColumn::Resized()
{
    FollowTitle();
    Raise(OnResize, this);
}

TSystemStatus* TColumn::Grid() const { return dynamic_cast<TSystemStatus*>(parentWidget()); }

TFunctionColumn::TFunctionColumn(const std::string& key, QWidget* parent) : TColumn(key, parent) { resize(DefaultWidth, height()); }

void TFunctionColumn::Resized()
{
    // The cells take the new width before their widgets are arranged in them. Then the grid moves
    // the neighbouring columns, and the base class finally places the title and raises OnResize.
    ArrangeCells();
    for (TGroup* cell : Cells())
        cell->ArrangeWidgets();
    if (TSystemStatus* grid = Grid())
        grid->ShowScrollPosition();
    TColumn::Resized();
}

// --------------------------------------------------------------------------------------- grid

TSystemStatus::TSystemStatus(QWidget* parent)
    : TFlatPanel(parent), FColumnTable(0, KeyTextCompare, KeyTextHash), FCellTable(0, KeyTextCompare, KeyTextHash),
      FWidgetTable(0, KeyTextCompare, KeyTextHash)
{
    // Each request restarts the single-shot timer, so many changes in quick succession end in one
    // layout.
    FLayoutTimer.setSingleShot(true);
    FLayoutTimer.setInterval(LayoutDelayMs);
    connect(&FLayoutTimer, &QTimer::timeout, this, [this] { Layout(); });
    FFocusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusMoved(now); });
}

TSystemStatus::~TSystemStatus()
{
    // Focus changes caused by deleting the cells must not call back into a grid that is being
    // destroyed.
    disconnect(FFocusWatch);
    Clear();
}

void TSystemStatus::SetCamerasTitles(TCamerasTitles* titles) { FCamerasTitles = titles; }

void TSystemStatus::SetFunctionsTitles(TFunctionsTitles* titles) { FFunctionsTitles = titles; }

TFunctionColumn* TSystemStatus::AddColumn(const std::string& key, const QString& title)
{
    // The pointer owns the column until the table accepts its key. A duplicate key throws out of
    // Add, the column is freed, and neither the column list nor the titles have changed yet.
    auto made = std::make_unique<TFunctionColumn>(key, this);
    // The table refers to the key text inside the column, so that text must stay in place as long
    // as the entry does.
    FColumnTable.Add(made->Key().c_str(), made.get());
    TFunctionColumn* column = made.release();
    // The index equals the place in FColumns, which ColumnTitleClick relies on to get from a title
    // to its column.
    column->SetIndex(int(FColumns.size()));
    FColumns.push_back(column);
    column->SetCellColors(FCellColors);
    column->SetSelectionColor(FSelectionColor);
    column->resize(column->width(), MaxRows * TGroup::RowHeight);
    if (FFunctionsTitles) {
        TFunctionsItem* item = FFunctionsTitles->AddItem(column->Index(), title);
        item->OnClick = [this](TFunctionsItem* sender) { ColumnTitleClick(sender); };
        column->SetTitle(item);
    }
    // This number counts hidden columns too; the next Layout replaces it with one that counts
    // shown columns.
    column->SetColorIndex(column->Index());
    ShowScrollPosition();
    return column;
}

TGroup* TSystemStatus::AddCell(const std::string& key, int position, TColumn* column)
{
    auto made = std::make_unique<TGroup>(column);
    made->SetKey(key);
    // As with columns, a key that is already taken throws and frees the new cell before the column
    // has heard of it.
    FCellTable.Add(made->Key().c_str(), made.get());
    TGroup* cell = made.release();
    cell->SetCaptionShown(false);
    cell->TakeColor(QColor());
    // The row follows from the position, not from the number of cells: position 3 with cells 20
    // high stands at 60, and missing positions leave a gap.
    cell->setGeometry(0, position * cell->height(), column->width(), cell->height());
    column->AppendCell(cell, position);
    column->ArrangeCells();
    return cell;
}

void TSystemStatus::AddWidget(const std::string& key, TNSWidget* widget)
{
    // The table keeps just the pointer, so the grid stores its own copy of the text.
    const char* stored = FWidgetKeys.emplace_back(key).c_str();
    try {
        FWidgetTable.Add(stored, widget);
    } catch (const EHashTableException&) {
        // A refused key leaves no copy behind, and the exception still goes on to the caller.
        FWidgetKeys.pop_back();
        throw;
    }
}

TColumn* TSystemStatus::FindColumn(const std::string& key) const { return static_cast<TColumn*>(FColumnTable.LookUp(key.c_str())); }

TGroup* TSystemStatus::FindCell(const std::string& key) const { return static_cast<TGroup*>(FCellTable.LookUp(key.c_str())); }

TNSWidget* TSystemStatus::FindWidget(const std::string& key) const { return static_cast<TNSWidget*>(FWidgetTable.LookUp(key.c_str())); }

TColumn* TSystemStatus::ColumnOf(const TGroup* cell) { return cell ? dynamic_cast<TColumn*>(cell->parentWidget()) : nullptr; }

void TSystemStatus::Clear()
{
    FFirstColumn = 0;
    FTopRow = 0;
    // These pointers are cleared first, as they refer to columns and cells that are about to be
    // deleted.
    FMarkedColumn = nullptr;
    FFocusGroup = nullptr;
    // The title items go before the columns that point at them, so nothing may recolour or move a
    // column until the loop below has deleted it.
    if (FFunctionsTitles)
        FFunctionsTitles->Clear();
    if (FCamerasTitles)
        FCamerasTitles->Clear();
    for (TColumn* column : std::exchange(FColumns, {}))
        delete column;
    FColumnTable.Clear();
    FCellTable.Clear();
    FWidgetTable.Clear();
    // The key texts go after the table whose entries point at them.
    FWidgetKeys.clear();
}

void TSystemStatus::RequestLayout() { FLayoutTimer.start(); }

// Starts the view afresh: no mark, first column, top row. The scroll position is therefore lost
// each time the number of shown cells in a column changes.
void TSystemStatus::Layout()
{
    FLayoutTimer.stop();
    if (FMarkedColumn)
        FMarkedColumn->SetMarked(false);
    FFirstColumn = 0;
    FTopRow = 0;
    int shown = 0;
    for (TColumn* column : FColumns)
        if (!column->isHidden())
            column->SetColorIndex(shown++);
    ShowScrollPosition();
    Raise(OnLayout, this);
}

int TSystemStatus::ShownColumnCount() const
{
    return int(std::count_if(FColumns.begin(), FColumns.end(), [](const TColumn* column) { return !column->isHidden(); }));
}

void TSystemStatus::ScrollLeft()
{
    // Hidden columns are skipped, so each step moves the view by one visible column. At the first
    // one the search starts at -1 and finds nothing.
    const int previous = PreviousShownColumn(FFirstColumn - 1);
    if (previous < 0)
        return;
    FFirstColumn = previous;
    ShowScrollPosition();
}

void TSystemStatus::ScrollRight()
{
    // Scrolling ends when the last shown column stands at the left edge.
    const int next = NextShownColumn(FFirstColumn + 1);
    if (next < 0)
        return;
    FFirstColumn = next;
    ShowScrollPosition();
}

void TSystemStatus::ScrollUp()
{
    if (FTopRow <= 0)
        return;
    --FTopRow;
    ShowScrollPosition();
}

// Stops with the last system's row at the top.
void TSystemStatus::ScrollDown()
{
    // With four systems the top row stops at 3; with none the limit is -1, so nothing scrolls.
    if (FTopRow >= int(SelectedSystemCount()) - 1)
        return;
    ++FTopRow;
    ShowScrollPosition();
}

// Every call shows each system's own state: another system's fault may have come or gone while
// some fault was reported all along.
void TSystemStatus::SetDiagnose(bool diagnose)
{
    FDiagnose = diagnose;
    if (!FCamerasTitles)
        return;
    // The flag does not decide what is shown; each title follows its own system. A title whose
    // position has no system keeps its present mark.
    for (TCameraItem* item : FCamerasTitles->Items())
        if (TNSSystem* system = SelectedSystemAt(std::size_t(item->Position())))
            item->SetErrorShown(system->DiagnoseState() != DiagnoseStateClear);
}

void TSystemStatus::SetCellColors(const TCellColors& colors)
{
    FCellColors = colors;
    for (TColumn* column : FColumns)
        column->SetCellColors(colors);
    if (FCamerasTitles)
        FCamerasTitles->SetColors(colors);
}

void TSystemStatus::SetSelectionColor(const QColor& color)
{
    if (color == FSelectionColor)
        return;
    FSelectionColor = color;
    for (TColumn* column : FColumns)
        column->SetSelectionColor(color);
    if (FCamerasTitles)
        FCamerasTitles->SetSelectionColor(color);
}

// The tapped title's column toggles its mark; every other column loses its mark first.
void TSystemStatus::ColumnTitleClick(TFunctionsItem* title)
{
    const int index = title->ColumnIndex();
    if (index < 0 || index >= int(FColumns.size()))
        return;
    TColumn* tapped = FColumns[std::size_t(index)];
    for (TColumn* column : FColumns)
        if (column != tapped)
            column->SetMarked(false);
    // A second tap on a marked column's title removes its mark.
    tapped->SetMarked(!tapped->Marked());
}

void TSystemStatus::ColumnMarked(TColumn* column, bool marked)
{
    if (marked)
        FMarkedColumn = column;
    else if (FMarkedColumn == column)
        FMarkedColumn = nullptr;
}

// The shown columns stand side by side, the first shown one at the left edge when not scrolled;
// a hidden column waits where the next shown one stands. The camera titles follow the rows.
void TSystemStatus::ShowScrollPosition()
{
    // With widths of 80, 80 and 60 and FFirstColumn at 2, the first column starts at -160 and the
    // third at 0.
    int left = -ScrolledWidth();
    const int top = -FTopRow * RowStep();
    for (TColumn* column : FColumns) {
        column->PlaceAt(left, top);
        if (!column->isHidden())
            left += column->width();
    }
    // The titles expect a positive number of scrolled pixels, hence the changed sign.
    if (FCamerasTitles)
        FCamerasTitles->SetScrollOffset(-top);
}

int TSystemStatus::ScrolledWidth() const
{
    int width = 0;
    for (int c = 0; c < FFirstColumn && c < int(FColumns.size()); ++c)
        if (!FColumns[std::size_t(c)]->isHidden())
            width += FColumns[std::size_t(c)]->width();
    return width;
}

int TSystemStatus::RowStep() const
{
    // One step is the height of the first cell, which presumes rows of equal height. Without
    // columns or cells the standard row height stands in.
    if (FColumns.empty() || FColumns.front()->Cells().empty())
        return TGroup::RowHeight;
    return FColumns.front()->Cells().front()->height();
}

int TSystemStatus::NextShownColumn(int from) const
{
    // A start below 0 is raised to 0, and -1 means that no shown column follows.
    for (int c = std::max(from, 0); c < int(FColumns.size()); ++c)
        if (!FColumns[std::size_t(c)]->isHidden())
            return c;
    return -1;
}

int TSystemStatus::PreviousShownColumn(int from) const
{
    // A start past the end is lowered to the last column, and a negative start gives -1 at once,
    // also when there are no columns.
    for (int c = std::min(from, int(FColumns.size()) - 1); c >= 0; --c)
        if (!FColumns[std::size_t(c)]->isHidden())
            return c;
    return -1;
}

void TSystemStatus::FocusMoved(QWidget* now)
{
    auto* group = dynamic_cast<TGroup*>(now);
    // Focus leaving for anything but a cell of this grid keeps FFocusGroup and raises no event.
    if (!group || !isAncestorOf(group))
        return;
    FFocusGroup = group;
    Raise(OnFocusChanged, group);
}
