/*
 * Builds the video adjust page and rebuilds it when its source changes. The camera systems, the
 * camera selection and the panel's root object report to RefreshPage, which clears the parameter
 * area, adds the functions, rebuilds the shortcuts and then restores the last page and the focused
 * row. SetMode decides beforehand what the active table holds: the operator's own selection in
 * mode 0, the system groups in mode 1. FBusy keeps one rebuild from starting another. Dialogs and
 * other pages are opened through the hooks, so the program has to wire those first.
 */
#include "shell/FMain.h"

#include "automation/uCameraProxyCtl.h"
#include "common/uPaths.h"
#include "common/uRegistry.h"
#include "common/uSkins.h"
#include "common/uSystemHelpers.h"
#include "controls/FNotification.h"
#include "controls/uMenuselect.h"
#include "controls/uNewTranBtn.h"
#include "controls/uSpecialPanels.h"
#include "controls/uVisuals.h"
#include "device/uNSLocalFunctions.h"
#include "log/uErrorLog.h"
#include "model/uNSSystem.h"
#include "platform/Platform.h"
#include "shell/FCamSelection.h"
#include "shell/uVAParameters.h"
#include "widgets/uKnobStrip.h"
#include "widgets/uWaitingNotice.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {


// A failed step of a rebuild is logged; the rebuild goes on with the next one.
void RunLogged(const std::function<void()>& step)
{
    // Exceptions of the step end here. RefreshPage depends on that: one that escaped would leave
    // FBusy set, and each later refresh would return at once.
    try {
        step();
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        HandleException();
    }
}

} // namespace

// ----------------------------------------------------------------------------------- free parts

TVideoAdjustHooks& VideoAdjustHooks()
{
    // Created on the first call, so the program can wire the hooks before a page exists.
    static TVideoAdjustHooks hooks;
    return hooks;
}

std::string ProgramSelectionPath(const std::string& extension)
{
    // Only the last extension is dropped: a program file "panel.bin.exe" with ".vaf" gives
    // "panel.bin.vaf" in the program folder.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return Paths().ProgramFolder + '/' + (program.isEmpty() ? QStringLiteral("tavrin") : program).toStdString() + extension;
}

std::string VideoAdjustSelectionPath() { return ProgramSelectionPath(".vaf"); }

// ------------------------------------------------------------------------------------- the page

TF_VideoAdjust::TF_VideoAdjust()
{
    SetUpPage(this, "F_VideoAdjust", "Tavrin");

    FShortcuts = std::make_unique<TShortcutColumn>(this, QRect(0, 0, 110, 428),
                                                   [this](TMenuSelectButton* button) { ButtonPanel1ButtonClicked(button); });
    Vek3Parameters1 = Placed<TVek3Parameters>(this, "Vek3Parameters1", {110, 0, 438, 428});
    Vek3Parameters1->Color1 = QColor(213, 217, 219);
    Vek3Parameters1->Color2 = QColor(193, 198, 200);
    Vek3Parameters1->OnFocusChanged = [this](TGroup* group) { Vek3Parameters1FocusChanged(group); };
    Vek3Parameters1->OnRescale = [this](TVek3Parameters*) { Vek3Parameters1Rescale(); };
    CreateMainMenu();
    FBottom = std::make_unique<TBottomStrip>(this, [this] { L_CamNrClick(); });
    CreateWaitingNotice();
    // Must come after the menu, the shortcuts, the bottom strip and the waiting notice exist,
    // because it loads the skin into them and ends in a first RefreshPage.
    FormCreate();
    // A stick that is plugged in (and mounted) may carry a service program.
    FServiceHandOver.OnRefused = [](const std::string& refusal) { ShowNotification(NotifyError, QString::fromStdString(refusal)); };
    FServiceHandOver.OnHandOver = [] {
        if (TAutomationServer* server = AutomationServer())
            server->ZeroObjectCount();
    };
    FServiceHandOver.OnEnded = [] { QCoreApplication::quit(); };
    platform::DeviceWatcher().Subscribe(this, [this] { CheckServiceStick(); });
    // Ties the subscription to the page's lifetime: releasing the registration unsubscribes, so
    // the watcher does not call a page that is gone.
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

void TF_VideoAdjust::CreateMainMenu()
{
    FMenu = std::make_unique<TMenuStrip>(this, PageFormColor,
                                         TMenuStrip::TActions{[this] { But_VideoAdjustClick(); }, [this] { But_SystemOverviewClick(); },
                                                              [this] { DiagnoseButton1Click(); }});
    // The active and the inactive picture share one place and one click handler. Showing or hiding
    // the active one is all that marks the state, so the inactive one stays visible.
    Img_SystemInactive = FMenu->AddButton("Img_SystemInactive", {7, 36, 65, 32}, [this] { But_SystemClick(); });
    But_SystemActive = FMenu->AddButton("But_SystemActive", {7, 36, 65, 32}, [this] { But_SystemClick(); });
    Img_FSelectInactive = FMenu->AddButton("Img_FSelectInactive", {7, 67, 65, 33}, [this] { But_FunctionSelectClick(); });
    But_FSelectActive = FMenu->AddButton("But_FSelectActive", {7, 67, 65, 33}, [this] { But_FunctionSelectClick(); });
    But_SystemActive->hide();
    But_FSelectActive->hide();
    FMenu->AddButton("But_FileManagement", {2, 140, 74, 37}, [this] { But_FileManagementClick(); });
}

void TF_VideoAdjust::CreateWaitingNotice()
{
    L_Waiting = Placed<QLabel>(this, "L_Waiting", Vek3Parameters1->geometry());
    L_Waiting->setFont(PanelFont(16, true));
    L_Waiting->setAlignment(Qt::AlignCenter);
    L_Waiting->setWordWrap(true);
    // Taps pass through the notice to the parameter area beneath it.
    L_Waiting->setAttribute(Qt::WA_TransparentForMouseEvents);
    L_Waiting->hide();
    FWaitingNotice = std::make_unique<TWaitingNotice>([this] { UpdateWaitingNotice(); });
}

void TF_VideoAdjust::FormCreate()
{
    LoadVideoAdjustSelection();
    FMode = 0;
    ResetBottomDisplay();
    // Has to be false before LoadSkin, whose closing RefreshPage would otherwise return without
    // building anything.
    FBusy = false;
    FLastPage.clear();
    FFocusedFunction = 0;
    LoadSkin();
}

void TF_VideoAdjust::LoadVideoAdjustSelection()
{
    // A missing or unreadable file is no error: the page then starts with the default camera
    // groups.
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
    // Setting the unchanged mode again is deliberate: the active table is shared with the overview
    // page, which puts its own functions into it, so it is refilled each time this page is shown.
    SetMode(FMode);
}

void TF_VideoAdjust::InstallChangeEvents()
{
    TAllSystems* systems = AllSystems();
    if (!systems)
        return;
    // The old bindings go first, so calling this again, as FormShow and ApplyCameraSelection do,
    // does not leave a system bound twice.
    FSystemEvents.clear();
    for (int n = TAllSystems::FirstNumber; n <= TAllSystems::LastNumber; ++n)
        FSystemEvents.emplace_back(systems->SystemByNumber(n)->OnChange, [this](TNSSystem* sender) { RefreshPage(sender); });
    // Adding or removing a system may change which one is current; a system's own changes
    // arrive through its change event above.
    FSelectionRegistration.Release();
    // The old registration was released before this call because both use the page as key. Left to
    // the assignment below, its release would come after the new registration and remove it again.
    systems->Selection().Register(this, [this](int, int code) {
        if (code != SelectionChanged)
            RefreshPage(nullptr);
    });
    // Looks the systems up again when it is released, since they may be gone by then.
    FSelectionRegistration = TRegistration([this] {
        if (TAllSystems* systems = AllSystems())
            systems->Selection().Unregister(this);
    });
}

void TF_VideoAdjust::SetMode(int mode)
{
    if (mode == 0) {
        // The buttons and shortcuts are touched only on a real change of mode. FMode still holds
        // the previous mode here, so it must not be set earlier.
        if (FMode != 0) {
            But_SystemActive->hide();
            But_FSelectActive->hide();
            FShortcuts->Clear();
        }
        FMode = 0;
        CopyTable(VideoAdjustSelection(), ActiveTable());
        RefreshPage(nullptr);
        return;
    }
    // Any mode other than 0 ends up here and is stored as 1.
    FillFromMaster(ActiveTable(), SystemGroups);
    if (FMode != 1) {
        But_SystemActive->show();
        But_FSelectActive->hide();
        FShortcuts->Clear();
    }
    FMode = 1;
    if (TVek* root = RootObject()) {
        FRootEvent.reset();
        // Bound before Start, so that a change reported while the root object starts already
        // reaches RefreshPage. Without a root object the refresh is called directly instead.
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
    // A change of a camera that is not current is ignored. A null sender means "rebuild anyway"
    // and passes, as do the current system and the root object.
    if (system && system != current && system != RootObject())
        return;
    // A refresh asked for during a rebuild is dropped, not queued.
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
    // The rebuild has replaced all pages and groups, so the view is found again by page name and
    // function id rather than by pointer.
    RestoreView();
    UpdateWaitingNotice();
    FBusy = false;
}

void TF_VideoAdjust::BuildParameters()
{
    // The knobs let go of the system before Clear removes the rows.
    BindKnobsToSystem(this, -1);
    FBottom->Knobs().Hide();
    Vek3Parameters1->Clear();
    FBottom->BindCamera(nullptr);
    FWaitingNotice->Watch(nullptr);
    // Comes before the check for a current camera, so the panel's own functions appear even when
    // no camera is selected.
    AddPanelFunctions();
    UpdateDiagnoseButton();
    TAllSystems* systems = AllSystems();
    TNSSystem* current = systems ? systems->CurrentSystem() : nullptr;
    // With no camera the knobs, the bottom strip and the notice stay detached, as they were set
    // above.
    if (!current)
        return;
    BindKnobsToSystem(this, systems->FCurrent);
    FBottom->BindCamera(current);
    FWaitingNotice->Watch(current);
    for (std::uint16_t id : FunctionIds())
        Vek3Parameters1->AddFunction(id);
}

void TF_VideoAdjust::AddPanelFunctions()
{
    TVek* root = RootObject();
    if (!root)
        return;
    for (std::uint16_t id : FunctionIds()) {
        // Keeps only the ids that the panel itself has; BuildParameters passes the full list on
        // for the camera.
        if (root->HasFunction(id))
            Vek3Parameters1->AddFunction(id);
    }
}

void TF_VideoAdjust::BuildShortcuts() { FShortcuts->Build(Vek3Parameters1->Pages()); }

void TF_VideoAdjust::ButtonPanel1ButtonClicked(TMenuSelectButton* button)
{
    // The button's text serves as the page name. A button whose page no longer exists does
    // nothing.
    TPage* page = Vek3Parameters1->FindPage(button->ItemText().toStdString());
    if (!page)
        return;
    FLastPage = page->PageName();
    // ScrollToPage is given one more than the page index: the page with index 2 is reached with 3.
    Vek3Parameters1->ScrollToPage(page->PageIndex() + 1);
}

void TF_VideoAdjust::RestoreView()
{
    // If the rebuilt area has no page of that name, for instance after a change to a camera with
    // other functions, the scroll position is left alone but the name is kept for a later rebuild.
    if (TPage* page = FLastPage.empty() ? nullptr : Vek3Parameters1->FindPage(FLastPage)) {
        Vek3Parameters1->ScrollToPage(page->PageIndex() + 1);
        FShortcuts->Press(*page);
    }
    FocusGroupWithFunction(FFocusedFunction);
}

void TF_VideoAdjust::FocusGroupWithFunction(std::uint16_t id)
{
    for (TPage* page : Vek3Parameters1->Pages()) {
        for (TGroupPanel* panel : {page->RightPanel(), page->LeftPanel()}) {
            for (TGroup* group : panel->Groups()) {
                // A group is known by the function id of its first widget, the same id that
                // Vek3Parameters1FocusChanged remembers. Groups without widgets are passed over,
                // so front() is not called on an empty list.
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
    // The old row is released first, so losing the focus (a null sender) leaves the knobs bound to
    // no row.
    BindKnobsToRow(this, nullptr);
    if (!sender)
        return;
    ResetBottomDisplay();
    // Remembered for RestoreView. A group without widgets keeps the previous id.
    if (!sender->Widgets().empty())
        FFocusedFunction = sender->Widgets().front()->FFunctionId;
    FBottom->Knobs().Follow(sender);
    BindKnobsToRow(this, sender);
}

void TF_VideoAdjust::ResetBottomDisplay()
{
    TAllSystems* systems = AllSystems();
    FBottom->ShowCamera(systems ? systems->CurrentSystem() : nullptr);
}

void TF_VideoAdjust::UpdateWaitingNotice()
{
    // The notice belongs to the camera view. In system mode the text is empty, which hides the
    // label.
    const QString text = FMode == 0 ? FWaitingNotice->Text(AllSystems()) : QString();
    L_Waiting->setText(text);
    L_Waiting->setVisible(!text.isEmpty());
    // Raised because the label shares its place with the parameter area and would otherwise be
    // covered by it.
    L_Waiting->raise();
}

void TF_VideoAdjust::UpdateDiagnoseButton() { FMenu->UpdateDiagnoseButton(); }

void TF_VideoAdjust::L_CamNrClick()
{
    // A cancelled dialog leaves the page as it is.
    if (!VideoAdjustHooks().OpenCameraSelection())
        return;
    // The rows of the old cameras are removed before the new selection is activated, so none of
    // them is on the page while the systems change.
    Vek3Parameters1->Clear();
    FShortcuts->Clear();
    ApplyCameraSelection();
    RefreshPage(nullptr);
}

void TF_VideoAdjust::ApplyCameraSelection()
{
    TAllSystems* systems = AllSystems();
    if (!systems)
        return;
    ActivateSelection(*systems);
    // The change events are bound anew once the activation is done, so they belong to the systems
    // now found under each number.
    InstallChangeEvents();
}

void TF_VideoAdjust::But_FunctionSelectClick()
{
    if (FMode == 1)
        But_SystemActive->hide();
    // The dialog edits the active table, which holds the system groups in system mode, so the
    // operator's selection is copied in first.
    CopyTable(VideoAdjustSelection(), ActiveTable());
    But_FSelectActive->show();
    if (VideoAdjustHooks().OpenFunctionSelection()) {
        VideoAdjustHooks().SaveSelectionFile(VideoAdjustSelectionPath(), ActiveTable());
        // Must precede SetMode(0), which copies the selection back over the active table and would
        // otherwise undo the choice.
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


void TF_VideoAdjust::Vek3Parameters1Rescale()
{
    // A rebuild shows its pages one by one; it builds the shortcuts once at its end instead.
    if (FBusy)
        return;
    // Outside a rebuild the rescaling may have changed the pages, so the shortcuts are made again
    // and the view is restored on them.
    BuildShortcuts();
    RestoreView();
}

void TF_VideoAdjust::FlushRegistry()
{
    FlushPanelSettings();
}

void TF_VideoAdjust::LoadSkin()
{
    const std::string folder = "Video Adjust";
    SetSkinPixmap(FMenu->MainMenu, "Mainmenu", "VideoAdjust Active.gif");
    SetSkinPixmap(But_SystemActive, "Mainmenu", "MenuButton System.gif");
    SetSkinPixmap(But_FSelectActive, "Mainmenu", "MenuButton FunctionSelect.gif");
    QColor color;
    if (SkinColor(color, folder, "Form", "Background")) {
        FMenu->P_RightBorder->SetColor(color);
        Vek3Parameters1->SetColor(color);
        SetPaletteColor(this, QPalette::Window, color);
        FShortcuts->ButtonPanel1->SetColor(color);
    }
    FShortcuts->LoadSkin(folder, "Left Border.gif");
    SetSkinPixmap(FBottom->BottomBorder, folder, "Bottom Border.gif");
    SkinColor(Vek3Parameters1->Color1, folder, "Functions", "Odd");
    SkinColor(Vek3Parameters1->Color2, folder, "Functions", "Even");
    if (SkinColor(color, folder, "Functions", "Font"))
        SetFontColor(this, color);
    if (SkinColor(color, folder, "Shortcuts", "Up"))
        FShortcuts->ButtonPanel1->SetButtonColorUp(color);
    if (SkinColor(color, folder, "Shortcuts", "Down"))
        FShortcuts->ButtonPanel1->SetButtonColorDown(color);
    if (SkinColor(color, folder, "Shortcuts", "Font"))
        SetFontColor(FShortcuts->ButtonPanel1, color);
    if (SkinColor(color, folder, "BottomBorder", "Font"))
        FBottom->SetTextColor(color);
    // Builds the rows again so that they take up the new colours.
    RefreshPage(nullptr);
}

bool TF_VideoAdjust::event(QEvent* event)
{
    // Page messages are tried first; what TakePageMessage does not take goes to the normal widget
    // handling.
    return TakePageMessage(event, [this] { LoadSkin(); }, [this] { UpdateDiagnoseButton(); }) || QWidget::event(event);
}

std::string TF_VideoAdjust::CheckServiceStick() { return FServiceHandOver.CheckSticks(); }
