#pragma once
// The extended status grid of the settings overview: a row per selected camera system, a column
// per group (row) of the active menu table, each column divided into one sub-column per function
// of the group. The grid paints every value itself, side by side, and a level bar for the
// diagnostic readings. A tapped cell gets an editing row of real widgets laid over it; a tapped
// column header switches the column to all-systems editing, where a change made in one row is
// repeated on every other row. In the diagnose view a tap acknowledges an alarm instead.
//
// The grid keeps no copy of any value: items observe their functions as widgets do and repaint
// their cell when a function changes. Columns, rows and cells are rebuilt on request (Rebuild) and
// follow the selection (SystemsChanged).

#include "model/uNSSystem.h"
#include "status/uSystemStatus.h"
#include "widgets/uFunctionGroups.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class TItemGroup;
class TRowHeaderList;
class TSystemStatusEx;
class TSystemStatusExGrid;

// A function of a column.
class TColSubHeader {
public:
    static constexpr int DefaultWidth = 30;

    explicit TColSubHeader(std::uint16_t functionId) : FFunctionId(functionId) {}

    int FWidth = DefaultWidth; // the least the sub-column takes; its items may need more
    int FShownWidth = 0;       // what it takes: its own width or its widest item
    std::uint16_t FFunctionId;
    int FIndex = 0; // position within the column
};

// A column: a group (row) of the menu table, found again by its key.
class TColHeader {
public:
    TColHeader(const QString& caption, const std::string& key) : FCaption(caption), FKey(key) {}

    // The sub-column of the id, or none.
    TColSubHeader* SubHeaderOf(std::uint16_t id) const;

    QString FCaption;
    std::vector<std::unique_ptr<TColSubHeader>> FSubHeaders;
    int FParity = 0; // among the shown columns
    int FIndex = 0;
    std::string FKey; // caption and menu row: "Gain1"
    int FWidth = 0;   // 0 while no item of the column is shown
};
using TColHeaderList = std::vector<std::unique_ptr<TColHeader>>;

// The header of a system's row. It follows the system's tally functions, which its LEDs show.
class TRowHeader : public TNSWidgetBase {
public:
    TRowHeader(TNSSystem* system, TRowHeaderList* list);
    ~TRowHeader() override;
    TRowHeader(const TRowHeader&) = delete;
    TRowHeader& operator=(const TRowHeader&) = delete;

    // Follows the system's tally functions again (a device's may have come since).
    void WatchTally();
    // 0 to 3: neutral, on air, ISO, on air and ISO.
    int TallyState() const;

    void ValueChanged(std::int32_t value) override;
    // A device's tally hidden or shown again decides between its tally and the panel's.
    void AvailabilityChanged(std::uint8_t) override;
    void ReadWriteChanged(std::uint8_t) override {}
    void AlarmChanged(std::uint8_t) override {}
    void ForgetFunction(TNSFunctionBase* function) override;

    TNSSystem* FSystem;
    TRowHeaderList* FList;

private:
    TArrayOfFunctions FTally;

    void LeaveTally();
};

class TRowHeaderList {
public:
    explicit TRowHeaderList(TSystemStatusEx* grid) : FGrid(grid) {}

    // The LED pictures of the skin, or the built-in ones when the skin lacks any of the four.
    void LoadLedPictures(bool smallLeds);

    TSystemStatusEx* FGrid;
    QImage FErrorImage = StatusErrorPicture();
    std::array<QImage, 4> FLedPictures; // by tally state
    std::vector<std::unique_ptr<TRowHeader>> FItems;
};

// One function of one system in the grid: what the grid paints in a sub-column of a cell.
class TItemFunction : public TNSWidgetBase {
public:
    TItemFunction(TItemGroup* cell, int index, std::uint16_t functionId, TNSSystem* system, TArrayOfFunctions display,
                  TArrayOfFunctions control);
    ~TItemFunction() override;
    TItemFunction(const TItemFunction&) = delete;
    TItemFunction& operator=(const TItemFunction&) = delete;

    virtual QString GetText() const;
    virtual void PaintItem(QPainter& painter, const QRect& rect) const;

    // Some control function is not hidden.
    bool IsShown() const;
    // Some control function is enabled.
    bool IsEnabled() const;
    // Takes the width the text needs; whether it changed.
    bool UpdateWidth();
    // A diagnostic reading's place between its ends, 0 to 100, or -1 when it has no reading;
    // 0 for other functions.
    int ItemLevel() const;
    TNSFunctionBase* FirstDisplay() const;
    TNSFunctionBase* FirstControl() const;
    bool IsDiagnose() const;

    void ValueChanged(std::int32_t) override { Changed(); }
    void AvailabilityChanged(std::uint8_t) override { Changed(); }
    void ReadWriteChanged(std::uint8_t) override { Changed(); }
    void AlarmChanged(std::uint8_t) override { Changed(); }
    void ForgetFunction(TNSFunctionBase* function) override;

    TArrayOfFunctions FDisplayFunctions;
    TArrayOfFunctions FControlFunctions;
    std::uint16_t FFunctionId;
    int FWidth = 0;
    int FIndex; // of its sub-column
    TItemGroup* FCell;
    TNSSystem* FSystem;
    bool FShown = false; // as the grid last laid it out

private:
    TSystemStatusEx& Grid() const;
    void Changed();
    QString ExposureText() const;
};

// A cell: one item per sub-column of its column, none where the row's system lacks the function.
class TItemGroup {
public:
    TItemGroup(TSystemStatusExGrid* store, int column, int row) : FStore(store), FColumn(column), FRow(row) {}

    bool HasItems() const;

    std::vector<std::unique_ptr<TItemFunction>> FItems;
    TSystemStatusExGrid* FStore;
    int FColumn;
    int FRow;
};

// The cells by column and row.
class TSystemStatusExGrid {
public:
    explicit TSystemStatusExGrid(TSystemStatusEx* grid) : FGrid(grid) {}

    TItemGroup* At(int column, int row) const;
    void Clear();
    // A cell for every column and row.
    void Build(int columns, int rows);
    void InsertRow(int row);
    void RemoveRow(int row);
    void RebuildRow(int row);
    int ColumnCount() const { return FColumnCount; }
    int RowCount() const { return FRowCount; }

    TSystemStatusEx* FGrid;

private:
    std::vector<std::vector<std::unique_ptr<TItemGroup>>> FCells; // [column][row]
    int FColumnCount = 0;
    int FRowCount = 0;

    void Renumber();
};

class TSystemStatusEx : public QWidget, public TRowColumn {
public:
    static constexpr int DefaultRowHeight = 45;
    static constexpr int DefaultHeaderWidth = 60;
    static constexpr QColor GridSelectionColor{213, 125, 10};
    static constexpr QColor AlarmColor{255, 108, 97};

    explicit TSystemStatusEx(QWidget* parent = nullptr);
    ~TSystemStatusEx() override;

    // Columns from the active menu table, rows from the selection, then the cells; the focus and
    // the first shown column stay on the same functions where they still are.
    void Rebuild();
    void RebuildColumns();
    // A system was added to the selection (0), changed (1) or removed from it (2).
    void SystemsChanged(int number, int code);

    void SetDiagnoseView(bool on);
    bool DiagnoseView() const { return FDiagnoseView; }
    void FocusRow(int row);
    void FocusColumn(int column);
    void SetAllSystems(bool on) { FAllSystems = on; }
    bool AllSystemsEditing() const { return FAllSystems; }

    void SetFirstColumn(int column);
    void SetTopRow(int row);
    void ScrollRows(int delta);
    void ScrollColumns(int delta);

    int RowCount() const { return int(FRowHeaders->FItems.size()); }
    int ColumnCount() const { return int(FColumns.size()); }
    int ShownColumnCount() const;
    bool ColumnShown(int column) const;
    const TColHeader* Column(int column) const;
    TItemGroup* Cell(int column, int row) const { return FCells->At(column, row); }
    TNSSystem* RowSystem(int row) const;
    int FocusedRow() const { return FFocusRow; }
    int FocusedColumn() const { return FFocusColumn; }
    int TopRow() const { return FTopRow; }
    int FirstColumn() const { return FFirstColumn; }
    int RowHeight() const { return FRowHeight; }
    // The editing row over the focused cell, or none.
    TGroup* Overlay() const { return FOverlay; }

    // Where the column, the row and the cell stand on the grid; -1 (or an empty rectangle) while
    // out of view.
    int ColumnX(int column) const;
    int RowY(int row) const;
    QRect CellRect(int column, int row) const;

    void SetCellColors(const TCellColors& colors);
    const TCellColors& CellColors() const { return FCellColors; }
    void SetSelectionColor(const QColor& color);
    QColor SelectionColor() const { return FSelectionColor; }
    void SetFontColor(const QColor& color);
    // The colour an item is painted in.
    QColor ItemColor(const TItemFunction& item) const;

    // The editing row showed or hid.
    void RecountCells() override { update(); }

    std::function<void(TSystemStatusEx* sender)> OnFocusChanged;
    // The first shown column, the top row or the set of columns changed.
    std::function<void(TSystemStatusEx* sender)> OnScrolled;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    friend class TItemFunction;
    friend class TRowHeader;
    friend class TSystemStatusExGrid;

    bool FSmallLeds = true;
    int FRowHeight = DefaultRowHeight;
    int FHeaderWidth = DefaultHeaderWidth;
    TCellColors FCellColors = DefaultCellColors();
    QColor FSelectionColor = GridSelectionColor;
    QColor FAlarmColor = AlarmColor;
    int FFocusRow = 0;
    int FFocusColumn = 0;
    bool FAllSystems = false;
    int FTopRow = 0;
    int FFirstColumn = 0;
    bool FDiagnoseView = false;
    TGroup* FOverlay = nullptr;
    QColor FFontColor = Qt::black;
    std::unique_ptr<TRowHeaderList> FRowHeaders;
    TColHeaderList FColumns;
    std::unique_ptr<TSystemStatusExGrid> FCells;
    // A column that lost its last shown item asks for a rebuild, made once the change is over.
    QTimer FRebuildTimer;
    // The widget of the editing row that took the press of a tap on its cell, so that the rest of
    // the tap reaches it too.
    QPointer<QWidget> FTapTarget;
    QPoint FTapOffset; // from the tapped point to where the widget took the press

    void RebuildRows();
    void RebuildCells();
    void UpdateColumnWidths();
    void FitCaption(TColHeader& column);
    int ColumnWidthFromItems(TColHeader& column);
    std::unique_ptr<TItemGroup> MakeCell(int column, int row);
    void RefreshFocus();
    void ShowOverlay(int x);
    void SetOverlay(TGroup* overlay);
    void FillOverlay(TGroup& overlay, const TItemGroup& cell);
    void ApplyToAllSystems(TNSWidget* widget);
    void ToggleAcknowledged(const TItemFunction& item);
    void ItemChanged(TItemFunction& item);
    void RepaintRowHeader(const TRowHeader& header);

    void PressRowHeader(int y);
    void PressColumnHeader(int x);
    void PressCell(const QPoint& point);
    void PressOverlayWidget(int item, const QPoint& point);
    // The shown column under x, or -1.
    int ColumnAt(int x) const;
    // The shown item of the cell under x, or -1.
    int ItemAt(const TItemGroup& cell, int x) const;
    void Forward(QMouseEvent* event);

    int NextShownColumn(int from) const;
    int PreviousShownColumn(int from) const;
    int VisibleRows() const;
    QColor ParentColor() const;
    QColor ColumnHeaderColor(const TColHeader& column) const;
    QColor RowHeaderColor(int row) const;
    int TextWidth(const QString& text) const;
    void PaintColumnHeaders(QPainter& painter, const QColor& parent);
    void PaintRowHeaders(QPainter& painter);
    void PaintRowHeader(QPainter& painter, int row, int top);
    void PaintCell(QPainter& painter, const TItemGroup& cell, const QRect& rect, const QColor& parent);
    void Raise(const std::function<void(TSystemStatusEx*)>& event);
};
