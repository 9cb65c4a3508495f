#include "shell/FMain.h"

#include "common/uPaths.h"
#include "common/uRegistry.h"
#include "common/uSkins.h"
#include "common/uSystemHelpers.h"
#include "controls/FNotification.h"
#include "controls/uMenuselect.h"
#include "controls/uNewTranBtn.h"
#include "controls/uPanelEvents.h"
#include "controls/uScrollBar.h"
#include "controls/uSpecialPanels.h"
#include "controls/uVisuals.h"
#include "device/uNSLocalFunctions.h"
#include "hardware/uUSBWidgets.h"
#include "log/uErrorLog.h"
#include "model/uNSSystem.h"
#include "platform/Platform.h"
#include "shell/FScreenLock.h"
#include "shell/uVAParameters.h"
#include "widgets/uCallIndicator.h"
#include "widgets/uKnobStrip.h"
#include "widgets/uNSCamTypeWidgets.h"
#include "widgets/uNSLedWidgets.h"
#include "widgets/uWaitingNotice.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QMouseEvent>

#include <algorithm>
#include <array>
#include <typeinfo>

namespace {

// The control surface's knobs follow the page, when the program has a control surface.
void BindKnobsToSystem(int selectionIndex)
{
    if (TUSBWidgets* knobs = USBWidgets())
        knobs->SetSystem(selectionIndex);
}

void BindKnobsToGroup(TGroup* group)
{
    if (TUSBWidgets* knobs = USBWidgets())
        knobs->SetFocusGroup(group);
}

constexpr QColor FormColor(195, 208, 212);
constexpr QColor StripColor(48, 48, 48);
constexpr int ShortcutHeight = 38;

void SetFontColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// The skin's colour, when the skin has it.
bool SkinColor(QColor& color, const std::string& section, const std::string& key)
{
    TColor value = 0;
    if (!ReadSkinColor(value, "Video Adjust", section, key))
        return false;
    color = ToQColor(value);
    return true;
}

// The active skin's picture, else the built-in one; false when neither exists.
bool SkinPicture(QImage& picture, const std::string& pageFolder, const std::string& fileName)
{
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

// A failed step of a rebuild is logged; the rebuild goes on with the next one.
void RunLogged(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        HandleException();
    }
}

} // namespace

// ------------------------------------------------------------------------------------- hotspot

THotspot::THotspot(QWidget* parent) : QLabel(parent) {}

void THotspot::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && OnMouseDown) {
        auto handler = OnMouseDown;
        handler(this);
    }
}

void THotspot::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) {
        auto handler = OnClick;
        handler(this);
    }
}

// ----------------------------------------------------------------------------------- free parts

TVideoAdjustHooks& VideoAdjustHooks()
{
    static TVideoAdjustHooks hooks;
    return hooks;
}

std::string VideoAdjustSelectionPath()
{
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return Paths().ProgramFolder + '/' + (program.isEmpty() ? QStringLiteral("tavrin") : program).toStdString() + ".vaf";
}

// ------------------------------------------------------------------------------------- the page

TF_VideoAdjust::TF_VideoAdjust()
{
    setObjectName("F_VideoAdjust");
    setWindowTitle("Tavrin");
    setWindowFlag(Qt::FramelessWindowHint);
    setFixedSize(642, 480);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, FormColor);
    setPalette(palette);
    setFont(PanelFont(11, true));

    CreateLeftColumn();
    Vek3Parameters1 = Placed<TVek3Parameters>(this, "Vek3Parameters1", {110, 0, 438, 428});
    Vek3Parameters1->Color1 = QColor(213, 217, 219);
    Vek3Parameters1->Color2 = QColor(193, 198, 200);
    Vek3Parameters1->OnFocusChanged = [this](TGroup* group) { Vek3Parameters1FocusChanged(group); };
    Vek3Parameters1->OnRescale = [this](TVek3Parameters*) { Vek3Parameters1Rescale(); };
    CreateMainMenu();
    CreateBottomStrip();
    CreateWaitingNotice();
    FormCreate();
    // A stick that is plugged in (and mounted) may carry a service program.
    FServiceHandOver.OnRefused = [](const std::string& refusal) { ShowNotification(NotifyError, QString::fromStdString(refusal)); };
    FServiceHandOver.OnEnded = [] { QCoreApplication::quit(); };
    platform::DeviceWatcher().Subscribe(this, [this] { CheckServiceStick(); });
    FDeviceWatch = TRegistration([this] { platform::DeviceWatcher().Unsubscribe(this); });
}

TF_VideoAdjust::~TF_VideoAdjust()
{
    // FormDestroy: nothing may call back into the page from now on. The events of the systems,
    // the selection and the device watcher go with their bindings.
    Vek3Parameters1->OnFocusChanged = nullptr;
    Vek3Parameters1->OnRescale = nullptr;
    Vek3Parameters1->hide();
}

void TF_VideoAdjust::CreateLeftColumn()
{
    ButtonPanel1 = Placed<TButtonPanel>(this, "ButtonPanel1", {0, 0, 110, 428});
    ButtonPanel1->SetColor(FormColor);
    ButtonPanel1->setFont(PanelFont(12, true));
    SetFontColor(ButtonPanel1, Qt::white);
    ButtonPanel1->SetIndent(28);
    ButtonPanel1->SetButtonColorUp(QColor(120, 120, 120));
    ButtonPanel1->SetButtonColorDown(QColor(92, 92, 92));
    ButtonPanel1->SetBGColor(Qt::black);
    ButtonPanel1->SetDemo(true);
    ButtonPanel1->OnButtonClicked = [this](TMenuSelectButton* button) { ButtonPanel1ButtonClicked(button); };

    auto makeScrollButton = [this](const char* name, int top, void (TF_VideoAdjust::*handler)()) {
        auto* button = Placed<TNewTranBtn>(ButtonPanel1, name, {-2, top, 50, 50});
        button->SetRepeating(true);
        button->SetExtendedReach(true);
        button->OnClick = [this, handler](TNewTranBtn*) { (this->*handler)(); };
        return button;
    };
    But_ScrollUp = makeScrollButton("But_ScrollUp", -1, &TF_VideoAdjust::But_ScrollUpClick);
    VScrollBar = Placed<TVekScrollBar>(ButtonPanel1, "VScrollBar", {0, 49, 28, 328});
    VScrollBar->SetRLeft(8);
    VScrollBar->OnCurChange = [this](TVekScrollBar* sender) { ButtonPanel1->ScrollChanged(sender); };
    But_ScrollDown = makeScrollButton("But_ScrollDown", 377, &TF_VideoAdjust::But_ScrollDownClick);
}

void TF_VideoAdjust::CreateMainMenu()
{
    P_RightBorder = Placed<TFlatPanel>(this, "P_RightBorder", {548, 0, 94, 428});
    P_RightBorder->SetColor(FormColor);
    P_MainMenu = Placed<TFlatPanel>(P_RightBorder, "P_MainMenu", {17, 0, 77, 428});
    P_MainMenu->SetColor(StripColor);
    MainMenu = Placed<QLabel>(P_MainMenu, "MainMenu", {2, 0, 75, 428});
    MainMenu->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Placed<THotspot>(P_MainMenu, "But_VideoAdjust", {2, -1, 73, 37})->OnClick = [this](THotspot*) { But_VideoAdjustClick(); };
    Img_SystemInactive = Placed<THotspot>(P_MainMenu, "Img_SystemInactive", {7, 36, 65, 32});
    But_SystemActive = Placed<THotspot>(P_MainMenu, "But_SystemActive", {7, 36, 65, 32});
    Img_FSelectInactive = Placed<THotspot>(P_MainMenu, "Img_FSelectInactive", {7, 67, 65, 33});
    But_FSelectActive = Placed<THotspot>(P_MainMenu, "But_FSelectActive", {7, 67, 65, 33});
    for (THotspot* system : {Img_SystemInactive, But_SystemActive})
        system->OnClick = [this](THotspot*) { But_SystemClick(); };
    for (THotspot* select : {Img_FSelectInactive, But_FSelectActive})
        select->OnClick = [this](THotspot*) { But_FunctionSelectClick(); };
    But_SystemActive->hide();
    But_FSelectActive->hide();
    Placed<THotspot>(P_MainMenu, "But_SettingsOverview", {2, 104, 73, 37})->OnClick = [this](THotspot*) {
        But_SystemOverviewClick();
    };
    Placed<THotspot>(P_MainMenu, "But_FileManagement", {2, 140, 74, 37})->OnClick = [this](THotspot*) {
        But_FileManagementClick();
    };
    ScreenLock = Placed<THotspot>(P_MainMenu, "ScreenLock", {4, 303, 72, 36});
    ScreenLock->OnMouseDown = [this](THotspot*) { ScreenLockClick(); };
    CallIndicator1 = Placed<TCallIndicator>(P_MainMenu, "CallIndicator1", {4, 344, 72, 36});
    DiagnoseButton1 = Placed<TDiagnoseButton>(P_MainMenu, "DiagnoseButton1", {4, 385, 72, 36});
    DiagnoseButton1->OnClick = [this](TNewTranBtn*) { DiagnoseButton1Click(); };
}

QLabel* TF_VideoAdjust::AddBottomLabel(const char* name, const QRect& place, int pixelSize, bool bold)
{
    auto* label = Placed<QLabel>(P_Bottom, name, place);
    label->setFont(PanelFont(pixelSize, bold));
    label->setAlignment(Qt::AlignCenter);
    SetFontColor(label, Qt::white);
    label->hide();
    return label;
}

void TF_VideoAdjust::CreateBottomStrip()
{
    P_Bottom = Placed<TFlatPanel>(this, "P_Bottom", {0, 428, 642, 52});
    P_Bottom->SetColor(StripColor);
    Bevel1 = Placed<QFrame>(P_Bottom, "Bevel1", {0, 0, 642, 5});
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    BottomBorder = Placed<QLabel>(P_Bottom, "BottomBorder", {0, 5, 642, 47});

    L_GroupName = AddBottomLabel("L_GroupName", {0, 0, 100, 47}, 16, true);
    L_GroupName->setWordWrap(true);
    const std::array<std::pair<const char*, const char*>, 4> pairs{{
        {"L_LeftVal", "L_LeftText"},
        {"L_CenterVal", "L_CenterText"},
        {"L_RightVal", "L_RightText"},
        {"L_MasterVal", "L_MasterText"},
    }};
    std::array<QLabel**, 8> targets{&L_LeftVal, &L_LeftText, &L_CenterVal, &L_CenterText,
                                    &L_RightVal, &L_RightText, &L_MasterVal, &L_MasterText};
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        const int left = 100 + 110 * int(k);
        *targets[2 * k] = AddBottomLabel(pairs[k].first, {left, 0, 110, 40}, 19, false);
        *targets[2 * k + 1] = AddBottomLabel(pairs[k].second, {left, 30, 110, 20}, 11, false);
    }
    FKnobStrip = std::make_unique<TKnobStrip>(
        L_GroupName, std::array<TKnobStrip::TKnobLabels, TKnobStrip::KnobCount>{
                         {{L_LeftVal, L_LeftText}, {L_CenterVal, L_CenterText}, {L_RightVal, L_RightText}, {L_MasterVal, L_MasterText}}});

    // The camera number and type pass their taps to the hotspot beneath them.
    CamSelect_Hotspot = Placed<THotspot>(P_Bottom, "CamSelect_Hotspot", {539, 3, 103, 49});
    CamSelect_Hotspot->OnClick = [this](THotspot*) { L_CamNrClick(); };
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

void TF_VideoAdjust::CreateWaitingNotice()
{
    L_Waiting = Placed<QLabel>(this, "L_Waiting", Vek3Parameters1->geometry());
    L_Waiting->setFont(PanelFont(16, true));
    L_Waiting->setAlignment(Qt::AlignCenter);
    L_Waiting->setWordWrap(true);
    L_Waiting->setAttribute(Qt::WA_TransparentForMouseEvents);
    L_Waiting->hide();
    FWaitingNotice = std::make_unique<TWaitingNotice>([this] { UpdateWaitingNotice(); });
}

void TF_VideoAdjust::FormCreate()
{
    LoadVideoAdjustSelection();
    FMode = 0;
    ResetBottomDisplay();
    FBusy = false;
    FLastPage.clear();
    FFocusedFunction = 0;
    ScreenLock->setPixmap(QPixmap::fromImage(LoadResourceGif("SCREENLOCK")));
    LoadSkin();
}

void TF_VideoAdjust::LoadVideoAdjustSelection()
{
    if (VideoAdjustHooks().LoadSelectionFile(VideoAdjustSelectionPath(), VideoAdjustSelection()))
        return;
    FillFromMaster(VideoAdjustSelection(), DefaultCameraGroups);
}

void TF_VideoAdjust::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TF_VideoAdjust::FormShow()
{
    InstallChangeEvents();
    SetMode(FMode);
}

void TF_VideoAdjust::InstallChangeEvents()
{
    TAllSystems* systems = AllSystems();
    if (!systems)
        return;
    FSystemEvents.clear();
    for (int n = TAllSystems::FirstNumber; n <= TAllSystems::LastNumber; ++n)
        FSystemEvents.emplace_back(systems->SystemByNumber(n)->OnChange, [this](TNSSystem* sender) { RefreshPage(sender); });
    // Adding or removing a system may change which one is current; a system's own changes
    // arrive through its change event above.
    FSelectionRegistration.Release();
    systems->Selection().Register(this, [this](int, int code) {
        if (code != SelectionChanged)
            RefreshPage(nullptr);
    });
    FSelectionRegistration = TRegistration([this] {
        if (TAllSystems* systems = AllSystems())
            systems->Selection().Unregister(this);
    });
}

void TF_VideoAdjust::SetMode(int mode)
{
    if (mode == 0) {
        if (FMode != 0) {
            But_SystemActive->hide();
            But_FSelectActive->hide();
            ButtonPanel1->ClearButtons();
        }
        FMode = 0;
        CopyTable(VideoAdjustSelection(), ActiveTable());
        RefreshPage(nullptr);
        return;
    }
    FillFromMaster(ActiveTable(), SystemGroups);
    if (FMode != 1) {
        But_SystemActive->show();
        But_FSelectActive->hide();
        ButtonPanel1->ClearButtons();
    }
    FMode = 1;
    if (TVek* root = RootObject()) {
        FRootEvent.reset();
        FRootEvent.emplace(root->OnChange, [this](TNSSystem* sender) { RefreshPage(sender); });
        root->Start();
    } else {
        RefreshPage(nullptr);
    }
}

void TF_VideoAdjust::RefreshPage(TNSSystem* system)
{
    TAllSystems* systems = AllSystems();
    TNSSystem* current = systems ? systems->CurrentSystem() : nullptr;
    if (system && system != current && system != RootObject())
        return;
    if (FBusy)
        return;
    FBusy = true;
    Vek3Parameters1->hide();
    // A failed rebuild is logged and still leaves a usable page behind, shortcuts included.
    RunLogged([this] { BuildParameters(); });
    RunLogged([this] { BuildShortcuts(); });
    Vek3Parameters1->LayoutPages();
    Vek3Parameters1->show();
    ResetBottomDisplay();
    RestoreView();
    UpdateWaitingNotice();
    FBusy = false;
}

void TF_VideoAdjust::BuildParameters()
{
    BindKnobsToSystem(-1);
    FKnobStrip->Hide();
    Vek3Parameters1->Clear();
    NSLedWidgets1->SetFunctions({});
    NSCamTypeWidgets1->SetFunctions({});
    FWaitingNotice->Watch(nullptr);
    AddPanelFunctions();
    UpdateDiagnoseButton();
    TAllSystems* systems = AllSystems();
    TNSSystem* current = systems ? systems->CurrentSystem() : nullptr;
    if (!current)
        return;
    BindKnobsToSystem(systems->FCurrent);
    BindStripWidgets(*current);
    for (std::uint16_t id : FunctionIds())
        Vek3Parameters1->AddFunction(id);
}

void TF_VideoAdjust::AddPanelFunctions()
{
    TVek* root = RootObject();
    if (!root)
        return;
    for (std::uint16_t id : FunctionIds()) {
        if (root->HasFunction(id))
            Vek3Parameters1->AddFunction(id);
    }
}

void TF_VideoAdjust::BindStripWidgets(TNSSystem& current)
{
    TArrayOfFunctions tally;
    current.GetFunctions(TallyStateId, tally);
    NSLedWidgets1->SetFunctions(tally);
    TArrayOfFunctions cameraType;
    current.GetFunctions(CameraTypeId, cameraType);
    NSCamTypeWidgets1->SetFunctions(cameraType);
    FWaitingNotice->Watch(&current);
}

void TF_VideoAdjust::BuildShortcuts()
{
    ButtonPanel1->ClearButtons();
    int overflow = -(ButtonPanel1->height() / ShortcutHeight);
    for (TPage* page : Vek3Parameters1->Pages()) {
        if (page->isHidden())
            continue;
        ButtonPanel1->AddButton(QString::fromStdString(page->PageName()), page->PageIndex(), page->PageColor());
        ++overflow;
    }
    VScrollBar->SetMax(std::max(overflow, 0));
    VScrollBar->SetCur(0);
}

void TF_VideoAdjust::ButtonPanel1ButtonClicked(TMenuSelectButton* button)
{
    TPage* page = Vek3Parameters1->FindPage(button->ItemText().toStdString());
    if (!page)
        return;
    FLastPage = page->PageName();
    Vek3Parameters1->ScrollToPage(page->PageIndex() + 1);
}

void TF_VideoAdjust::RestoreView()
{
    if (TPage* page = FLastPage.empty() ? nullptr : Vek3Parameters1->FindPage(FLastPage)) {
        Vek3Parameters1->ScrollToPage(page->PageIndex() + 1);
        if (TMenuSelectButton* button = ButtonPanel1->ButtonByKey(page->PageIndex())) {
            VScrollBar->SetCur(button->y() / ShortcutHeight);
            button->SetState(TMenuSelectButton::StatePressed);
            button->SetDown(true);
        }
    }
    FocusGroupWithFunction(FFocusedFunction);
}

void TF_VideoAdjust::FocusGroupWithFunction(std::uint16_t id)
{
    for (TPage* page : Vek3Parameters1->Pages()) {
        for (TGroupPanel* panel : {page->RightPanel(), page->LeftPanel()}) {
            for (TGroup* group : panel->Groups()) {
                if (group->Widgets().empty() || group->Widgets().front()->FFunctionId != id)
                    continue;
                Vek3Parameters1->SetFocusedGroup(group);
                Vek3Parameters1FocusChanged(group);
                group->SetFocused(true);
            }
        }
    }
}

void TF_VideoAdjust::Vek3Parameters1FocusChanged(TGroup* sender)
{
    BindKnobsToGroup(nullptr);
    if (!sender)
        return;
    ResetBottomDisplay();
    if (!sender->Widgets().empty())
        FFocusedFunction = sender->Widgets().front()->FFunctionId;
    FKnobStrip->Follow(sender);
    const auto& widgets = sender->Widgets();
    if (std::any_of(widgets.begin(), widgets.end(), [](const TNSWidget* w) { return KnobTurns(*w); }))
        BindKnobsToGroup(sender);
}

void TF_VideoAdjust::ResetBottomDisplay()
{
    FKnobStrip->Hide();
    TAllSystems* systems = AllSystems();
    TNSSystem* current = systems ? systems->CurrentSystem() : nullptr;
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

void TF_VideoAdjust::UpdateWaitingNotice()
{
    const QString text = FMode == 0 ? FWaitingNotice->Text(AllSystems()) : QString();
    L_Waiting->setText(text);
    L_Waiting->setVisible(!text.isEmpty());
    L_Waiting->raise();
}

void TF_VideoAdjust::UpdateDiagnoseButton()
{
    DiagnoseButton1->SetDiagError(false);
    TAllSystems* systems = AllSystems();
    if (!systems)
        return;
    for (std::size_t i = 0; i < systems->Selection().Count(); ++i) {
        if (systems->Selection().At(i)->DiagnoseState() != 2) {
            DiagnoseButton1->SetDiagError(true);
            return;
        }
    }
}

void TF_VideoAdjust::L_CamNrClick()
{
    if (!VideoAdjustHooks().OpenCameraSelection())
        return;
    Vek3Parameters1->Clear();
    ButtonPanel1->ClearButtons();
    ApplyCameraSelection();
    RefreshPage(nullptr);
}

void TF_VideoAdjust::ApplyCameraSelection()
{
    TAllSystems* systems = AllSystems();
    if (!systems)
        return;
    for (int n = TAllSystems::FirstNumber; n <= TAllSystems::LastNumber; ++n) {
        TNSSystem& system = *systems->SystemByNumber(n);
        if (systems->Selection().IndexOf(&system) >= 0)
            system.Activate();
        else
            system.Deactivate();
    }
    InstallChangeEvents();
}

void TF_VideoAdjust::But_FunctionSelectClick()
{
    if (FMode == 1)
        But_SystemActive->hide();
    CopyTable(VideoAdjustSelection(), ActiveTable());
    But_FSelectActive->show();
    if (VideoAdjustHooks().OpenFunctionSelection()) {
        VideoAdjustHooks().SaveSelectionFile(VideoAdjustSelectionPath(), ActiveTable());
        CopyTable(ActiveTable(), VideoAdjustSelection());
        SetMode(0);
        FlushRegistry();
    } else if (FMode == 1) {
        But_SystemActive->show();
    }
    But_FSelectActive->hide();
}

void TF_VideoAdjust::But_VideoAdjustClick()
{
    FlushRegistry();
    SetMode(0);
}

void TF_VideoAdjust::But_SystemClick() { SetMode(1); }

void TF_VideoAdjust::But_SystemOverviewClick()
{
    FlushRegistry();
    VideoAdjustHooks().ShowOverview(false);
}

void TF_VideoAdjust::DiagnoseButton1Click()
{
    FlushRegistry();
    VideoAdjustHooks().ShowOverview(true);
}

void TF_VideoAdjust::But_FileManagementClick()
{
    VideoAdjustHooks().ShowSceneFiles();
}

void TF_VideoAdjust::ScreenLockClick() { RunScreenLock(this); }

void TF_VideoAdjust::But_ScrollUpClick() { VScrollBar->StepUp(); }

void TF_VideoAdjust::But_ScrollDownClick() { VScrollBar->StepDown(); }

void TF_VideoAdjust::Vek3Parameters1Rescale()
{
    // A rebuild shows its pages one by one; it builds the shortcuts once at its end instead.
    if (FBusy)
        return;
    BuildShortcuts();
    RestoreView();
}

void TF_VideoAdjust::FlushRegistry()
{
    FlushPanelSettings();
}

void TF_VideoAdjust::LoadSkin()
{
    SetSkinPixmap(MainMenu, "Mainmenu", "VideoAdjust Active.gif");
    SetSkinPixmap(But_SystemActive, "Mainmenu", "MenuButton System.gif");
    SetSkinPixmap(But_FSelectActive, "Mainmenu", "MenuButton FunctionSelect.gif");
    QColor color;
    if (SkinColor(color, "Form", "Background")) {
        P_RightBorder->SetColor(color);
        Vek3Parameters1->SetColor(color);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, color);
        setPalette(palette);
        ButtonPanel1->SetColor(color);
    }
    QImage picture;
    if (SkinPicture(picture, "Video Adjust", "Left Border.gif")) {
        // The border may be narrower than the column; the column keeps its place on the form.
        ButtonPanel1->SetBorder(picture);
        ButtonPanel1->setGeometry(0, 0, 110, 428);
    }
    SetSkinPixmap(BottomBorder, "Video Adjust", "Bottom Border.gif");
    if (SkinPicture(picture, "Video Adjust", "Scroll Up.gif"))
        But_ScrollUp->SetPicture(picture);
    if (SkinPicture(picture, "Video Adjust", "Scroll Down.gif"))
        But_ScrollDown->SetPicture(picture);
    SkinColor(Vek3Parameters1->Color1, "Functions", "Odd");
    SkinColor(Vek3Parameters1->Color2, "Functions", "Even");
    if (SkinColor(color, "Functions", "Font"))
        SetFontColor(this, color);
    if (SkinColor(color, "Shortcuts", "Up"))
        ButtonPanel1->SetButtonColorUp(color);
    if (SkinColor(color, "Shortcuts", "Down"))
        ButtonPanel1->SetButtonColorDown(color);
    if (SkinColor(color, "Shortcuts", "Font"))
        SetFontColor(ButtonPanel1, color);
    if (SkinColor(color, "BottomBorder", "Font")) {
        for (QLabel* label : FKnobStrip->Labels())
            SetFontColor(label, color);
        SetFontColor(L_CamNr, color);
        NSCamTypeWidgets1->SetFontColor(color);
    }
    RefreshPage(nullptr);
}

bool TF_VideoAdjust::event(QEvent* event)
{
    if (event->type() == PanelEventType(WM_SKINCHANGE)) {
        LoadSkin();
        return true;
    }
    if (event->type() == PanelEventType(WM_STATECHANGE)) {
        UpdateDiagnoseButton();
        return true;
    }
    return QWidget::event(event);
}

std::string TF_VideoAdjust::CheckServiceStick() { return FServiceHandOver.CheckSticks(); }
