/*
 * Builds the pages, rows and widgets of the parameter area from the active menu table and stacks
 * them vertically. A function id leads to its table entry, PlaceEntry finds or makes the page and
 * row, and the new widget is then entered under its id, so that a repeated request finds it. The
 * hash tables store bare key pointers, which is why page names must stay put and the composed keys
 * are kept in FKeys until Clear. Layout runs from a single-shot timer or by a direct call, and
 * starts again from the top each time.
 */
#include "shell/uVAParameters.h"

#include "common/uAssert.h"
#include "model/uNSFunctions.h"
#include "model/uNSSystem.h"
#include "widgets/uNSWidgetFactory.h"

#include <QApplication>

namespace {

// A widget from the current system, else from the panel when the panel has the function.
TNSWidget* CreateWidgetFromSystems(std::uint16_t id, TGroup* group)
{
    TAllSystems* systems = AllSystems();
    // With a current system, its place in the selection is passed on and the panel is not tried,
    // even when CreateWidget returns none.
    if (TNSSystem* current = systems ? systems->CurrentSystem() : nullptr)
        return CreateWidget(std::size_t(systems->Selection().IndexOf(current)), id, group);
    if (WidgetFactoryHooks().PanelFunction(id))
        return CreateWidget(0, id, group);
    return nullptr;
}

// Names the function that got no widget: its id, its kind and the system it belongs to.
std::string WidgetFaultText(std::uint16_t id, const std::exception& e)
{
    TAllSystems* systems = AllSystems();
    TNSSystem* current = systems ? systems->CurrentSystem() : nullptr;
    // The panel is asked first; a function found there is reported as system 0, and one found
    // nowhere as kind -1.
    const TNSFunctionBase* function = WidgetFactoryHooks().PanelFunction(id);
    int system = 0;
    if (!function && current) {
        function = current->FindFunction(id, DeviceAny);
        system = current->Number();
    }
    return Format("function %u of kind %d on system %d skipped: %s", unsigned(id), function ? int(function->Kind()) : -1,
                  system, e.what());
}

} // namespace

TVek3Parameters::TVek3Parameters(QWidget* parent)
    : TFlatPanel(parent)
    , FPages(0, KeyTextCompare, KeyTextHash)
    , FGroups(0, KeyTextCompare, KeyTextHash)
    , FWidgets(0, KeyTextCompare, KeyTextHash)
{
    // This tells Qt not to erase the background before painting, so the panel has to cover its
    // whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetColor(Color2);
    FLayoutTimer.setSingleShot(true);
    FLayoutTimer.setInterval(LayoutDelayMs);
    connect(&FLayoutTimer, &QTimer::timeout, this, [this] { LayoutPages(); });
    // The signal reports focus changes of the whole application; FocusMoved picks out the rows of
    // this area.
    FFocusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusMoved(now); });
}

TVek3Parameters::~TVek3Parameters()
{
    // Deleting a focused row can make Qt report a focus change, which must not reach the handler
    // during destruction.
    disconnect(FFocusWatch);
    Clear();
}

void TVek3Parameters::Clear()
{
    FFocusedGroup = nullptr;
    // The list is emptied before the first page is deleted, so code that runs during the deletion
    // finds no page in it that is already gone.
    const std::vector<TPage*> pages = std::move(FPageList);
    FPageList.clear();
    for (TPage* page : pages)
        delete page;
    // The tables still hold pointers to freed pages here, which does no harm because clearing
    // reads neither keys nor objects. FKeys goes last, since table entries point into it.
    FPages.Clear();
    FGroups.Clear();
    FWidgets.Clear();
    FKeys.clear();
}

TPage* TVek3Parameters::AddPage(const std::string& name)
{
    auto* page = new TPage(this);
    page->SetPageName(name);
    page->SetPageIndex(int(FPageList.size()));
    // The table keeps this pointer as its key, so the name is set before and must not change while
    // the page is listed.
    FPages.Add(page->PageName().c_str(), page);
    FPageList.push_back(page);
    // The size already counts this page, so the first one gets Color1. LayoutPages later recolours
    // by the visible pages alone, beginning with Color2.
    page->SetRowColor(FPageList.size() % 2 ? Color1 : Color2);
    return page;
}

TGroup* TVek3Parameters::AddGroup(const std::string& key, TPage* page, const TFunctionGroup& entry)
{
    TGroupPanel* panel = entry.Switch ? page->LeftPanel() : page->RightPanel();
    auto* group = new TGroup(panel);
    panel->AppendGroup(group);
    group->SetInRightPanel(!entry.Switch);
    group->SetKey(key);
    group->SetCaption(QString::fromStdString(entry.Caption));
    FGroups.Add(KeepKey(PageGroupKey(page, key)), group);
    return group;
}

TNSWidget* TVek3Parameters::AddFunction(std::uint16_t id)
{
    const TFunctionGroup* entry = ActiveTable()[id];
    if (!entry)
        return nullptr;
    // The row is made before a widget is looked for, so a function that ends up without a widget
    // still leaves its page and row behind.
    TGroup* group = PlaceEntry(*entry);
    if (TNSWidget* existing = FindWidget(id))
        return existing;
    TNSWidget* widget = nullptr;
    // A function the factory cannot show costs its own row only, not the rest of the page.
    try {
        widget = CreateWidgetFromSystems(id, group);
    } catch (const std::exception& e) {
        LogCaughtException(e, WidgetFaultText(id, e));
    }
    if (widget)
        MapWidget(widget, id);
    return widget;
}

void TVek3Parameters::PopulateFromFunctionList(TNSFunctionList& list)
{
    // The order comes from FunctionIds, not from the list, so pages and rows appear in the same
    // sequence whatever the order of the list.
    for (std::uint16_t id : FunctionIds()) {
        const TFunctionGroup* entry = ActiveTable()[id];
        TNSFunctionBase* function = entry ? list.Find(id) : nullptr;
        if (!function)
            continue;
        TGroup* group = PlaceEntry(*entry);
        if (FindWidget(id))
            continue;
        // The widget is made from the kind alone, so the fields that tie it to its row and
        // function are filled in below.
        TNSWidget* widget = CreateWidgetOfKind(function->Kind(), group);
        if (!widget)
            continue;
        group->AppendWidget(widget);
        widget->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
        widget->FFunctionName = QString::fromStdString(entry->SubCaption);
        widget->FFunctionId = id;
        widget->FKnobPosition = std::uint8_t(entry->Column);
        widget->SetFunctions({function});
        MapWidget(widget, id);
        // The current availability is passed on once by hand, after the function is bound, so the
        // widget starts in the right state.
        widget->AvailabilityChanged(function->Availability());
    }
}

TGroup* TVek3Parameters::PlaceEntry(const TFunctionGroup& entry)
{
    TPage* page = FindPage(entry.GroupName);
    if (!page) {
        page = AddPage(entry.GroupName);
        // The colour is set just when the page is made, so the first entry placed on a page
        // decides it.
        page->SetPageColor(ToQColor(PageColors()[entry.Group]));
    }
    const std::string key = GroupKey(entry);
    TGroup* group = FindGroup(page, key);
    return group ? group : AddGroup(key, page, entry);
}

void TVek3Parameters::MapWidget(TNSWidget* widget, std::uint16_t id)
{
    widget->FLookupKey = QString::number(id);
    FWidgets.Add(KeepKey(std::to_string(id)), widget);
}

// Adding at the end of a deque does not move its existing strings, so earlier pointers stay valid.
// In a vector, growth could move short strings and break the keys.
const char* TVek3Parameters::KeepKey(std::string key) { return FKeys.emplace_back(std::move(key)).c_str(); }

std::string TVek3Parameters::GroupKey(const TFunctionGroup& entry)
{
    // A switch entry with the caption "Gain" on row 3 gives "Gain13", and the same entry without
    // the switch gives "Gain03".
    return entry.Caption + (entry.Switch ? "1" : "0") + std::to_string(entry.Row);
}

// Rows are found within their page: two pages may have rows of the same key.
std::string TVek3Parameters::PageGroupKey(const TPage* page, const std::string& key)
{
    return page->PageName() + '\n' + key;
}

TPage* TVek3Parameters::FindPage(const std::string& name) const
{
    return static_cast<TPage*>(FPages.LookUp(name.c_str()));
}

TGroup* TVek3Parameters::FindGroup(const TPage* page, const std::string& key) const
{
    return static_cast<TGroup*>(FGroups.LookUp(PageGroupKey(page, key).c_str()));
}

TNSWidget* TVek3Parameters::FindWidget(std::uint16_t id) const
{
    return static_cast<TNSWidget*>(FWidgets.LookUp(std::to_string(id).c_str()));
}

void TVek3Parameters::ScrollToPage(int number)
{
    if (number < 1 || number > int(FPageList.size()))
        return;
    // y() already includes earlier scrolling. With a scroll base of 0 and the page at 400, all
    // pages move by -400; a second call then moves them by 0. Hidden pages count in the numbering.
    const int distance = FScrollBase - FPageList[std::size_t(number - 1)]->y();
    for (TPage* page : FPageList)
        page->move(page->x(), page->y() + distance);
}

void TVek3Parameters::RequestLayout() { FLayoutTimer.start(); }

void TVek3Parameters::PageShownChanged() { RaiseRescale(); }

void TVek3Parameters::LayoutPages()
{
    // A direct call also settles a pending request, which would otherwise repeat the layout.
    FLayoutTimer.stop();
    int shown = 0;
    int top = 0;
    for (TPage* page : FPageList) {
        // isVisibleTo ignores whether the area itself is on screen, so the pages can be laid out
        // before it is shown.
        if (!page->isVisibleTo(this))
            continue;
        page->SetRowColor(shown++ % 2 ? Color1 : Color2);
        page->setGeometry(0, top, width(), page->height());
        page->ArrangePanels();
        // The height is read after ArrangePanels, so a change made there moves the pages below.
        top += page->height();
    }
    RaiseRescale();
}

void TVek3Parameters::SetFocusedGroup(TGroup* group)
{
    FFocusedGroup = group;
    group->setFocus();
}

void TVek3Parameters::FocusMoved(QWidget* now)
{
    auto* group = dynamic_cast<TGroup*>(now);
    // Focus that goes to nothing, to another kind of widget or outside this area leaves the last
    // focused row in place.
    if (!group || !isAncestorOf(group))
        return;
    FFocusedGroup = group;
    if (OnFocusChanged) {
        auto handler = OnFocusChanged;
        handler(group);
    }
}

void TVek3Parameters::RaiseRescale()
{
    if (OnRescale) {
        // The copy keeps the handler alive if it replaces or clears OnRescale while it runs.
        auto handler = OnRescale;
        handler(this);
    }
}
