#include "widgets/uFunctionGroups.h"

#include "common/uColors.h"
#include "controls/uVisuals.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {

// The control's own visibility, whether or not its parents are shown.
bool IsShown(const QWidget* widget)
{
    return widget->parentWidget() ? widget->isVisibleTo(widget->parentWidget()) : widget->isVisible();
}

template <typename TParent>
TParent* ParentAs(const QWidget* widget)
{
    return widget ? dynamic_cast<TParent*>(widget->parentWidget()) : nullptr;
}

// The focus darkens red by 0x20 and green by 0x40.
constexpr TColor FocusShade = 0x4020;

// Widgets are built this wide; one that grew is never narrowed below it.
constexpr int BuiltWidgetWidth = 50;

// Where a knob position puts a control: places counted from the right end of the row, 1 the
// rightmost; 0 for a position that leaves the control where it is. With four or more controls the
// master knob takes the right end and the others move one place to the left.
int KnobPlace(std::uint8_t knobPosition, bool withMaster)
{
    switch (knobPosition) {
    case 0:
    case 1:
    case 2:
    case 3:
        return (withMaster ? 1 : 0) + 3 - knobPosition;
    case 5:
    case 6:
        return 1;
    default:
        return 0;
    }
}

// The place itself when free; else the nearest free one, towards the right end first, so that
// two controls of one knob position stand side by side.
int FreePlace(const std::vector<int>& taken, int wanted)
{
    const auto isFree = [&taken](int place) { return std::find(taken.begin(), taken.end(), place) == taken.end(); };
    for (int distance = 0;; ++distance) {
        if (wanted - distance >= 1 && isFree(wanted - distance))
            return wanted - distance;
        if (isFree(wanted + distance))
            return wanted + distance;
    }
}

} // namespace

// ------------------------------------------------------------------------------------------ row

TGroup::TGroup(QWidget* parent) : TAdvancedFlatPanel(parent)
{
    hide();
    SetBorderWidth(2);
    SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFont(PanelFont(12));
    resize(width(), RowHeight);
}

void TGroup::AppendWidget(TNSWidget* widget) { FWidgets.push_back(widget); }

void TGroup::RemoveWidget(TNSWidget* widget) { std::erase(FWidgets, widget); }

void TGroup::ArrangeWidgets()
{
    const QWidget* parent = parentWidget();
    if (!parent)
        return;
    const int clientWidth = parent->contentsRect().width();
    std::stable_sort(FWidgets.begin(), FWidgets.end(),
                     [](const TNSWidget* a, const TNSWidget* b) { return a->FKnobPosition > b->FKnobPosition; });
    if (ParentAs<TRowColumn>(this)) {
        PlaceInColumn(clientWidth);
    } else {
        FitGrownWidgets(clientWidth);
        PlaceByKnob(clientWidth);
    }
    for (TNSWidget* widget : FWidgets)
        widget->setGeometry(widget->x(), BorderWidth(), widget->width(), height() - BorderWidth());
    update(); // the caption follows the controls
}

// Equal shares, the visible widgets side by side from the right edge.
void TGroup::PlaceInColumn(int clientWidth)
{
    if (FWidgets.empty())
        return;
    const int share = width() / int(FWidgets.size());
    int placed = 0;
    for (TNSWidget* widget : FWidgets) {
        widget->resize(share, widget->height());
        if (IsShown(widget))
            widget->move(clientWidth - ++placed * share, widget->y());
    }
}

// A control that grew for its text gets what it asked for, as long as the caption keeps room for
// its widest word; the control breaks its text into lines when that is less.
void TGroup::FitGrownWidgets(int clientWidth)
{
    const int captionRoom = FCaptionShown && !Caption().isEmpty() ? WidestWord() + CaptionGap : 0;
    const int limit = std::max(clientWidth - BorderWidth() - captionRoom, BuiltWidgetWidth);
    for (TNSWidget* widget : FWidgets)
        if (widget->GrownWidth() > 0)
            widget->resize(std::min(widget->GrownWidth(), limit), widget->height());
}

// Knobs 0, 1, 2 fill the right end from left to right; with four or more controls the master
// knob 3 takes the right end and the others move one place to the left. Controls of one knob
// position stand side by side.
void TGroup::PlaceByKnob(int clientWidth)
{
    const bool withMaster = FWidgets.size() > 3;
    std::vector<int> taken;
    for (TNSWidget* widget : FWidgets) {
        const int wanted = KnobPlace(widget->FKnobPosition, withMaster);
        if (wanted == 0)
            continue;
        const int place = FreePlace(taken, wanted);
        taken.push_back(place);
        widget->move(clientWidth - place * widget->width(), widget->y());
    }
}

void TGroup::RecountWidgets()
{
    FVisibleWidgets = int(std::count_if(FWidgets.begin(), FWidgets.end(), IsShown));
    SetShown(FVisibleWidgets > 0);
    update(); // the caption follows the controls
}

void TGroup::SetShown(bool shown)
{
    if (IsShown(this) == shown)
        return;
    setVisible(shown);
    if (auto* panel = ParentAs<TGroupPanel>(this))
        panel->RecountGroups();
    else if (auto* column = ParentAs<TRowColumn>(this))
        column->RecountCells();
}

void TGroup::SetCaptionShown(bool shown)
{
    FCaptionShown = shown;
    update();
}

void TGroup::TakeColor(const QColor& color)
{
    FNormalColor = color;
    ShowColor();
}

void TGroup::SetFocused(bool focused)
{
    if (focused == FFocused)
        return;
    FFocused = focused;
    ShowColor();
}

void TGroup::ShowColor()
{
    if (FFocused && !FFixedColor && FNormalColor.isValid())
        SetColor(ToQColor(ColorFromQColor(FNormalColor) - FocusShade));
    else
        SetColor(FNormalColor);
}

QRect TGroup::CaptionRect() const
{
    QRect area = contentsRect();
    for (const TNSWidget* widget : FWidgets)
        if (IsShown(widget))
            area.setRight(std::min(area.right(), widget->x() - CaptionGap));
    return area;
}

void TGroup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    FillBackground(painter);
    if (FCaptionShown)
        DrawCaption(painter, CaptionRect());
    painter.setPen(ButtonShadowColor());
    painter.drawLine(0, 0, width() - 1, 0);
    painter.setPen(ButtonHighlightColor());
    painter.drawLine(0, 1, width() - 1, 1);
}

void TGroup::focusInEvent(QFocusEvent* event)
{
    SetFocused(true);
    TAdvancedFlatPanel::focusInEvent(event);
}

void TGroup::focusOutEvent(QFocusEvent* event)
{
    SetFocused(false);
    TAdvancedFlatPanel::focusOutEvent(event);
}

// ---------------------------------------------------------------------------------- group panel

TGroupPanel::TGroupPanel(QWidget* parent) : TAdvancedFlatPanel(parent), FScrollBar(new QScrollBar(Qt::Vertical, this))
{
    hide();
    FScrollBar->hide();
    FScrollBar->setRange(0, 0);
    connect(FScrollBar, &QScrollBar::valueChanged, this, [this](int position) { ScrollTo(position); });
}

void TGroupPanel::AppendGroup(TGroup* group)
{
    group->setParent(this);
    group->hide();
    group->TakeColor(Color());
    FGroups.push_back(group);
}

void TGroupPanel::TakeColor(const QColor& color)
{
    SetColor(color);
    for (TGroup* group : FGroups)
        group->TakeColor(color);
}

// Rows are stacked from the top; a layout brings the panel back to its first row.
void TGroupPanel::ArrangeGroups()
{
    const QSignalBlocker quiet(FScrollBar);
    FScrollPos = 0;
    FScrollBar->setValue(0);
    PlaceScrollBar();
    const int rowWidth = width() - (IsShown(FScrollBar) ? FScrollBar->width() : 0);
    int visible = 0;
    int top = 0;
    for (TGroup* group : FGroups) {
        if (!IsShown(group))
            continue;
        group->setGeometry(0, top, rowWidth, group->height());
        group->ArrangeWidgets();
        FScrollBar->setMaximum(visible++);
        top += group->height();
    }
}

void TGroupPanel::RecountGroups()
{
    const int count = int(std::count_if(FGroups.begin(), FGroups.end(), IsShown));
    SetShown(count > 0);
    if (count != FVisibleGroups)
        if (auto* area = ParentAs<TPageArea>(parentWidget()))
            area->RequestLayout();
    FVisibleGroups = count;
}

void TGroupPanel::SetShown(bool shown)
{
    if (IsShown(this) == shown)
        return;
    setVisible(shown);
    if (auto* page = ParentAs<TPage>(this))
        page->UpdateVisibility();
}

void TGroupPanel::ScrollTo(int position)
{
    const int distance = (FScrollPos - position) * TGroup::RowHeight;
    for (TGroup* group : FGroups)
        group->move(group->x(), group->y() + distance);
    FScrollPos = position;
}

void TGroupPanel::resizeEvent(QResizeEvent* event)
{
    TAdvancedFlatPanel::resizeEvent(event);
    PlaceScrollBar();
}

void TGroupPanel::PlaceScrollBar()
{
    const int barWidth = FScrollBar->sizeHint().width();
    FScrollBar->setGeometry(width() - barWidth, 0, barWidth, height());
}

// ----------------------------------------------------------------------------------------- page

TPage::TPage(QWidget* parent)
    : TFlatPanel(parent)
    , FRightPanel(new TGroupPanel(this))
    , FLeftPanel(new TGroupPanel(this))
    , FRowColor(ToQColor(RgbColor(128, 128, 128)))
    , FPageColor(FRowColor)
{
    hide();
    Recolor();
}

void TPage::SetRowColor(const QColor& color)
{
    FRowColor = color;
    Recolor();
}

void TPage::SetPageColor(const QColor& color)
{
    FPageColor = color;
    Recolor();
}

void TPage::Recolor()
{
    const QColor color = ToQColor(BlendColors(ColorFromQColor(FRowColor), ColorFromQColor(FPageColor), 32));
    SetColor(color);
    FLeftPanel->TakeColor(color);
    FRightPanel->TakeColor(color);
}

void TPage::ArrangePanels()
{
    const int fifth = width() / 5;
    FRightPanel->resize(3 * fifth - 10, FRightPanel->height());
    FLeftPanel->resize(2 * fifth - 10, FLeftPanel->height());
    TGroupPanel* fuller = FRightPanel->VisibleGroups() > FLeftPanel->VisibleGroups() ? FRightPanel : FLeftPanel;
    resize(width(), fuller->VisibleGroups() * TGroup::RowHeight);
    AlignPanels();
    if (const QWidget* area = parentWidget())
        fuller->ScrollBar()->setVisible(fuller->height() > area->height());
    FRightPanel->ArrangeGroups();
    FLeftPanel->ArrangeGroups();
}

// The left panel stands at the left edge, the right one at the right edge, both full height.
void TPage::AlignPanels()
{
    FLeftPanel->setGeometry(0, 0, FLeftPanel->width(), height());
    FRightPanel->setGeometry(width() - FRightPanel->width(), 0, FRightPanel->width(), height());
}

void TPage::UpdateVisibility() { SetShown(IsShown(FLeftPanel) || IsShown(FRightPanel)); }

void TPage::SetShown(bool shown)
{
    if (IsShown(this) == shown)
        return;
    setVisible(shown);
    if (auto* area = ParentAs<TPageArea>(this)) {
        area->PageShownChanged();
        if (parentWidget()->isVisible())
            area->RequestLayout();
    }
}

void TPage::resizeEvent(QResizeEvent* event)
{
    TFlatPanel::resizeEvent(event);
    AlignPanels();
}
