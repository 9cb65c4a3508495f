/*
 * Runs the grid page that shows cameras as rows and the functions of the active table as columns.
 * A change of view fills the active table and asks TUpdateThread for a rebuild; its worker posts
 * the step back to the main thread, so the grid is not touched from the worker. FSuppress holds
 * back rebuilds from the request until that step clears it. Moving the focus makes the focused row
 * the current camera and binds the knobs to its cell. Grid and scroll bars follow each other under
 * FScrollLock.
 */
#include "shell/FOverview.h"

#include "common/uRegistry.h"
#include "common/uSkins.h"
#include "controls/uNewTranBtn.h"
#include "controls/uScrollBar.h"
#include "controls/uSpecialPanels.h"
#include "controls/uVisuals.h"
#include "model/uNSGroups.h"
#include "model/uNSSystem.h"
#include "shell/FCamSelection.h"
#include "shell/FMain.h"
#include "shell/FSceneFiles.h"
#include "shell/FScreenLock.h"
#include "shell/uFormController.h"
#include "status/uSystemStatusEx.h"
#include "widgets/uKnobStrip.h"
#include "widgets/uNSCamTypeWidgets.h"
#include "widgets/uNSLedWidgets.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

const std::string SkinFolder = "Settings Overview";
constexpr int CentreWidth = 548;
constexpr int TopBorderHeight = 39;
constexpr int LeftBorderWidth = 42;
constexpr int ScrollButtonSize = 50;
constexpr int HiddenColumns = 4;                                             // the horizontal range leaves the last four columns in view
inline constexpr TGroupSet DefaultOverviewGroups{(1ULL << 0) | (1ULL << 2)}; // "Gain" and "Black"
inline constexpr TGroupSet SystemInformationGroups{GroupRange(40, 50)};

} // namespace

// -------------------------------------------------------------------------------- the worker

TUpdateThread::TUpdateThread(std::function<void()> rebuild) : FRebuild(std::move(rebuild)), FThread([this] { Run(); }) {}

// Joins the worker, which uses the lock and the flags, before those members are destroyed.
TUpdateThread::~TUpdateThread() { Stop(); }

void TUpdateThread::Request()
{
    FPending = true;
    {
        const std::lock_guard lock(FLock);
        // A flag, not a count: five requests made before the step begins lead to one rebuild.
        FRequested = true;
    }
    FWake.notify_all();
}

void TUpdateThread::Stop()
{
    FPending = false;
    {
        const std::lock_guard lock(FLock);
        // Set under the lock so the worker cannot miss it between testing its condition and going
        // to sleep.
        FTerminated = true;
    }
    FWake.notify_all();
    // Stop runs twice, from the page's destructor and from this class's own. The second time the
    // thread is no longer joinable and nothing is joined.
    if (FThread.joinable())
        FThread.join();
}

void TUpdateThread::Run()
{
    for (;;) {
        {
            std::unique_lock lock(FLock);
            FWake.wait(lock, [this] { return FRequested || FTerminated; });
            if (FTerminated)
                return;
            // Cleared before the step is posted; otherwise the wait below could end on the result
            // of the previous step.
            FStepDone = false;
        }
        // A posted call rather than a blocking one: the main thread may be ending the worker
        // while the call waits, and the call dies with FMainThread.
        QMetaObject::invokeMethod(
            &FMainThread, [this] { Step(); }, Qt::QueuedConnection);
        std::unique_lock lock(FLock);
        // Waiting for the step keeps at most one posted call outstanding. FTerminated is part of
        // the condition because Stop may block the main thread in join, where the step could not
        // run.
        FWake.wait(lock, [this] { return FStepDone || FTerminated; });
        if (FTerminated)
            return;
    }
}

void TUpdateThread::Step()
{
    {
        // Requests from here on, during the rebuild too, ask for one more step.
        const std::lock_guard lock(FLock);
        FRequested = false;
    }
    FPending = false;
    // SetView reads this and refuses to change the view in the middle of a rebuild.
    FIdle = false;
    FRebuild();
    FIdle = true;
    {
        const std::lock_guard lock(FLock);
        FStepDone = true;
    }
    FWake.notify_all();
}

// ----------------------------------------------------------------------------------- the page

std::string OverviewSelectionPath() { return ProgramSelectionPath(".sof"); }

TF_Overview::TF_Overview()
{
    SetUpPage(this, "F_Overview", "Tavrin");
    CreateCentre();
    CreateMenu();
    FBottom = std::make_unique<TBottomStrip>(this, [this] { But_CamerasClick(); });

    // FormCreate
    FUpdater = std::make_unique<TUpdateThread>([this] {
        // The request set FSuppress, and RebuildGrid would return without doing anything if it
        // were still set.
        FSuppress = false;
        Rebuild();
    });
    FGrid->OnFocusChanged = [this](TSystemStatusEx*) { GridFocusChanged(); };
    FGrid->OnScrolled = [this](TSystemStatusEx*) { GridScrolled(); };
    LoadOverviewSelection();
    // Called once by hand to bring the bottom strip and the knobs into a defined state before the
    // grid reports a focus.
    GridFocusChanged();
    if (TAllSystems* systems = AllSystems()) {
        systems->Selection().Register(this, [this](int number, int code) { SelectionChanged(number, code); });
        FSelectionRegistration = TRegistration([this] {
            if (TAllSystems* systems = AllSystems())
                systems->Selection().Unregister(this);
        });
    }
    LoadSkin();
}

TF_Overview::~TF_Overview()
{
    // FormDestroy
    FSelectionRegistration = {};
    FBottom->BindCamera(nullptr);
    // Set before the worker is stopped, so a rebuild attempted during the teardown leaves the grid
    // alone.
    FSuppress = true;
    FUpdater->Stop();
    FGrid->hide();
    FGrid->OnFocusChanged = nullptr;
    FGrid->OnScrolled = nullptr;
    BindKnobsToRow(this, nullptr);
}

void TF_Overview::CreateMenu()
{
    FMenu = std::make_unique<TMenuStrip>(this, PageFormColor);
    FMenu->AddButton("But_VideoAdjust", {1, -1, 75, 37}, [this] { But_VAPaintClick(); });
    FMenu->AddButton("But_SettingsOverview", {1, 36, 75, 36}, [this] { But_SettingsOverviewClick(); });
    Img_SystemInactive = FMenu->AddButton("Img_SystemInactive", {5, 71, 66, 32}, [this] { But_SystemClick(); });
    But_SystemActive = FMenu->AddButton("But_SystemActive", {7, 72, 65, 32}, [this] { But_SystemClick(); });
    Img_FSelectInactive = FMenu->AddButton("Img_FSelectInactive", {5, 102, 66, 32}, [this] { But_FunctionSelectClick(); });
    But_FSelectActive = FMenu->AddButton("But_FSelectActive", {7, 103, 65, 32}, [this] { But_FunctionSelectClick(); });
    FMenu->AddButton("But_FileManagement", {1, 139, 74, 37}, [this] { But_FileManagementClick(); });
    But_SystemActive->hide();
    But_FSelectActive->hide();
    // The menu strip is made without an action set here, so the screen lock and the diagnose
    // button get their handlers directly.
    FMenu->ScreenLock->OnMouseDown = [this](THotspot*) { RunScreenLock(this); };
    FMenu->DiagnoseButton1->OnClick = [this](TNewTranBtn*) { DiagnoseButton1Click(); };
}

void TF_Overview::CreateCentre()
{
    P_Center = Placed<TFlatPanel>(this, "P_Center", {0, 0, CentreWidth, 428});
    P_Center->SetColor(PageFormColor);
    TopBorder = Placed<TBorder>(P_Center, "TopBorder", {0, 0, CentreWidth, TopBorderHeight});
    TopBorder->SetColor(PageStripColor);
    // The scroll bar is created only after this button. That works because the handler captures
    // the page and reads HScrollBar at the click.
    But_ScrollLeft =
        ScrollButton(TopBorder, "But_ScrollLeft", {71, -2, ScrollButtonSize, ScrollButtonSize}, [this] { HScrollBar->StepUp(); });
    HScrollBar = Placed<TVekScrollBar>(TopBorder, "HScrollBar", {121, 8, 371, 28});
    But_ScrollRight =
        ScrollButton(TopBorder, "But_ScrollRight", {492, -2, ScrollButtonSize, ScrollButtonSize}, [this] { HScrollBar->StepDown(); });
    P_Body = Placed<TFlatPanel>(P_Center, "P_Body", {0, TopBorderHeight, CentreWidth, 428 - TopBorderHeight});
    P_Body->SetColor(PageFormColor);
    LeftBorder = Placed<TBorder>(P_Body, "LeftBorder", {0, 0, LeftBorderWidth, 428 - TopBorderHeight});
    LeftBorder->SetColor(PageStripColor);
    But_ScrollUp = ScrollButton(LeftBorder, "But_ScrollUp", {-3, 1, ScrollButtonSize, ScrollButtonSize}, [this] { VScrollBar->StepUp(); });
    VScrollBar = Placed<TVekScrollBar>(LeftBorder, "VScrollBar", {7, 51, 27, 240});
    But_ScrollDown =
        ScrollButton(LeftBorder, "But_ScrollDown", {-4, 291, ScrollButtonSize, ScrollButtonSize}, [this] { VScrollBar->StepDown(); });
    P_Functions = Placed<TFlatPanel>(P_Body, "P_Functions", {LeftBorderWidth, 0, 521, 389});
    P_Functions->SetColor(PageFormColor);
    // A child of the page, not of P_Functions, but at the same place: 42 across and 39 down. It
    // reaches to 42 + 521 = 563, which is 15 beyond the centre panel.
    FGrid = Placed<TSystemStatusEx>(this, "FGrid", {LeftBorderWidth, TopBorderHeight, 521, 389});
    for (TNewTranBtn* button : {But_ScrollLeft, But_ScrollRight, But_ScrollUp, But_ScrollDown})
        button->SetExtendedReach(true);
    for (TVekScrollBar* bar : {HScrollBar, VScrollBar}) {
        // The range is zeroed before the handler is attached, so this does not scroll the grid.
        // GridScrolled sets the real range later.
        bar->SetMax(0);
        bar->OnCurChange = [this](TVekScrollBar* sender) { ScrollTo(sender); };
    }
}

void TF_Overview::LoadOverviewSelection()
{
    // The file is read into the active table and copied on success only, so a failed read does not
    // spoil the page's own selection.
    if (VideoAdjustHooks().LoadSelectionFile(OverviewSelectionPath(), ActiveTable()))
        CopyTable(ActiveTable(), OverviewSelection());
    else
        FillFromMaster(OverviewSelection(), DefaultOverviewGroups);
    FView = ViewSettings;
    FLastView = ViewSettings;
}

void TF_Overview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TF_Overview::FormShow()
{
    SetView(FLastView);
    // SetView returns early while a rebuild is running; this request makes sure that the page is
    // still rebuilt after being shown.
    RequestRebuild();
}

void TF_Overview::FillActiveTable(std::uint8_t view)
{
    switch (view) {
    case ViewSettings:
        CopyTable(OverviewSelection(), ActiveTable());
        break;
    case ViewSystem:
        FillFromMaster(ActiveTable(), SystemInformationGroups);
        break;
    default:
        CopyTable(DiagnoseTable(), ActiveTable());
        break;
    }
}

void TF_Overview::ShowMenuButtons(std::uint8_t view)
{
    But_SystemActive->setVisible(view == ViewSystem);
    But_FSelectActive->hide();
}

void TF_Overview::SetView(std::uint8_t view)
{
    FSuppress = true;
    // A change of view that arrives during a rebuild is dropped, before the table or the view is
    // altered.
    if (!FUpdater->Idle())
        return;
    FSuppress = false;
    ShowMenuButtons(view);
    FillActiveTable(view);
    // The columns follow the active table at the rebuild requested below, together with the cells.
    FGrid->SetDiagnoseView(view == ViewDiagnose);
    // Takes over the camera that was current on the page left before.
    if (TAllSystems* systems = AllSystems(); systems && systems->FCurrent >= 0)
        FGrid->FocusRow(systems->FCurrent);
    // Choosing the same view again keeps the scroll position; a different view has other columns
    // and starts at the top left.
    if (view != FView) {
        FGrid->SetTopRow(0);
        FGrid->SetFirstColumn(0);
        FGrid->FocusColumn(0);
    }
    FView = view;
    // The diagnose view is not remembered: going from the system view to diagnose, leaving the
    // page and coming back shows the system view.
    if (view != ViewDiagnose)
        FLastView = view;
    RequestRebuild();
}

void TF_Overview::RequestRebuild()
{
    // From here until the posted step, RebuildGrid does nothing, so the grid is not built from
    // half-changed state.
    FSuppress = true;
    FUpdater->Request();
}

void TF_Overview::Rebuild()
{
    FGrid->hide();
    RebuildGrid();
    FGrid->SetDiagnoseView(FView == ViewDiagnose);
    FGrid->show();
}

void TF_Overview::RebuildGrid()
{
    if (FSuppress)
        return;
    FBottom->Knobs().Hide();
    FGrid->Rebuild();
    UpdateDiagnoseButton();
}

void TF_Overview::UpdateDiagnoseButton() { FMenu->UpdateDiagnoseButton(); }

void TF_Overview::SelectionChanged(int number, int code)
{
    FGrid->SystemsChanged(number, code);
    UpdateDiagnoseButton();
}

void TF_Overview::GridFocusChanged()
{
    FBottom->Knobs().Hide();
    FBottom->NSLedWidgets1->show();
    FBottom->NSCamTypeWidgets1->show();
    TAllSystems* systems = AllSystems();
    // An empty grid gives -1, which also becomes the current camera index and means that none is
    // current. The focus therefore decides the current camera for the other pages too.
    const int row = FGrid->RowCount() > 0 ? FGrid->FocusedRow() : -1;
    if (systems)
        systems->FCurrent = row;
    BindKnobsToSystem(this, row);
    TNSSystem* current = systems ? systems->CurrentSystem() : nullptr;
    FBottom->BindCamera(current);
    FBottom->ShowCamera(current);
    // Done before the early return, so that without a camera the knobs hold no row of the previous
    // one.
    BindKnobsToRow(this, nullptr);
    if (!current)
        return;
    TGroup* focused = FGrid->Overlay();
    FBottom->Knobs().Follow(focused, TKnobStrip::WithSwitches);
    BindKnobsToRow(this, focused);
    // The column may be missing, in which case the first label keeps what Follow put there.
    if (const TColHeader* column = FGrid->Column(FGrid->FocusedColumn())) {
        QLabel* caption = FBottom->Knobs().Labels()[0];
        caption->setText(column->FCaption);
        caption->show();
    }
}

void TF_Overview::GridScrolled()
{
    // The lock is 1 while the bars follow the grid and 2 while the grid follows a bar. Either
    // value stops the other direction, which would otherwise call back endlessly.
    if (FScrollLock)
        return;
    FScrollLock = 1;
    // Whole rows that fit, less one. With a row height of 40, a grid 389 high gives 9 - 1 = 8, so
    // 12 cameras have a range of 4 and 8 or fewer have 0.
    const int rowsVisible = FGrid->height() / FGrid->RowHeight() - 1;
    VScrollBar->SetMax(std::max(FGrid->RowCount() - rowsVisible, 0));
    VScrollBar->SetCur(FGrid->TopRow());
    HScrollBar->SetMax(std::max(FGrid->ShownColumnCount() - HiddenColumns, 0));
    int before = 0;
    // The bar counts shown columns only: if the first column is number 5 and two before it are
    // hidden, the bar stands at 3.
    for (int c = 0; c < FGrid->FirstColumn(); ++c)
        before += FGrid->ColumnShown(c) ? 1 : 0;
    HScrollBar->SetCur(before);
    FScrollLock = 0;
}

void TF_Overview::ScrollTo(TVekScrollBar* bar)
{
    if (FScrollLock)
        return;
    FScrollLock = 2;
    // The grid is moved by the difference, not to a position: going from 2 to 5 scrolls three
    // steps forward, going back gives -3.
    const int steps = bar->Cur() - bar->PrevCur();
    if (bar == VScrollBar)
        FGrid->ScrollRows(steps);
    else
        FGrid->ScrollColumns(steps);
    FScrollLock = 0;
}

void TF_Overview::But_CamerasClick()
{
    FGrid->hide();
    // Ending the dialog in any other way than OK activates nothing; the grid is shown again in
    // both cases.
    if (SelectCameras(true, false, -1) == CamSelectionOk)
        if (TAllSystems* systems = AllSystems())
            ActivateSelection(*systems);
    FGrid->show();
}

void TF_Overview::But_FunctionSelectClick()
{
    if (FView == ViewSystem)
        But_SystemActive->hide();
    But_FSelectActive->show();
    CopyTable(OverviewSelection(), ActiveTable());
    if (VideoAdjustHooks().OpenFunctionSelection()) {
        // Must precede SetView, which fills the active table from the overview selection and would
        // otherwise bring the old choice back.
        CopyTable(ActiveTable(), OverviewSelection());
        VideoAdjustHooks().SaveSelectionFile(OverviewSelectionPath(), ActiveTable());
        SetView(ViewSettings);
    } else if (FView == ViewSystem) {
        But_SystemActive->show();
    }
    But_FSelectActive->hide();
}

void TF_Overview::But_VAPaintClick() { FormController().ShowForm<TF_VideoAdjust>(); }
void TF_Overview::But_FileManagementClick() { VideoAdjustHooks().ShowSceneFiles(); }
void TF_Overview::But_SettingsOverviewClick() { SetView(ViewSettings); }
void TF_Overview::But_SystemClick() { SetView(ViewSystem); }
void TF_Overview::DiagnoseButton1Click() { SetView(ViewDiagnose); }

void TF_Overview::LoadSkin()
{
    SetSkinPixmap(FMenu->MainMenu, "Mainmenu", "SettingsOverview Active.gif");
    SetSkinPixmap(But_SystemActive, "Mainmenu", "MenuButton System.gif");
    SetSkinPixmap(But_FSelectActive, "Mainmenu", "MenuButton FunctionSelect.gif");
    LoadGridPageSkin({this,
                      FMenu.get(),
                      FBottom.get(),
                      LeftBorder,
                      TopBorder,
                      {But_ScrollUp, But_ScrollDown, But_ScrollLeft, But_ScrollRight},
                      {P_Center, P_Body, P_Functions}},
                     SkinFolder);
    QColor color;
    TCellColors cells;
    // Colours are applied only if the skin supplies them, so the grid keeps its present ones
    // otherwise.
    if (SkinCellColors(cells, SkinFolder))
        FGrid->SetCellColors(cells);
    if (SkinColor(color, SkinFolder, "Functions", "SelectedColor"))
        FGrid->SetSelectionColor(color);
    if (SkinColor(color, SkinFolder, "Functions", "Font"))
        FGrid->SetFontColor(color);
    // The new colours reach the cells with the posted rebuild, not before this method returns.
    RequestRebuild();
}

bool TF_Overview::event(QEvent* event)
{
    return TakePageMessage(
               event, [this] { LoadSkin(); }, [this] { UpdateDiagnoseButton(); }) ||
           QWidget::event(event);
}
