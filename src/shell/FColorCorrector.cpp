/*
 * Runs a modal dialog that binds control widgets to the functions of one camera system, draws that
 * system's colour sector over a circle picture and gives the knobs one of two widget rows. The
 * constructor builds panels, widgets and knob rows in that order; the widgets get their functions
 * only when the dialog is shown. New function values come in through OnValue and redraw the
 * sector, while a widget's OnChange leads to CopyToOthers. The system is fixed at construction, so
 * a later switch of the current one does not affect an open dialog.
 */
#include "shell/FColorCorrector.h"

#include "common/uHelperFuncs.h"
#include "common/uSystemHelpers.h"
#include "controls/uDialogParts.h"
#include "controls/uNewTranBtn.h"
#include "controls/uSpecialPanels.h"
#include "controls/uVisuals.h"
#include "hardware/uUSBWidgets.h"
#include "model/uFunctionIds.h"
#include "model/uNSSystem.h"
#include "shell/uPageParts.h"
#include "widgets/uFunctionGroups.h"
#include "widgets/uNSWidgets.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int ClientWidth = 385;
constexpr int ClientHeight = 415;
constexpr int FormBorder = 2;
constexpr int PieInset = 12;

constexpr std::uint16_t WidthId = 742;
constexpr std::uint16_t SaturationId = 744;
constexpr std::uint16_t LuminanceId = 745;
constexpr std::uint16_t SetActiveId = 985;
constexpr std::uint16_t ViewId = 987;
constexpr std::uint16_t ResetId = 988;
constexpr std::uint16_t SetSelectId = 1240;
constexpr std::uint16_t SmoothingId = 1241;
constexpr std::uint16_t SectorNameId = 1242;
// A new value of one of these moves the sector on the circle.
constexpr std::uint16_t RedrawIds[] = {ColorFunctionId, WidthId, SetSelectId};

double Normalized(double degrees)
{
    // fmod keeps the sign of its first argument, so a negative angle needs one more turn: -10
    // becomes 350, while 370 becomes 10.
    const double turned = std::fmod(degrees, 360.0);
    return turned < 0 ? turned + 360.0 : turned;
}

// The angle at which a ray of the given angle from the centre meets the ellipse, in the ellipse's
// own parameter (the one the painter's pies take): the two differ on an ellipse that is no circle.
double EllipseAngle(double degrees, const QRectF& ellipse)
{
    const double radians = degrees * std::numbers::pi / 180.0;
    // Two arguments to atan2 keep the quadrant and allow a cosine of zero. On the dialog's ellipse
    // of 211 by 201 pixels a ray at 45 degrees gives about 46.4; at 0, 90, 180 and 270 degrees
    // both angles agree.
    const double parameter = std::atan2(ellipse.width() * std::sin(radians), ellipse.height() * std::cos(radians));
    return Normalized(parameter * 180.0 / std::numbers::pi);
}

QFrame* RaisedLine(QWidget* parent, const char* name, const QRect& place)
{
    auto* line = Placed<QFrame>(parent, name, place);
    line->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return line;
}

TFlatPanel* StripPanel(QWidget* parent, const char* name, const QRect& place)
{
    auto* panel = Placed<TFlatPanel>(parent, name, place);
    panel->SetColor(TF_ColorCorrector::StripColor);
    SetFontColor(panel, Qt::white);
    return panel;
}

} // namespace

// The colour is the middle of the sector, so the start lies half the width before it: colour 10
// and width 40 give -10, normalised to 350, and a span of 40. Dividing by 2.0 keeps the half
// degree of an odd width.
TColorSector SectorGeometry(std::int32_t colour, std::int32_t width, int surfaceWidth, int surfaceHeight)
{
    TColorSector sector;
    sector.Ellipse = QRect(PieInset, PieInset, surfaceWidth - 2 * PieInset, surfaceHeight - 2 * PieInset);
    sector.StartAngle = Normalized(colour - width / 2.0);
    // A negative width ends as 0, which the pie does not draw, and anything above 360 as the full
    // circle.
    sector.SpanAngle = std::clamp<double>(width, 0, 360);
    return sector;
}

// ------------------------------------------------------------------------------------ colour pie

TColorPie::TColorPie(QWidget* parent) : QWidget(parent) {}

void TColorPie::SetCircle(const QImage& circle)
{
    FCircle = circle;
    update();
}

// update() only queues a repaint, so several values arriving together need not paint several
// times.
void TColorPie::SetSector(const std::optional<TColorSector>& sector)
{
    FSector = sector;
    update();
}

void TColorPie::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!FCircle.isNull())
        painter.drawImage(rect(), FCircle);
    // The circle is painted before this test, so it stays visible when there is no sector.
    if (!FSector || FSector->SpanAngle <= 0)
        return;
    painter.setPen(QPen(TF_ColorCorrector::StripColor, 1, Qt::SolidLine));
    painter.setBrush(QBrush(TF_ColorCorrector::StripColor, Qt::BDiagPattern));
    const QRectF ellipse = FSector->Ellipse;
    // The full circle needs its own branch: its start and end are the same angle, so the
    // difference taken below would be 0 and nothing would be hatched.
    if (FSector->SpanAngle >= 360) {
        painter.drawEllipse(ellipse);
        return;
    }
    const double start = EllipseAngle(FSector->StartAngle, ellipse);
    // The ellipse shifts the two edges by different amounts, so the end is converted too and the
    // span taken from the results. Normalising covers a sector across zero: on a true circle,
    // start 350 and span 40 end at 30, and 30 - 350 = -320 becomes 40.
    const double span = Normalized(EllipseAngle(FSector->StartAngle + FSector->SpanAngle, ellipse) - start);
    // QPainter takes pie angles in sixteenths of a degree, so 40 degrees are passed as 640.
    painter.drawPie(ellipse, static_cast<int>(std::lround(start * 16)), static_cast<int>(std::lround(span * 16)));
}

// ---------------------------------------------------------------------------------------- dialog

TF_ColorCorrector::TF_ColorCorrector(TNSWidget* widget, bool copyToOthers, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), FWidget(widget), FCopyToOthers(copyToOthers),
      FSystem(AllSystems() ? AllSystems()->CurrentSystem() : nullptr)
{
    // The order matters: BuildWidgets places its widgets in the panels made by BuildLayout, and
    // FormCreate puts those widgets into the knob rows. FSystem may be null here, without a
    // registry or a current system.
    BuildLayout();
    BuildWidgets();
    FormCreate();
}

TF_ColorCorrector::~TF_ColorCorrector() { FormDestroy(); }

TNSWidget* TF_ColorCorrector::OpeningWidget() const { return FWidget.data(); }

// The rectangles are fixed pixels that fill Panel2 exactly. Inside its one-pixel border the strips
// end at 254, 322, 369 and 414, with two-pixel lines at 254 and 322, and the lower border makes
// 415. Changing one height means moving everything below it.
void TF_ColorCorrector::BuildLayout()
{
    // The form's border is its own colour around the panel that fills its client area.
    SetUpDialog(this, "F_ColorCorrector", ClientWidth + 2 * FormBorder, ClientHeight + 2 * FormBorder);
    setModal(true);
    setFont(PanelFont(11, true));
    SetPaletteColor(this, QPalette::Window, StripColor);

    Panel2 = Placed<TFlatPanel>(this, "Panel2", {FormBorder, FormBorder, ClientWidth, ClientHeight});
    Panel2->SetColor(PageFormColor);
    Panel2->SetBorderWidth(1);
    bmpColorPie = Placed<TColorPie>(Panel2, "bmpColorPie", {14, 8, 235, 225});
    bmpColorCircle = Placed<QLabel>(Panel2, "bmpColorCircle", {14, 8, 235, 225});
    bmpColorCircle->setAlignment(Qt::AlignCenter);
    // This label has the pie's rectangle and, as the later sibling, would lie on top of it and
    // cover the sector.
    bmpColorCircle->hide();

    Bevel1 = RaisedLine(Panel2, "Bevel1", {270, 1, 2, 253});
    P_SwitchPanel = StripPanel(Panel2, "P_SwitchPanel", {272, 1, 112, 253});
    auto* title = AddLabel(P_SwitchPanel, "L_ColorCorrector", "Color Corrector", 0, 4);
    // The full panel width lets the centred alignment place the title in the middle; the height is
    // the one AddLabel measured.
    title->setGeometry(0, 4, P_SwitchPanel->width(), title->height());
    AddLabel(P_SwitchPanel, "L_Smoothing", "Smoothing", 24, 64);
    AddLabel(P_SwitchPanel, "L_View", "View", 40, 128);
    AddLabel(P_SwitchPanel, "L_Reset", "Reset", 40, 192);

    RaisedLine(Panel2, "Bevel2", {1, 254, 383, 2});
    P_Sets = StripPanel(Panel2, "P_Sets", {1, 256, 383, 66});
    AddLabel(P_Sets, "L_SetSelect", "Set Select", 8, 5);
    L_SectorName = AddLabel(P_Sets, "L_SectorName", "Sector Name", 95, 5);
    AddLabel(P_Sets, "L_SetActive", "Set Active", 210, 5);

    RaisedLine(Panel2, "Bevel3", {1, 322, 383, 2});
    P_SectorPanel = StripPanel(Panel2, "P_SectorPanel", {1, 324, 383, 45});
    AddLabel(P_SectorPanel, "L_Color", "Color", 8, 5);
    AddLabel(P_SectorPanel, "L_Width", "Width", 210, 5);
    P_ColorPanel = StripPanel(Panel2, "P_ColorPanel", {1, 369, 383, 45});
    AddLabel(P_ColorPanel, "L_Hue", "Hue", 8, 5);
    AddLabel(P_ColorPanel, "L_Saturation", "Saturation", 95, 5);
    AddLabel(P_ColorPanel, "L_Luminance", "Luminance", 200, 5);

    // The two bottom panels, their labels and the sector's name choose what the knobs drive.
    for (QWidget* panel : {static_cast<QWidget*>(P_SectorPanel), static_cast<QWidget*>(P_ColorPanel)}) {
        // The labels must exist by now, because findChildren sees only present children. A label
        // added to these panels later would not react to taps.
        panel->installEventFilter(this);
        for (QLabel* label : panel->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            label->installEventFilter(this);
    }
    L_SectorName->installEventFilter(this);
}

QLabel* TF_ColorCorrector::AddLabel(QWidget* parent, const char* name, const char* text, int left, int top)
{
    auto* label = Named(new QLabel(QString::fromLatin1(text), parent), name);
    label->setFont(PanelFont(11, true));
    label->setAlignment(Qt::AlignCenter);
    label->adjustSize();
    label->move(left, top);
    return label;
}

template <typename T>
T* TF_ColorCorrector::AddWidget(QWidget* parent, const char* name, const QRect& place)
{
    auto* widget = Placed<T>(parent, name, place);
    widget->SetAlignment(Qt::AlignCenter);
    return widget;
}

// The widgets are only created and placed here; FormShow gives them their functions.
void TF_ColorCorrector::BuildWidgets()
{
    ColCorrWidget = AddWidget<TNSSwitchWidget>(P_SwitchPanel, "ColCorrWidget", {11, 22, 90, 30});
    SmoothingWidget = AddWidget<TNSModeWidget>(P_SwitchPanel, "SmoothingWidget", {11, 84, 90, 30});
    ViewWidget = AddWidget<TNSSwitchWidget>(P_SwitchPanel, "ViewWidget", {11, 148, 90, 30});
    ResetWidget = AddWidget<TNSSwitchWidget>(P_SwitchPanel, "ResetWidget", {11, 212, 90, 30});

    SetSelectWidget = AddWidget<TNSModeWidget>(P_Sets, "SetSelectWidget", {8, 24, 80, 32});
    SectorNameWidget = AddWidget<TNSStringWidget>(P_Sets, "SectorNameWidget", {95, 24, 110, 32});
    SetActiveWidget = AddWidget<TNSSwitchWidget>(P_Sets, "SetActiveWidget", {210, 24, 70, 32});
    But_Ok = DialogButton(P_Sets, "But_Ok", 300, 14);
    SetButtonPicture(But_Ok, "Notification", "Button Ok.gif");
    But_Ok->OnClick = [this](TNewTranBtn*) { But_OkClick(); };

    ColorWidget = AddWidget<TNSUnitWidget>(P_SectorPanel, "ColorWidget", {8, 20, 80, 23});
    WidthWidget = AddWidget<TNSUnitWidget>(P_SectorPanel, "WidthWidget", {210, 20, 80, 23});
    HueWidget = AddWidget<TNSUnitWidget>(P_ColorPanel, "HueWidget", {8, 20, 80, 23});
    SaturationWidget = AddWidget<TNSAnalogWidget>(P_ColorPanel, "SaturationWidget", {95, 20, 95, 23});
    LuminanceWidget = AddWidget<TNSAnalogWidget>(P_ColorPanel, "LuminanceWidget", {200, 20, 90, 23});
}

// The one list that pairs widgets with function ids. FormShow takes the binding and the change
// handler from it, so a widget missing here would stay unbound and its changes would not reach the
// other cameras.
std::vector<TF_ColorCorrector::TWidgetPlace> TF_ColorCorrector::Widgets() const
{
    return {
        {ColorWidget, ColorFunctionId}, {WidthWidget, WidthId},         {HueWidget, HueFunctionId},     {SaturationWidget, SaturationId},
        {LuminanceWidget, LuminanceId}, {SetSelectWidget, SetSelectId}, {SetActiveWidget, SetActiveId}, {SectorNameWidget, SectorNameId},
        {ResetWidget, ResetId},         {SmoothingWidget, SmoothingId}, {ViewWidget, ViewId},           {ColCorrWidget, ColorCorrectorId},
    };
}

void TF_ColorCorrector::FormCreate()
{
    LoadResourceGraphic(&FCircle, "COLORCIRCLE");
    bmpColorPie->SetCircle(FCircle);
    bmpColorCircle->setPixmap(QPixmap::fromImage(FCircle));

    // Rows that are never shown: only the knobs turn their widgets, by knob position.
    FSectorGroup = std::make_unique<TGroup>();
    FColourGroup = std::make_unique<TGroup>();
    // The knob positions follow the places on the screen: Width stands at the right, above
    // Luminance, so it takes position 2 and leaves 1 free.
    const std::pair<TNSWidget*, std::uint8_t> sector[] = {{ColorWidget, 0}, {WidthWidget, 2}};
    const std::pair<TNSWidget*, std::uint8_t> colour[] = {{HueWidget, 0}, {SaturationWidget, 1}, {LuminanceWidget, 2}};
    for (const auto& [widget, knob] : sector) {
        widget->FKnobPosition = knob;
        FSectorGroup->AppendWidget(widget);
    }
    for (const auto& [widget, knob] : colour) {
        widget->FKnobPosition = knob;
        FColourGroup->AppendWidget(widget);
    }

    if (FSystem) {
        for (std::uint16_t id : RedrawIds) {
            TArrayOfFunctions functions;
            FSystem->GetFunctions(id, functions);
            for (TNSFunctionBase* function : functions) {
                // The handler captures this dialog, but the function belongs to the system, so
                // each one is remembered for FormDestroy to detach.
                function->OnValue = [this](TNSFunctionBase*) { DrawSector(); };
                FRedrawFunctions.push_back(function);
            }
        }
    }
    // Read before SelectKnobGroup changes the focus; otherwise the dialog's own row would be
    // remembered as the page's.
    if (TUSBWidgets* knobs = USBWidgets())
        FPageKnobGroup = knobs->FocusGroup();
    // FKnobGroup starts as KnobsNone, so this call passes the test for a repeated choice and
    // really lights the panel and moves the knobs.
    SelectKnobGroup(KnobsColour);
}

void TF_ColorCorrector::FormDestroy()
{
    // A value arriving after the dialog is gone would otherwise call DrawSector on a destroyed
    // object.
    for (TNSFunctionBase* function : FRedrawFunctions)
        function->OnValue = nullptr;
    FRedrawFunctions.clear();
    // The knobs go back to the page's row, unless the page has chosen another meanwhile.
    TUSBWidgets* knobs = USBWidgets();
    // With KnobsNone chosen both sides are null, so the page's row returns in that case too. If
    // that row was destroyed meanwhile, its QPointer is null and the knobs are left without a row.
    if (knobs && knobs->FocusGroup() == FDrivenGroup)
        knobs->SetFocusGroup(FPageKnobGroup);
    // The rows go after the knobs had their chance to leave them, and before the base class
    // deletes the child widgets they list.
    FSectorGroup.reset();
    FColourGroup.reset();
}

void TF_ColorCorrector::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TF_ColorCorrector::FormShow()
{
    for (const TWidgetPlace& place : Widgets()) {
        // The id stays in the widget because CopyToOthers uses it to look up the same function on
        // the other systems.
        place.widget->FFunctionId = place.functionId;
        TArrayOfFunctions functions;
        if (FSystem)
            FSystem->GetFunctions(place.functionId, functions);
        place.widget->SetFunctions(functions);
        // A camera without the function: the widget has nothing to show (a bound one follows its function).
        if (functions.empty())
            place.widget->AvailabilityChanged(AvailabilityHidden);
        place.widget->OnChange = [this](TNSWidget* sender) { CopyToOthers(sender); };
    }
    // Comes after the loop, since the sector is read from the functions just bound to ColorWidget
    // and WidthWidget.
    DrawSector();
}

void TF_ColorCorrector::But_OkClick() { accept(); }

// A tap on the lit panel switches the knobs off; a tap on the other panel moves them straight
// there.
void TF_ColorCorrector::P_SectorPanelClick() { SelectKnobGroup(FKnobGroup == KnobsSector ? KnobsNone : KnobsSector); }

void TF_ColorCorrector::P_ColorPanelClick() { SelectKnobGroup(FKnobGroup == KnobsColour ? KnobsNone : KnobsColour); }

// Lights at most one of the two panels and gives the knobs the matching row, or none. Choosing the
// present group again changes nothing, not even when something else has taken the knobs meanwhile.
void TF_ColorCorrector::SelectKnobGroup(int group)
{
    if (group == FKnobGroup)
        return;
    FKnobGroup = group;
    P_SectorPanel->SetColor(group == KnobsSector ? HighlightColor : StripColor);
    P_ColorPanel->SetColor(group == KnobsColour ? HighlightColor : StripColor);
    if (group == KnobsSector)
        DriveKnobs(FSectorGroup.get());
    else if (group == KnobsColour)
        DriveKnobs(FColourGroup.get());
    else
        DriveKnobs(nullptr);
}

void TF_ColorCorrector::DriveKnobs(TGroup* group)
{
    TUSBWidgets* knobs = USBWidgets();
    if (!knobs)
        return;
    knobs->SetFocusGroup(group);
    // Recorded only when there are knobs to drive; FormDestroy compares it with the focus to see
    // whether someone else has taken them.
    FDrivenGroup = group;
}

std::optional<std::int32_t> TF_ColorCorrector::ShownRaw(const TNSWidget& widget)
{
    const TArrayOfFunctions& shown = widget.GetDisplayFunctions();
    if (shown.empty() || !shown.front())
        return std::nullopt;
    return shown.front()->Value();
}

void TF_ColorCorrector::DrawSector()
{
    const std::optional<std::int32_t> colour = ShownRaw(*ColorWidget);
    const std::optional<std::int32_t> width = ShownRaw(*WidthWidget);
    // The sector needs both numbers. A camera lacking either function shows the bare circle.
    if (!colour || !width) {
        bmpColorPie->SetSector(std::nullopt);
        return;
    }
    bmpColorPie->SetSector(SectorGeometry(*colour, *width, bmpColorPie->width(), bmpColorPie->height()));
}

void TF_ColorCorrector::CopyToOthers(TNSWidget* widget)
{
    if (!FCopyToOthers || !widget || !FSystem)
        return;
    const TArrayOfFunctions& controls = widget->GetControlFunctions();
    // The first control function stands for the widget: its relative mode and its resolution are
    // what the targets are measured against.
    const TNSFunctionBase* source = controls.empty() ? nullptr : controls.front();
    if (!source)
        return;
    // A measured unit's step is a word the widget encoded for the function's resolution: the
    // others take the same word as a step, and only with that resolution. Anything else is sent
    // as the widget sent it, relative where the current camera's function is.
    const bool encodedStep = dynamic_cast<const TNSUnitWidget*>(widget) != nullptr;
    for (std::size_t index = 0; TNSSystem* system = SelectedSystemAt(index); ++index) {
        if (system == FSystem)
            continue;
        TArrayOfFunctions targets;
        system->GetFunctions(widget->FFunctionId, targets);
        for (TNSFunctionBase* target : targets) {
            // Set before sending, so that the target reads the value as the source did, as a step
            // or as an absolute value.
            target->SetRelative(source->Relative());
            // Of the dialog's widgets, Color, Width and Hue are unit widgets and take the second
            // branch. There a target with another resolution is sent nothing, because the same
            // word would mean a different step.
            if (!encodedStep)
                target->SendValue(widget->SentValue());
            else if (target->Resolution() == source->Resolution())
                target->SendRelativeBytes(WordToBytes(static_cast<std::uint16_t>(widget->SentValue())));
        }
    }
}

int TF_ColorCorrector::TapGroup(const QObject* watched) const
{
    // Asked first because this label lies on P_Sets, which selects no group; any other label
    // answers for its parent.
    if (watched == L_SectorName)
        return KnobsSector;
    const QObject* panel = qobject_cast<const QLabel*>(watched) ? watched->parent() : watched;
    if (panel == P_SectorPanel)
        return KnobsSector;
    return panel == P_ColorPanel ? KnobsColour : KnobsNone;
}

bool TF_ColorCorrector::eventFilter(QObject* watched, QEvent* event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    const int group = (press || release) ? TapGroup(watched) : KnobsNone;
    if (group == KnobsNone)
        return QDialog::eventFilter(watched, event);
    auto* target = static_cast<QWidget*>(watched);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    // A tap that a control in the panel passed on is the control's, not the panel's.
    if (!qobject_cast<QLabel*>(target) && target->childAt(at))
        return false;
    // The tap counts on release and only inside the widget, so sliding off before letting go
    // cancels it.
    if (release && mouse->button() == Qt::LeftButton && target->rect().contains(at)) {
        if (group == KnobsSector)
            P_SectorPanelClick();
        else
            P_ColorPanelClick();
    }
    // Presses are consumed as well, although only the release acts.
    return true;
}

bool ShowColorCorrector(TNSWidget* widget, bool copyToOthers)
{
    // The dialog lives for this call only; its destructor gives the knobs back before the caller
    // continues.
    TF_ColorCorrector dialog(widget, copyToOthers);
    return dialog.exec() == QDialog::Accepted;
}

bool ShowColorCorrectorFor(TNSWidget* widget)
{
    // A null widget or one of another type gives null here, and the dialog then changes the
    // current camera only.
    const auto* mode = dynamic_cast<const TNSModeWidget*>(widget);
    return ShowColorCorrector(widget, mode && mode->FAllSystems);
}
