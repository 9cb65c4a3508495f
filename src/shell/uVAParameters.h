#pragma once
// The parameter area: a scrolling stack of pages, one per function group of the active menu table,
// built function by function. Pages, rows and widgets are found again by name through hash tables:
// pages by their name, rows by their page and key, widgets by their function id in decimal.

#include "model/uNSGroups.h"
#include "widgets/uFunctionGroups.h"

#include "status/HashTable.h"

#include <QColor>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class TNSFunctionList;

class TVek3Parameters : public TFlatPanel, public TPageArea {
public:
    static constexpr int LayoutDelayMs = 50;

    explicit TVek3Parameters(QWidget* parent = nullptr);
    ~TVek3Parameters() override;

    // Frees every page and forgets every name.
    void Clear();
    TPage* AddPage(const std::string& name);
    // A row in the page's left panel for switch entries, else in its right panel.
    TGroup* AddGroup(const std::string& key, TPage* page, const TFunctionGroup& entry);
    // Places the function of the active table: its page and row, and its widget from the current
    // system or the panel. The widget, or none; asking again gives the same widget.
    TNSWidget* AddFunction(std::uint16_t id);
    // Places every function of the list that the active table holds, bound to the list's functions.
    void PopulateFromFunctionList(TNSFunctionList& list);
    // Scrolls page number (from 1) to the scroll base.
    void ScrollToPage(int number);

    // Restarts the layout timer, so a burst of changes causes one layout.
    void RequestLayout() override;
    void PageShownChanged() override;
    // Stacks the visible pages from the top, alternating Color2 and Color1.
    void LayoutPages();
    bool LayoutPending() const { return FLayoutTimer.isActive(); }

    TPage* FindPage(const std::string& name) const;
    TGroup* FindGroup(const TPage* page, const std::string& key) const;
    TNSWidget* FindWidget(std::uint16_t id) const;
    const std::vector<TPage*>& Pages() const { return FPageList; }
    TGroup* FocusedGroup() const { return FFocusedGroup; }
    // Makes the row the focused one, also while the window is not active (and so gets no focus).
    void SetFocusedGroup(TGroup* group);
    int ScrollBase() const { return FScrollBase; }
    void SetScrollBase(int base) { FScrollBase = base; }

    // The key of a row: caption, panel side as 0 (right) or 1 (left), row number.
    static std::string GroupKey(const TFunctionGroup& entry);

    QColor Color1 = QColor(213, 217, 219); // odd pages
    QColor Color2 = QColor(193, 198, 200); // even pages
    std::function<void(TGroup* sender)> OnFocusChanged;
    // After every layout and whenever a page is shown or hidden.
    std::function<void(TVek3Parameters* sender)> OnRescale;

private:
    THashTable FPages;
    THashTable FGroups;
    THashTable FWidgets;
    std::deque<std::string> FKeys; // the texts the group and widget entries are keyed by
    std::vector<TPage*> FPageList;
    int FScrollBase = 0;
    TGroup* FFocusedGroup = nullptr;
    QTimer FLayoutTimer;
    QMetaObject::Connection FFocusWatch;

    // The page and row of the entry, made when missing.
    TGroup* PlaceEntry(const TFunctionGroup& entry);
    void MapWidget(TNSWidget* widget, std::uint16_t id);
    const char* KeepKey(std::string key);
    static std::string PageGroupKey(const TPage* page, const std::string& key);
    void FocusMoved(QWidget* now);
    void RaiseRescale();
};
