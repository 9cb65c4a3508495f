#pragma once
// The pages of the parameter area. A page (TPage) holds two group panels (TGroupPanel) side by
// side: the narrower left one for switch and mode rows, the wider right one for analog rows. A
// group panel stacks rows (TGroup) 45 pixels high, each captioned at the left with its controls
// placed from the right edge by knob position; the caption breaks into lines in the room the
// controls leave it, and a control that grew for a long text leaves it at least its widest word.
// Every level starts hidden and shows only while something below it is visible: a row while one
// of its widgets is, a panel while one of its rows is, a page while one of its panels is. The
// status grids use TGroup as their cells.

#include "controls/uSpecialPanels.h"
#include "widgets/uNSWidgets.h"

#include <QColor>

#include <string>
#include <vector>

class QScrollBar;
class TGroup;

// The area that stacks the pages (the parameter area): pages tell it when their rows change and
// when they are shown or hidden.
class TPageArea {
public:
    virtual ~TPageArea() = default;
    // Lays the pages out again once the changes have stopped.
    virtual void RequestLayout() = 0;
    // A page was shown or hidden.
    virtual void PageShownChanged() = 0;
};

// A column of a status grid: it holds rows directly, gives their controls equal shares of the row
// and counts its shown rows itself.
class TRowColumn {
public:
    virtual ~TRowColumn() = default;
    virtual void RecountCells() = 0;
};

class TGroup : public TAdvancedFlatPanel, public TWidgetGroup {
public:
    static constexpr int RowHeight = 45;
    // Room kept free between the caption and the controls.
    static constexpr int CaptionGap = 4;

    explicit TGroup(QWidget* parent = nullptr);

    void AppendWidget(TNSWidget* widget) override;
    void RemoveWidget(TNSWidget* widget) override;
    void ArrangeWidgets() override;
    void RecountWidgets() override;
    const std::vector<TNSWidget*>& Widgets() const { return FWidgets; }
    int VisibleWidgets() const { return FVisibleWidgets; }

    // Shows or hides the row and tells the panel or column it sits in.
    void SetShown(bool shown);

    const std::string& Key() const { return FKey; }
    void SetKey(const std::string& key) { FKey = key; }
    bool InRightPanel() const { return FInRightPanel; }
    void SetInRightPanel(bool right) { FInRightPanel = right; }

    // When false the row is filled with its colour over the caption (the status grids).
    bool CaptionShown() const { return FCaptionShown; }
    void SetCaptionShown(bool shown);
    // When true the focus leaves the colour alone (the status grids).
    void SetFixedColor(bool fixed) { FFixedColor = fixed; }
    // The row's colour while not focused; the panel or column passes its own colour on.
    void TakeColor(const QColor& color);
    QColor NormalColor() const { return FNormalColor; }
    bool Focused() const { return FFocused; }
    // A focused row is drawn darker: red 0x20 and green 0x40 below its normal colour.
    void SetFocused(bool focused);
    // Where the caption goes: left of the visible controls.
    QRect CaptionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::vector<TNSWidget*> FWidgets;
    int FVisibleWidgets = 0;
    std::string FKey;
    bool FInRightPanel = false;
    bool FCaptionShown = true;
    bool FFocused = false;
    bool FFixedColor = false;
    QColor FNormalColor;

    void ShowColor();
    void PlaceInColumn(int clientWidth);
    void FitGrownWidgets(int clientWidth);
    void PlaceByKnob(int clientWidth);
};

class TGroupPanel : public TAdvancedFlatPanel {
public:
    explicit TGroupPanel(QWidget* parent = nullptr);

    // Takes the row in as the last one, with the panel's colour.
    void AppendGroup(TGroup* group);
    const std::vector<TGroup*>& Groups() const { return FGroups; }
    int VisibleGroups() const { return FVisibleGroups; }
    // Gives the panel and its rows the colour.
    void TakeColor(const QColor& color);

    void ArrangeGroups();
    void RecountGroups();
    void SetShown(bool shown);
    QScrollBar* ScrollBar() const { return FScrollBar; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<TGroup*> FGroups;
    int FVisibleGroups = 0;
    int FScrollPos = 0;
    QScrollBar* FScrollBar;

    void ScrollTo(int position);
    void PlaceScrollBar();
};

class TPage : public TFlatPanel {
public:
    explicit TPage(QWidget* parent = nullptr);

    TGroupPanel* LeftPanel() const { return FLeftPanel; }
    TGroupPanel* RightPanel() const { return FRightPanel; }

    // The page's colour is the row colour with one eighth of the page colour blended in.
    void SetRowColor(const QColor& color);
    void SetPageColor(const QColor& color);
    QColor RowColor() const { return FRowColor; }
    QColor PageColor() const { return FPageColor; }

    const std::string& PageName() const { return FPageName; }
    void SetPageName(const std::string& name) { FPageName = name; }
    int PageIndex() const { return FPageIndex; }
    void SetPageIndex(int index) { FPageIndex = index; }

    void ArrangePanels();
    void UpdateVisibility();
    void SetShown(bool shown);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TGroupPanel* FRightPanel;
    TGroupPanel* FLeftPanel;
    QColor FRowColor;
    QColor FPageColor;
    std::string FPageName;
    int FPageIndex = 0;

    void Recolor();
    void AlignPanels();
};
