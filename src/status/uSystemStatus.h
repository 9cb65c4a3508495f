#pragma once
// The system status grid: a column panel (TColumn) per column, each holding one row group (TGroup)
// per camera system, with a row of column titles above and a column of camera titles at the left.
// The owner fills the cells with widgets and finds columns, cells and widgets again by text keys.
// A column is shown only while one of its cells is; a layout puts the shown columns side by side
// and brings the grid back to its top left corner. Tapping a column's title marks the column, so
// that the owner can apply an operator's action to every cell of it. The title controls belong to
// the page; the grid only fills them.

#include "controls/uSpecialPanels.h"
#include "status/HashTable.h"
#include "widgets/uFunctionGroups.h"

#include <QPointer>
#include <QTimer>

#include <array>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPainter;
class TColumn;
class TNSLedWidgets;
class TSystemStatus;

// Cell colours by column parity × 2 + row parity.
using TCellColors = std::array<QColor, 4>;
TCellColors DefaultCellColors();
QColor DefaultSelectionColor();

// What the status views share: the half-and-half mix of two colours, the error mark of a system
// that reports a fault, and a caption drawn one word per line, centred across the area; the first
// line at textTop, or the block centred vertically when textTop is -1.
QColor HalfMixColor(const QColor& a, const QColor& b);
QImage StatusErrorPicture();
void DrawWordLines(QPainter& painter, const QRect& area, const QStringList& words, int textTop);

// A title that reports a tap (press and release inside it).
class TTitleItem : public TSelectablePanel {
public:
    using TSelectablePanel::TSelectablePanel;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    virtual void Clicked() = 0;
};

// The title of a column: its caption one word per line over a black bar along the bottom.
class TFunctionsItem : public TTitleItem {
public:
    static constexpr int BarHeight = 3;

    TFunctionsItem(int columnIndex, QWidget* parent);

    int ColumnIndex() const { return FColumnIndex; }
    // Top of the first line of text; -1 centres the lines vertically.
    int TextTop() const { return FTextTop; }
    void SetTextTop(int top);

    std::function<void(TFunctionsItem* sender)> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void Clicked() override;

private:
    int FTextTop = -1;
    int FColumnIndex;
};

// The row of column titles above the grid.
class TFunctionsTitles : public TAdvancedFlatPanel {
public:
    explicit TFunctionsTitles(QWidget* parent = nullptr);

    TFunctionsItem* AddItem(int columnIndex, const QString& title);
    void Clear();
    const std::vector<TFunctionsItem*>& Items() const { return FItems; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<TFunctionsItem*> FItems;
};

// The title of a camera system's row: its number, an error mark while the system reports a fault,
// and its tally LEDs.
class TCameraItem : public TTitleItem {
public:
    static constexpr int ShapeWidth = 3;
    static constexpr int ErrorImageSize = 24;

    explicit TCameraItem(QWidget* parent = nullptr);

    // Shows the system at the position of the selection.
    void Bind(int position);
    int Position() const { return FPosition; }
    void SetErrorShown(bool shown);
    bool ErrorShown() const { return FErrorShown; }
    QString Text() const;
    TNSLedWidgets* Leds() const { return FLeds; }
    QLabel* ErrorImage() const { return FErrorImage; }

    std::function<void(TCameraItem* sender)> OnClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void Clicked() override;

private:
    int FPosition = -1;
    QLabel* FLabel;
    TNSLedWidgets* FLeds;
    QLabel* FErrorImage;
    bool FErrorShown = false;
};

// The column of camera titles at the left of the grid, one per row.
class TCamerasTitles : public TAdvancedFlatPanel {
public:
    explicit TCamerasTitles(QWidget* parent = nullptr);

    TCameraItem* AddCamera(int position);
    // Selects the item at the index (-1: none); an index beyond the items is ignored.
    void SelectItem(int index);
    int SelectedIndex() const { return FSelectedIndex; }
    void Clear();
    void SetColors(const TCellColors& colors);
    void SetSelectionColor(const QColor& color);
    const std::vector<TCameraItem*>& Items() const { return FItems; }
    // Moves the items up by the pixels the grid's rows are scrolled.
    void SetScrollOffset(int pixels);

    std::function<void(TCamerasTitles* sender)> OnClick;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int FSelectedIndex = -1;
    std::vector<TCameraItem*> FItems;
    TCellColors FColors = DefaultCellColors();
    QColor FSelectionColor = DefaultSelectionColor();
    int FScrollOffset = 0;

    void PlaceItems();
};

// One column of the grid: the cells of the systems, top to bottom by their position in the
// selection. Cells tell it when they show or hide.
class TColumn : public TFlatPanel, public TRowColumn {
public:
    TColumn(const std::string& key, QWidget* parent);

    const std::string& Key() const { return FKey; }
    int Index() const { return FIndex; }
    void SetIndex(int index) { FIndex = index; }

    bool Marked() const { return FMarked; }
    void SetMarked(bool marked);
    int ColorIndex() const { return FColorIndex; }
    void SetColorIndex(int index);
    void SetCellColors(const TCellColors& colors);
    void SetSelectionColor(const QColor& color);

    // The title follows the column's place, width and visibility.
    TFunctionsItem* Title() const { return FTitle; }
    void SetTitle(TFunctionsItem* title);

    void AppendCell(TGroup* cell, int position);
    const std::vector<TGroup*>& Cells() const { return FCells; }
    // The cell of the system at the position of the selection, or none.
    TGroup* CellAt(int position) const;
    // The system position of the cell, -1 when it is not one of this column's.
    int PositionOf(const TGroup* cell) const;
    int ShownCells() const { return FShownCells; }

    void RecountCells() override;
    void ArrangeCells();
    void ColourCells();
    // The way to change the column's width: it takes effect at once, also while the column is
    // hidden (when the toolkit holds a resize event back until the column shows).
    void SetWidth(int width);
    void PlaceAt(int left, int top);

    std::function<void(TColumn* sender)> OnResize;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The title, the cells and the neighbours follow a new width.
    virtual void Resized();
    TSystemStatus* Grid() const;

private:
    std::string FKey;
    bool FMarked = false;
    int FColorIndex = -1;
    QPointer<TFunctionsItem> FTitle;
    TCellColors FCellColors = DefaultCellColors();
    QColor FSelectionColor = DefaultSelectionColor();
    std::vector<TGroup*> FCells;
    std::vector<int> FPositions; // of the cells, in the same order
    int FIndex = 0;
    int FShownCells = 0;

    void FollowTitle();
    void ColourTitle();
};

// A column of function widgets; it gives its cells its width and keeps the grid's columns side by
// side when its width changes.
class TFunctionColumn : public TColumn {
public:
    static constexpr int DefaultWidth = 70;

    TFunctionColumn(const std::string& key, QWidget* parent);

protected:
    void Resized() override;
};

class TSystemStatus : public TFlatPanel {
public:
    static constexpr int LayoutDelayMs = 50;
    static constexpr int MaxRows = 99;

    explicit TSystemStatus(QWidget* parent = nullptr);
    ~TSystemStatus() override;

    TCamerasTitles* CamerasTitles() const { return FCamerasTitles; }
    void SetCamerasTitles(TCamerasTitles* titles);
    TFunctionsTitles* FunctionsTitles() const { return FFunctionsTitles; }
    void SetFunctionsTitles(TFunctionsTitles* titles);

    // A new, hidden column with its title; EHashTableException when the key is taken (nothing is
    // added then). The same holds for cells and widgets.
    TFunctionColumn* AddColumn(const std::string& key, const QString& title);
    // A new, hidden cell for the system at the position of the selection.
    TGroup* AddCell(const std::string& key, int position, TColumn* column);
    // Registers a widget the owner put into a cell.
    void AddWidget(const std::string& key, TNSWidget* widget);
    TColumn* FindColumn(const std::string& key) const;
    TGroup* FindCell(const std::string& key) const;
    TNSWidget* FindWidget(const std::string& key) const;
    const std::vector<TColumn*>& Columns() const { return FColumns; }
    // The column the cell belongs to, or none.
    static TColumn* ColumnOf(const TGroup* cell);

    // Frees every column, cell and widget and forgets every key.
    void Clear();
    // Restarts the layout timer, so that a burst of changes causes one layout.
    void RequestLayout();
    bool LayoutPending() const { return FLayoutTimer.isActive(); }
    // Places the shown columns side by side, alternating their colours, and scrolls back to the
    // top left corner; the mark is dropped.
    void Layout();
    int ShownColumnCount() const;

    void ScrollLeft();
    void ScrollRight();
    void ScrollUp();
    void ScrollDown();
    int TopRow() const { return FTopRow; }
    int FirstColumn() const { return FFirstColumn; }

    // Stores whether some system reports a fault and shows each camera title's error mark.
    void SetDiagnose(bool diagnose);
    bool Diagnose() const { return FDiagnose; }
    void SetCellColors(const TCellColors& colors);
    const TCellColors& CellColors() const { return FCellColors; }
    void SetSelectionColor(const QColor& color);
    QColor SelectionColor() const { return FSelectionColor; }

    TColumn* MarkedColumn() const { return FMarkedColumn; }
    TGroup* FocusGroup() const { return FFocusGroup; }

    std::function<void(TGroup* sender)> OnFocusChanged;
    // After every layout: the grid is back at its top left corner.
    std::function<void(TSystemStatus* sender)> OnLayout;

private:
    friend class TColumn;
    friend class TFunctionColumn;

    QPointer<TCamerasTitles> FCamerasTitles;
    QPointer<TFunctionsTitles> FFunctionsTitles;
    bool FDiagnose = false;
    QTimer FLayoutTimer;
    TCellColors FCellColors = DefaultCellColors();
    QColor FSelectionColor = DefaultSelectionColor();
    TColumn* FMarkedColumn = nullptr;
    std::vector<TColumn*> FColumns;
    THashTable FColumnTable;
    THashTable FCellTable;
    THashTable FWidgetTable;
    std::deque<std::string> FWidgetKeys; // the texts the widget entries are keyed by
    int FTopRow = 0;
    int FFirstColumn = 0;
    TGroup* FFocusGroup = nullptr;
    QMetaObject::Connection FFocusWatch;

    void ColumnTitleClick(TFunctionsItem* title);
    void ColumnMarked(TColumn* column, bool marked);
    // Puts the columns, their titles and the camera titles where the scroll position has them.
    void ShowScrollPosition();
    int ScrolledWidth() const;
    int RowStep() const;
    int NextShownColumn(int from) const;
    int PreviousShownColumn(int from) const;
    void FocusMoved(QWidget* now);
};
