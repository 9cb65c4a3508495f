/*
 * Builds the strips and the shortcut column that frame an operating page, as widgets at fixed
 * pixel places, and dresses them from the active skin. The skin helpers share one rule: a picture
 * or colour that cannot be found leaves its target as it was, so the look set by the constructors
 * stays. Taps run from a hotspot or button through a std::function to the action handed in at
 * construction. Camera, alarm and page state comes in when ShowCamera, BindCamera,
 * UpdateDiagnoseButton and Build are called. Press needs the buttons that Build made. The knob
 * helpers act on one control surface shared by the pages, so they first check which page is shown.
 */
#include "shell/uPageParts.h"

#include "common/uSkins.h"
#include "common/uSystemHelpers.h"
#include "controls/uMenuselect.h"
#include "controls/uNewTranBtn.h"
#include "controls/uPanelEvents.h"
#include "controls/uScrollBar.h"
#include "controls/uSpecialPanels.h"
#include "controls/uVisuals.h"
#include "hardware/uUSBWidgets.h"
#include "model/uFunctionIds.h"
#include "model/uNSSystem.h"
#include "shell/FScreenLock.h"
#include "shell/uFormController.h"
#include "shell/uVAParameters.h"
#include "widgets/uCallIndicator.h"
#include "widgets/uKnobStrip.h"
#include "widgets/uNSCamTypeWidgets.h"
#include "widgets/uNSLedWidgets.h"

#include <QFrame>
#include <QMouseEvent>

#include <algorithm>
#include <array>

// ------------------------------------------------------------------------------ shared helpers

void LoadScrollPictures(const std::string& pageFolder, const std::array<TNewTranBtn*, 4>& upDownLeftRight)
{
    // The order must match the parameter's: up, down, left, right. The loop pairs file and button
    // by index alone.
    static const std::array<const char*, 4> files{"Scroll Up.gif", "Scroll Down.gif", "Scroll Left.gif", "Scroll Right.gif"};
    QImage picture;
    // A direction without a picture keeps the one its button has, and the others still load.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (SkinPicture(picture, pageFolder, files[i]))
            upDownLeftRight[i]->SetPicture(picture);
}

bool SkinCellColors(std::array<QColor, 4>& cells, const std::string& pageFolder)
{
    std::array<TColor, 2> even{};
    std::array<TColor, 2> odd{};
    if (!ReadSkinColorList(even, pageFolder, "Functions", "ColorsEven") || !ReadSkinColorList(odd, pageFolder, "Functions", "ColorsOdd"))
        return false;
    // Written only once both lists are read, so a failure halfway leaves the caller's colours
    // whole. Cells 0 and 1 come from ColorsEven, 2 and 3 from ColorsOdd.
    cells = {ToQColor(even[0]), ToQColor(even[1]), ToQColor(odd[0]), ToQColor(odd[1])};
    return true;
}

// The callbacks run before this returns. On false neither has run, and the event is still the
// caller's to handle.
bool TakePageMessage(QEvent* event, const std::function<void()>& skinChanged, const std::function<void()>& stateChanged)
{
    if (event->type() == PanelEventType(WM_SKINCHANGE)) {
        skinChanged();
        return true;
    }
    if (event->type() == PanelEventType(WM_STATECHANGE)) {
        stateChanged();
        return true;
    }
    return false;
}

void LoadGridPageSkin(const TGridPageSkin& parts, const std::string& pageFolder)
{
    // One image serves both borders in turn. It is read only after a successful load, so the left
    // border's picture never lands on the top border.
    QImage picture;
    if (SkinPicture(picture, pageFolder, "Left Border.gif"))
        parts.LeftBorder->SetBackGround(picture);
    if (SkinPicture(picture, pageFolder, "Top Border.gif"))
        parts.TopBorder->SetBackGround(picture);
    SetSkinPixmap(parts.Bottom->BottomBorder, pageFolder, "Bottom Border.gif");
    LoadScrollPictures(pageFolder, parts.ScrollUpDownLeftRight);
    QColor color;
    if (SkinColor(color, pageFolder, "Form", "Background")) {
        SetPaletteColor(parts.Page, QPalette::Window, color);
        // The right border takes the form colour, while the P_MainMenu panel inside it keeps
        // PageStripColor.
        parts.Menu->P_RightBorder->SetColor(color);
        for (TFlatPanel* panel : parts.Panels)
            panel->SetColor(color);
    }
    if (SkinColor(color, pageFolder, "BottomBorder", "Font"))
        parts.Bottom->SetTextColor(color);
}

TNewTranBtn* ScrollButton(QWidget* parent, const char* name, const QRect& place, std::function<void()> step)
{
    auto* button = Placed<TNewTranBtn>(parent, name, place);
    button->SetRepeating(true);
    // The button passes itself to OnClick; the wrapper drops that argument so that a step needs
    // none. The step is called unchecked and must not be empty.
    button->OnClick = [step = std::move(step)](TNewTranBtn*) { step(); };
    return button;
}

// ------------------------------------------------------------------------------------- hotspot

THotspot::THotspot(QWidget* parent) : QLabel(parent) {}

void THotspot::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && OnMouseDown) {
        // The handler runs from a copy: it may assign a new OnMouseDown, which would otherwise
        // destroy the closure while it is still running.
        auto handler = OnMouseDown;
        handler(this);
    }
}

void THotspot::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a release inside the area counts, so sliding off before letting go cancels the tap. On
    // a hotspot 72 wide, x 71 is still inside and x 72 is not.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) {
        auto handler = OnClick;
        handler(this);
    }
}

// ------------------------------------------------------------------------------------- helpers

void SetUpPage(QWidget* page, const char* name, const char* title)
{
    page->setObjectName(name);
    page->setWindowTitle(title);
    page->setWindowFlag(Qt::FramelessWindowHint);
    // The strips are laid out for exactly this size: the menu strip spans 548 + 94 = 642 across,
    // and the bottom strip 428 + 52 = 480 down.
    page->setFixedSize(642, 480);
    // A widget inside another one paints its palette's Window colour only with this on, so the
    // form colour does not depend on the page being a window of its own.
    page->setAutoFillBackground(true);
    SetPaletteColor(page, QPalette::Window, PageFormColor);
    page->setFont(PanelFont(11, true));
}

void SetFontColor(QWidget* widget, const QColor& color)
{
    // Both roles are set because widgets differ in the one they draw with: a QLabel uses
    // WindowText, while item and entry widgets use Text.
    SetPaletteColor(widget, QPalette::WindowText, color);
    SetPaletteColor(widget, QPalette::Text, color);
}

bool SkinColor(QColor& color, const std::string& pageFolder, const std::string& section, const std::string& key)
{
    TColor value = 0;
    if (!ReadSkinColor(value, pageFolder, section, key))
        return false;
    // Reached only when the skin has the key. Otherwise color keeps the caller's value, which can
    // serve as the default.
    color = ToQColor(value);
    return true;
}

bool SkinPicture(QImage& picture, const std::string& pageFolder, const std::string& fileName)
{
    // Loaded into a local first, so a failed load does not wipe the picture the caller already
    // holds.
    QImage loaded = LoadSkinPicture(pageFolder, fileName);
    if (loaded.isNull())
        return false;
    picture = std::move(loaded);
    return true;
}

void SetSkinPixmap(QLabel* label, const std::string& pageFolder, const std::string& fileName)
{
    QImage picture;
    if (SkinPicture(picture, pageFolder, fileName))
        label->setPixmap(QPixmap::fromImage(picture));
}

namespace {

// The knobs of the program, unless another page than this one is shown.
TUSBWidgets* KnobsFor(const QWidget* page)
{
    const QWidget* shown = FormController().Current();
    // With no page shown at all the knobs are still handed out, so a page can bind them before it
    // is first shown. The result is also null without a control surface, hence the check in both
    // callers.
    return shown && shown != page ? nullptr : USBWidgets();
}

} // namespace

void BindKnobsToSystem(const QWidget* page, int selectionIndex)
{
    if (TUSBWidgets* knobs = KnobsFor(page))
        knobs->SetSystem(selectionIndex);
}

void BindKnobsToRow(const QWidget* page, TGroup* row)
{
    TUSBWidgets* knobs = KnobsFor(page);
    if (!knobs)
        return;
    // A null row ends the test at once and counts as a row without turning widgets. Both cases
    // pass a null focus group, which takes the knobs off the row they drove before.
    const bool turns = row && std::any_of(row->Widgets().begin(), row->Widgets().end(), [](const TNSWidget* w) { return KnobTurns(*w); });
    knobs->SetFocusGroup(turns ? row : nullptr);
}

bool SelectionHasDiagnoseAlarm()
{
    TAllSystems* systems = AllSystems();
    if (!systems)
        return false;
    // The first selected system in a state other than 2 settles the answer. An empty selection
    // gives false, as does having no systems object.
    for (std::size_t i = 0; i < systems->Selection().Count(); ++i)
        if (systems->Selection().At(i)->DiagnoseState() != 2)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------- menu strip

TMenuStrip::TMenuStrip(QWidget* page, const QColor& borderColor)
    : P_RightBorder(Placed<TFlatPanel>(page, "P_RightBorder", {548, 0, 94, 428})),
      P_MainMenu(Placed<TFlatPanel>(P_RightBorder, "P_MainMenu", {17, 0, 77, 428})),
      MainMenu(Placed<QLabel>(P_MainMenu, "MainMenu", {2, 0, 75, 428})),
      ScreenLock(Placed<THotspot>(P_MainMenu, "ScreenLock", {4, 303, 72, 36})),
      CallIndicator1(Placed<TCallIndicator>(P_MainMenu, "CallIndicator1", {4, 344, 72, 36})),
      DiagnoseButton1(Placed<TDiagnoseButton>(P_MainMenu, "DiagnoseButton1", {4, 385, 72, 36}))
{
    // The members are initialised in the order the class declares them, and each panel is the
    // parent of those after it. P_RightBorder and P_MainMenu must therefore stay declared first.
    // Places are relative to the parent: P_MainMenu's 17 lies at 548 + 17 = 565 on the page.
    P_RightBorder->SetColor(borderColor);
    P_MainMenu->SetColor(PageStripColor);
    MainMenu->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The picture covers nearly the whole panel. Above the hot spots it would hide them and keep
    // their taps from reaching them.
    MainMenu->lower();
    ScreenLock->setPixmap(QPixmap::fromImage(LoadResourceGif("SCREENLOCK")));
}

TMenuStrip::TMenuStrip(QWidget* page, const QColor& borderColor, const TActions& actions) : TMenuStrip(page, borderColor)
{
    // Every action must hold a callable. It is wrapped in a lambda, so the hotspot's own check for
    // an empty handler no longer sees an empty one, and the tap would throw
    // std::bad_function_call.
    AddButton("But_VideoAdjust", {2, -1, 73, 37}, actions.VideoAdjust);
    AddButton("But_SettingsOverview", {2, 104, 73, 37}, actions.Overview);
    // The lock reacts to the press, unlike the menu's other hot spots, which wait for the release.
    ScreenLock->OnMouseDown = [page](THotspot*) { RunScreenLock(page); };
    DiagnoseButton1->OnClick = [diagnose = actions.Diagnose](TNewTranBtn*) { diagnose(); };
}

THotspot* TMenuStrip::AddButton(const char* name, const QRect& place, std::function<void()> onClick)
{
    // The place is relative to P_MainMenu, not to the page.
    auto* button = Placed<THotspot>(P_MainMenu, name, place);
    button->OnClick = [onClick = std::move(onClick)](THotspot*) { onClick(); };
    return button;
}

// Reads the alarm state at the moment of the call, so it has to be called again when the selection
// or a diagnose state changes.
void TMenuStrip::UpdateDiagnoseButton() { DiagnoseButton1->SetDiagError(SelectionHasDiagnoseAlarm()); }

// -------------------------------------------------------------------------------- bottom strip

TBottomStrip::TBottomStrip(QWidget* page, std::function<void()> onCameras)
    : P_Bottom(Placed<TFlatPanel>(page, "P_Bottom", {0, 428, 642, 52})),
      Bevel1(Placed<QFrame>(P_Bottom, "Bevel1", {0, 0, 642, 5})),
      BottomBorder(Placed<QLabel>(P_Bottom, "BottomBorder", {0, 5, 642, 47}))
{
    P_Bottom->SetColor(PageStripColor);
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Raised);

    // The labels are made after BottomBorder, which puts them above its picture. AddLabel leaves
    // them hidden.
    QLabel* groupName = AddLabel("L_GroupName", {0, 0, 100, 47}, 16, true);
    groupName->setWordWrap(true);
    // The position in this table is the knob's index in TKnobStrip, so the rows must keep the
    // order left, centre, right, master.
    const std::array<std::pair<const char*, const char*>, TKnobStrip::KnobCount> names{{
        {"L_LeftVal", "L_LeftText"},
        {"L_CenterVal", "L_CenterText"},
        {"L_RightVal", "L_RightText"},
        {"L_MasterVal", "L_MasterText"},
    }};
    std::array<TKnobStrip::TKnobLabels, TKnobStrip::KnobCount> knobs{};
    for (std::size_t k = 0; k < names.size(); ++k) {
        // The group name takes the first 100 pixels and each knob 110: the columns start at 100,
        // 210, 320 and 430 and end at 540, where the camera's hotspot begins.
        const int left = 100 + 110 * int(k);
        knobs[k] = {AddLabel(names[k].first, {left, 0, 110, 40}, 19, false), AddLabel(names[k].second, {left, 30, 110, 20}, 11, false)};
    }
    // Made only now because it works on the finished labels.
    FKnobStrip = std::make_unique<TKnobStrip>(groupName, knobs);

    // The camera number and type pass their taps to the hotspot beneath them.
    CamSelect_Hotspot = Placed<THotspot>(P_Bottom, "CamSelect_Hotspot", {539, 3, 103, 49});
    CamSelect_Hotspot->OnClick = [onCameras = std::move(onCameras)](THotspot*) { onCameras(); };
    NSCamTypeWidgets1 = Placed<TNSCamTypeWidgets>(P_Bottom, "NSCamTypeWidgets1", {555, 4, 83, 17});
    NSCamTypeWidgets1->SetTransparent(true);
    NSCamTypeWidgets1->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    NSCamTypeWidgets1->SetFontColor(Qt::white);
    NSCamTypeWidgets1->setAttribute(Qt::WA_TransparentForMouseEvents);
    L_CamNr = Placed<QLabel>(P_Bottom, "L_CamNr", {560, 19, 50, 29});
    L_CamNr->setFont(PanelFont(24, true));
    L_CamNr->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetFontColor(L_CamNr, Qt::white);
    L_CamNr->setAttribute(Qt::WA_TransparentForMouseEvents);
    NSLedWidgets1 = Placed<TNSLedWidgets>(P_Bottom, "NSLedWidgets1", {610, 22, 24, 24});
}

// Defined here, where TKnobStrip is a complete type. The header only declares that class, and the
// unique_ptr could not delete it there.
TBottomStrip::~TBottomStrip() = default;

QLabel* TBottomStrip::AddLabel(const char* name, const QRect& place, int pixelSize, bool bold)
{
    auto* label = Placed<QLabel>(P_Bottom, name, place);
    label->setFont(PanelFont(pixelSize, bold));
    label->setAlignment(Qt::AlignCenter);
    SetFontColor(label, Qt::white);
    label->hide();
    return label;
}

void TBottomStrip::ShowCamera(const TNSSystem* current)
{
    // Comes before the test for a camera, so the knob display also goes when no camera is
    // selected.
    FKnobStrip->Hide();
    if (!current) {
        NSCamTypeWidgets1->SetValueText("select");
        L_CamNr->setText("cam");
        return;
    }
    for (std::size_t i = 0; i < current->DeviceCount(); ++i) {
        const TNSDevice* device = current->DeviceAt(i);
        if (device->DeviceType() == DeviceCamera && !device->IsControlConnected())
            NSCamTypeWidgets1->SetValueText("--");
        else
            NSCamTypeWidgets1->UpdateValue(NSCamTypeWidgets1->RawValue());
    }
    L_CamNr->setText(QString::number(current->Number()));
}

void TBottomStrip::BindCamera(TNSSystem* current)
{
    // Both lists start empty and stay so without a camera. They are handed on in either case,
    // which is what releases the previous camera's functions.
    TArrayOfFunctions tally;
    TArrayOfFunctions cameraType;
    if (current) {
        current->GetTallyFunctions(tally);
        current->GetFunctions(CameraTypeId, cameraType);
    }
    NSLedWidgets1->SetFunctions(tally);
    NSCamTypeWidgets1->SetFunctions(cameraType);
}

void TBottomStrip::SetTextColor(const QColor& color)
{
    for (QLabel* label : FKnobStrip->Labels())
        SetFontColor(label, color);
    SetFontColor(L_CamNr, color);
    // The type widget takes its colour through its own setter, as in the constructor, not through
    // the palette like the labels.
    NSCamTypeWidgets1->SetFontColor(color);
}

// ----------------------------------------------------------------------------- shortcut column

TShortcutColumn::TShortcutColumn(QWidget* page, const QRect& place, std::function<void(TMenuSelectButton*)> onClick)
    : ButtonPanel1(Placed<TButtonPanel>(page, "ButtonPanel1", place)), FPlace(place)
{
    ButtonPanel1->SetColor(PageFormColor);
    ButtonPanel1->setFont(PanelFont(12, true));
    SetFontColor(ButtonPanel1, Qt::white);
    ButtonPanel1->SetIndent(28);
    ButtonPanel1->SetButtonColorUp(QColor(120, 120, 120));
    ButtonPanel1->SetButtonColorDown(QColor(92, 92, 92));
    ButtonPanel1->SetBGColor(Qt::black);
    ButtonPanel1->SetDemo(true);
    ButtonPanel1->OnButtonClicked = std::move(onClick);

    const auto makeScrollButton = [this](const char* name, int top) {
        auto* button = Placed<TNewTranBtn>(ButtonPanel1, name, {-2, top, 50, 50});
        button->SetRepeating(true);
        button->SetExtendedReach(true);
        return button;
    };
    But_ScrollUp = makeScrollButton("But_ScrollUp", -1);
    // The bar fills the space between the scroll buttons. In a column 428 high it starts at 49,
    // where the upper button ends, and is 328 high, so it ends at 377, the top of the lower one.
    VScrollBar = Placed<TVekScrollBar>(ButtonPanel1, "VScrollBar", {0, 49, 28, place.height() - 100});
    VScrollBar->SetRLeft(8);
    // The bar is the only source of the scroll position: the two buttons step the bar, and the
    // panel scrolls from this handler. The handlers hold this, so the column must not be copied or
    // moved while its widgets live.
    VScrollBar->OnCurChange = [this](TVekScrollBar* sender) { ButtonPanel1->ScrollChanged(sender); };
    But_ScrollDown = makeScrollButton("But_ScrollDown", place.height() - 51);
    But_ScrollUp->OnClick = [this](TNewTranBtn*) { VScrollBar->StepUp(); };
    But_ScrollDown->OnClick = [this](TNewTranBtn*) { VScrollBar->StepDown(); };
}

void TShortcutColumn::Build(const std::vector<TPage*>& pages)
{
    ButtonPanel1->ClearButtons();
    // Starts at minus the number of whole rows that fit, and each button adds one. A panel 428
    // high fits 428 / 38 = 11 rows: 14 shown pages end at 3, the bar's maximum, while 5 end at -6,
    // which is raised to 0.
    int overflow = -(ButtonPanel1->height() / ButtonHeight);
    for (TPage* page : pages) {
        if (page->isHidden())
            continue;
        // The key is the page's index, not the button's position, so Press finds the right button
        // even when hidden pages were left out.
        ButtonPanel1->AddButton(QString::fromStdString(page->PageName()), page->PageIndex(), page->PageColor());
        ++overflow;
    }
    VScrollBar->SetMax(std::max(overflow, 0));
    VScrollBar->SetCur(0);
}

void TShortcutColumn::Clear()
{
    ButtonPanel1->ClearButtons();
    VScrollBar->SetMax(0);
}

void TShortcutColumn::Press(const TPage& page)
{
    TMenuSelectButton* button = ButtonPanel1->ButtonByKey(page.PageIndex());
    // A page that was hidden during Build has no button; the column then stays as it is.
    if (!button)
        return;
    // The bar counts in rows, as its maximum in Build does: a button at y 114 is 114 / 38 = row 3.
    VScrollBar->SetCur(button->y() / ButtonHeight);
    button->SetState(TMenuSelectButton::StatePressed);
    button->SetDown(true);
}

void TShortcutColumn::LoadSkin(const std::string& pageFolder, const std::string& borderFile)
{
    QImage picture;
    if (SkinPicture(picture, pageFolder, borderFile)) {
        // The border may be narrower than the column; the column keeps its place on the form.
        ButtonPanel1->SetBorder(picture);
        // Must follow SetBorder. Build works out the rows from the panel's height, and the bar and
        // lower button were placed for the height in FPlace.
        ButtonPanel1->setGeometry(FPlace);
    }
    if (SkinPicture(picture, pageFolder, "Scroll Up.gif"))
        But_ScrollUp->SetPicture(picture);
    if (SkinPicture(picture, pageFolder, "Scroll Down.gif"))
        But_ScrollDown->SetPicture(picture);
}
