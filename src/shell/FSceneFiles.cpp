/*
 * Shows the file slots of the selected camera systems as a grid, with the position in the
 * selection as row and the slot type as column. A change of the selection goes through a timer to
 * a full rebuild of titles, cells and scroll ranges, after which the current system's camera and
 * knobs are shown again. Focusing a cell makes its row the current system and marks its column; a
 * command given in a marked column is waited for and then sent to the slots of the other rows. The
 * active table is shared with other pages, so it is saved on leaving and restored on showing.
 */
#include "shell/FSceneFiles.h"

#include "common/uSkins.h"
#include "controls/uNewTranBtn.h"
#include "controls/uScrollBar.h"
#include "controls/uSpecialPanels.h"
#include "controls/uVisuals.h"
#include "model/uNSFile.h"
#include "model/uNSGroups.h"
#include "model/uNSSystem.h"
#include "shell/FCamSelection.h"
#include "shell/FFileEdit.h"
#include "shell/FMain.h"
#include "shell/uFormController.h"
#include "widgets/uKnobStrip.h"
#include "widgets/uNSWidgets.h"

#include <QApplication>
#include <QEventLoop>

#include <array>
#include <string>

namespace {

const std::string SkinFolder = "File Management";
constexpr int BorderSize = 39;       // the top border's height, the left border's width
constexpr int TitlesHeight = 60;     // the column titles above the grid
constexpr int CamerasWidth = 60;     // the camera titles left of it
constexpr int ShownRows = 7;
// Whole columns that fit: the grid is 548 - 99 = 449 wide, and four cells of 92 take 368 of that.
constexpr int ShownColumns = 4;
constexpr int RefreshRetryMs = 100;

// A widget's slot is its first control function. The result is null when it has none or the
// function is of another kind, so callers must check it.
TNSFileFunction* SlotOf(const TNSWidget& widget)
{
    const TArrayOfFunctions& controls = widget.GetControlFunctions();
    return controls.empty() ? nullptr : dynamic_cast<TNSFileFunction*>(controls.front());
}

// The other slot takes over the operator's file (and for a rename its new name) and runs the
// command without asking again for the file.
void RepeatCommand(const TNSFileFunction& source, TNSFileFunction& slot, std::uint8_t command)
{
    // Path, name and prompt flag must be in place before SendValue, which starts the command with
    // them.
    slot.FLastPath = source.FLastPath;
    if (command == FileRename)
        slot.SetFileName(source.FFileName);
    if (command == FileLoadFromUsb)
        slot.FPrompt = false;
    slot.SendValue(command);
}

} // namespace

// ------------------------------------------------------------------------------- the way out

void LeaveFilePage(TFilePageExit exit)
{
    // Saved before the next form appears, because the file page's FormShow copies this selection
    // back into the active table.
    CopyTable(ActiveTable(), SceneFileSelection());
    switch (exit) {
    case TFilePageExit::VideoAdjust:
        FormController().ShowForm<TF_VideoAdjust>();
        break;
    case TFilePageExit::Overview:
    case TFilePageExit::Diagnose:
        // Both exits lead to the same form; the flag is true for the diagnose view.
        VideoAdjustHooks().ShowOverview(exit == TFilePageExit::Diagnose);
        break;
    case TFilePageExit::SceneFiles:
        FormController().ShowForm<TF_SceneFiles>();
        break;
    case TFilePageExit::Editor:
        FormController().ShowForm<TF_FileEdit>();
        break;
    }
}

TMenuStrip::TActions FilePageActions()
{
    return {[] { LeaveFilePage(TFilePageExit::VideoAdjust); }, [] { LeaveFilePage(TFilePageExit::Overview); },
            [] { LeaveFilePage(TFilePageExit::Diagnose); }};
}

// ------------------------------------------------------------------------------------ the grid

void TSceneFileGrid::BuildGrid()
{
    TAllSystems* systems = AllSystems();
    if (!systems)
        return;
    // The position p in the selection becomes the row, the same index that FCurrent and the camera
    // titles use. Devices without a file link add nothing.
    for (std::size_t p = 0; p < systems->Selection().Count(); ++p) {
        TNSSystem* system = systems->Selection().At(p);
        for (std::size_t d = 0; d < system->DeviceCount(); ++d) {
            TNSFile* link = system->DeviceAt(d)->File();
            if (!link)
                continue;
            for (std::size_t i = 0; i < link->Files().Count(); ++i)
                AddSlot(*link->Files().At(i), int(p));
        }
    }
}

void TSceneFileGrid::AddSlot(TNSFileFunction& slot, int position)
{
    // The keys are built from the type and the row: a slot of type 3 in row 2 gets column "3" and
    // cell "3_2". A column is created when its type is first met.
    const std::string columnKey = std::to_string(slot.FFileType);
    TColumn* column = FindColumn(columnKey);
    if (!column)
        column = AddColumn(columnKey, QString::fromStdString(FileTypeText(slot.FFileType)));
    const std::string cellKey = columnKey + "_" + std::to_string(position);
    TGroup* cell = FindCell(cellKey);
    if (!cell)
        cell = AddCell(cellKey, position, column);
    // One widget per cell: if a system has a second slot of the same type, the first one met keeps
    // the cell and the later one gets no widget.
    if (!FindWidget(cellKey)) {
        auto* widget = new TNSSceneFileWidget(cell);
        widget->setObjectName(QString::fromStdString(cellKey));
        widget->FFunctionName = QString::fromStdString(slot.FFileName);
        cell->AppendWidget(widget);
        widget->SetFunctions({&slot});
        AddWidget(cellKey, widget);
        widget->resize(CellWidth, widget->height());
        column->SetWidth(CellWidth);
        // The handler is copied before the call, so the callable stays alive while it runs even if
        // OnCommand is cleared meanwhile.
        widget->OnChange = [this](TNSWidget* sender) {
            if (auto handler = OnCommand)
                handler(sender);
        };
        // Qt leaves a child hidden when it is added to a parent that is already visible, hence the
        // explicit show.
        widget->show();
    }
    cell->ArrangeWidgets();
    cell->RecountWidgets();
}

// ------------------------------------------------------------------------------------ the page

TF_SceneFiles::TF_SceneFiles()
{
    SetUpPage(this, "F_SceneFiles", "Scenefiles");

    CreateCentre();
    CreateMenu();
    FBottom = std::make_unique<TBottomStrip>(this, [this] { But_CamerasClick(); });
    FRefreshTimer.setSingleShot(true);
    connect(&FRefreshTimer, &QTimer::timeout, this, [this] { RefreshWhenIdle(); });

    // FormCreate
    CopyTable(ActiveTable(), SceneFileSelection());
    if (TAllSystems* systems = AllSystems()) {
        // The page's address is the key for both registering and unregistering. The handler merely
        // requests a refresh, so the code that changes the selection never rebuilds the grid from
        // within its own call.
        systems->Selection().Register(this, [this](int, int) { RequestRefresh(); });
        FSelectionRegistration = TRegistration([this] {
            // Looked up again instead of captured, so nothing is touched if the systems are gone
            // by then.
            if (TAllSystems* systems = AllSystems())
                systems->Selection().Unregister(this);
        });
    }
    // Must come last: it uses the menu, the bottom strip and the grid, and ends with the first
    // Refresh.
    LoadSkin();
}

TF_SceneFiles::~TF_SceneFiles()
{
    // The callbacks go before the cells, so that nothing Clear does to focus or widgets can call
    // back into a page that is being torn down.
    SceneFileGrid1->OnFocusChanged = nullptr;
    SceneFileGrid1->OnCommand = nullptr;
    SceneFileGrid1->Clear();
}

void TF_SceneFiles::CreateMenu()
{
    FMenu = std::make_unique<TMenuStrip>(this, PageFormColor, FilePageActions());
    // This hot spot is kept because LoadSkin gives it its own picture.
    But_SceneFilesActive = FMenu->AddButton("But_SceneFilesActive", SceneFilesMenuButton, [this] { But_SceneFilesActiveClick(); });
    FMenu->AddButton("But_Edit", EditMenuButton, [] { LeaveFilePage(TFilePageExit::Editor); });
}

void TF_SceneFiles::CreateCentre()
{
    // With the constants above the grid starts at 99 and measures 449 by 329.
    const int gridLeft = BorderSize + CamerasWidth;
    const int gridWidth = 548 - gridLeft;
    const int gridHeight = 428 - BorderSize - TitlesHeight;

    TopBorder = Placed<TBorder>(this, "TopBorder", {0, 0, 548, BorderSize});
    TopBorder->SetColor(PageStripColor);
    // The bar fills the gap between its two buttons: it starts at 99 + 39 = 138 and is 371 wide,
    // so it ends at 509, where the right button begins.
    HScrollBar = Placed<TVekScrollBar>(TopBorder, "HScrollBar", {gridLeft + BorderSize, 8, gridWidth - 2 * BorderSize, 24});
    But_ScrollLeft = ScrollButton(TopBorder, "But_ScrollLeft", {gridLeft, 0, BorderSize, BorderSize}, [this] { HScrollBar->StepUp(); });
    But_ScrollRight = ScrollButton(TopBorder, "But_ScrollRight", {548 - BorderSize, 0, BorderSize, BorderSize},
                                   [this] { HScrollBar->StepDown(); });
    LeftBorder = Placed<TBorder>(this, "LeftBorder", {0, BorderSize, BorderSize, 428 - BorderSize});
    LeftBorder->SetColor(PageStripColor);
    But_ScrollUp = ScrollButton(LeftBorder, "But_ScrollUp", {0, 0, BorderSize, BorderSize}, [this] { VScrollBar->StepUp(); });
    VScrollBar = Placed<TVekScrollBar>(LeftBorder, "VScrollBar", {8, BorderSize, 24, 428 - 3 * BorderSize});
    But_ScrollDown = ScrollButton(LeftBorder, "But_ScrollDown", {0, 428 - 2 * BorderSize, BorderSize, BorderSize},
                                  [this] { VScrollBar->StepDown(); });
    for (TVekScrollBar* bar : {HScrollBar, VScrollBar}) {
        // Nothing can be scrolled until Rebuild has counted rows and columns.
        bar->SetMax(0);
        bar->OnCurChange = [this](TVekScrollBar* sender) { ScrollTo(sender); };
    }

    P_Cameras = Placed<TFlatPanel>(this, "P_Cameras", {BorderSize, BorderSize, CamerasWidth, 428 - BorderSize});
    P_Cameras->SetColor(PageFormColor);
    Shape1 = Placed<TFlatPanel>(P_Cameras, "Shape1", {0, TitlesHeight - 3, CamerasWidth, 3});
    Shape1->SetColor(Qt::black);
    CamerasTitles1 = Placed<TCamerasTitles>(P_Cameras, "CamerasTitles1", {0, TitlesHeight, CamerasWidth, gridHeight});
    CamerasTitles1->OnClick = [this](TCamerasTitles*) { CamerasTitles1Click(); };
    P_Functions = Placed<TFlatPanel>(this, "P_Functions", {gridLeft, BorderSize, gridWidth, 428 - BorderSize});
    P_Functions->SetColor(PageFormColor);
    Shape2 = Placed<TFlatPanel>(P_Functions, "Shape2", {0, TitlesHeight - 3, gridWidth, 3});
    Shape2->SetColor(Qt::black);
    FunctionsTitles1 = Placed<TFunctionsTitles>(P_Functions, "FunctionsTitles1", {0, 0, gridWidth, TitlesHeight - 3});
    SceneFileGrid1 = Placed<TSceneFileGrid>(P_Functions, "SceneFileGrid1", {0, TitlesHeight, gridWidth, gridHeight});
    // The grid is tied to both title strips, which have to exist by now.
    SceneFileGrid1->SetCamerasTitles(CamerasTitles1);
    SceneFileGrid1->SetFunctionsTitles(FunctionsTitles1);
    SceneFileGrid1->OnFocusChanged = [this](TGroup* group) { SceneFileGrid1FocusChanged(group); };
    SceneFileGrid1->OnCommand = [this](TNSWidget* widget) { PropagateCommand(widget); };
}

void TF_SceneFiles::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FormShow();
}

void TF_SceneFiles::FormShow()
{
    // The reverse of the copy made in LeaveFilePage. It has to precede Refresh, so that the page
    // is built with the operator's file selection in force.
    CopyTable(SceneFileSelection(), ActiveTable());
    Refresh();
}

void TF_SceneFiles::SetShown(bool shown)
{
    for (QWidget* part : std::initializer_list<QWidget*>{SceneFileGrid1, CamerasTitles1, FunctionsTitles1})
        part->setVisible(shown);
}

// A start of 0 ms fires when control is back in the event loop. A timer already running, the retry
// wait included, absorbs further requests.
void TF_SceneFiles::RequestRefresh()
{
    // A burst of changes (a device announcing its files one by one) rebuilds the grid once.
    if (!FRefreshTimer.isActive())
        FRefreshTimer.start(0);
}

void TF_SceneFiles::RefreshWhenIdle()
{
    // The grid's widgets must outlive a command's popup or dialog that one of them opened.
    if (FPropagating || QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        // Tries again every 100 ms until the command, dialog or popup is finished, so the request
        // is not lost.
        FRefreshTimer.start(RefreshRetryMs);
        return;
    }
    Refresh();
}

// The parts are hidden during the rebuild so that no half-built grid is seen. ShowCurrentSystem
// has to follow Rebuild, which releases and hides the knobs.
void TF_SceneFiles::Refresh()
{
    SetShown(false);
    Shape1->hide();
    Shape2->hide();
    Rebuild();
    ShowCurrentSystem();
    TAllSystems* systems = AllSystems();
    // With no system selected the two black lines below the titles stay hidden.
    const bool any = systems && systems->Selection().Count() > 0;
    Shape1->setVisible(any);
    Shape2->setVisible(any);
    SetShown(true);
}

void TF_SceneFiles::Rebuild()
{
    // The knobs are released from their row before Clear removes the cells.
    BindKnobsToRow(this, nullptr);
    FBottom->Knobs().Hide();
    SceneFileGrid1->Clear();
    CamerasTitles1->Clear();
    TAllSystems* systems = AllSystems();
    const int count = systems ? int(systems->Selection().Count()) : 0;
    for (int p = 0; p < count; ++p)
        CamerasTitles1->AddCamera(p);
    if (systems && systems->CurrentSystem())
        CamerasTitles1->SelectItem(systems->FCurrent);
    UpdateDiagnoseButton();
    if (count > 0) {
        SceneFileGrid1->BuildGrid();
        SceneFileGrid1->Layout();
    }
    const int columns = int(SceneFileGrid1->Columns().size());
    VScrollBar->SetCur(0);
    HScrollBar->SetCur(0);
    // The range is the number of rows that do not fit: 10 systems give 10 - 7 = 3 steps, 7 or
    // fewer give 0. Columns work the same way, so 6 of them give 2 steps.
    VScrollBar->SetMax(count > ShownRows ? count - ShownRows : 0);
    HScrollBar->SetMax(columns > ShownColumns ? columns - ShownColumns : 0);
}

void TF_SceneFiles::ShowCurrentSystem()
{
    TAllSystems* systems = AllSystems();
    TNSSystem* current = systems ? systems->CurrentSystem() : nullptr;
    // Index -1 and a null system stand for "no current system" in the calls below as well.
    BindKnobsToSystem(this, current ? systems->FCurrent : -1);
    CamerasTitles1->SelectItem(current ? systems->FCurrent : -1);
    FBottom->BindCamera(current);
    FBottom->ShowCamera(current);
}

void TF_SceneFiles::ScrollTo(TVekScrollBar* bar)
{
    // The grid moves one row or column at a time, so the change is replayed in single steps: from
    // 2 to 5 is three times down, from 5 to 3 twice up.
    const int steps = bar->Cur() - bar->PrevCur();
    for (int i = 0; i < std::abs(steps); ++i) {
        if (bar == VScrollBar)
            steps > 0 ? SceneFileGrid1->ScrollDown() : SceneFileGrid1->ScrollUp();
        else
            steps > 0 ? SceneFileGrid1->ScrollRight() : SceneFileGrid1->ScrollLeft();
    }
}

void TF_SceneFiles::CamerasTitles1Click()
{
    TAllSystems* systems = AllSystems();
    const int index = CamerasTitles1->SelectedIndex();
    if (!systems || index < 0)
        return;
    // The title's index is the position in the selection and can serve as the current system
    // directly.
    systems->FCurrent = index;
    ShowCurrentSystem();
    TGroup* focused = SceneFileGrid1->FocusGroup();
    TColumn* column = TSystemStatus::ColumnOf(focused);
    // The focus stays in its column and moves to the clicked row. If nothing is focused or that
    // row has no slot of this type, the focus is left alone.
    if (TGroup* same = column ? column->CellAt(index) : nullptr) {
        same->setFocus();
        // Called directly too, so that mark and knobs are right even when the cell already had the
        // focus and setFocus changes nothing.
        SceneFileGrid1FocusChanged(same);
    }
}

void TF_SceneFiles::SceneFileGrid1FocusChanged(TGroup* group)
{
    // Released before the checks, so a group outside any column leaves no knobs bound to the
    // former row.
    BindKnobsToRow(this, nullptr);
    TColumn* column = TSystemStatus::ColumnOf(group);
    TAllSystems* systems = AllSystems();
    if (!column || !systems)
        return;
    systems->FCurrent = column->PositionOf(group);
    ShowCurrentSystem();
    // At most one column stays marked, since the mark decides where PropagateCommand repeats a
    // command.
    if (TColumn* marked = SceneFileGrid1->MarkedColumn(); marked && marked != column)
        marked->SetMarked(false);
    column->SetMarked(true);
}

void TF_SceneFiles::PropagateCommand(TNSWidget* widget)
{
    // The command is repeated only for a file slot with a link, in a column that is marked.
    TNSFileFunction* slot = SlotOf(*widget);
    auto* cell = dynamic_cast<TGroup*>(widget->parentWidget());
    TColumn* column = TSystemStatus::ColumnOf(cell);
    if (!slot || !slot->FFile || !column || !column->Marked())
        return;
    // Read before the wait below, during which events are handled and the widget's value may
    // change.
    const auto command = static_cast<std::uint8_t>(widget->SentValue());
    // The operator's own command first runs to its end (its dialogs included); the grid stays
    // as it is meanwhile, and the slot lives on even when its device drops it.
    const std::shared_ptr<TNSFileFunction> source = slot->FFile->Files().Hold(slot);
    if (!source)
        return;
    // The wait handles events, so the refresh timer can fire in it. The flag makes RefreshWhenIdle
    // put the rebuild off, which would delete the cell and column still used below.
    FPropagating = true;
    QEventLoop wait;
    // Sleeps between events instead of spinning. A command that is not busy falls straight
    // through.
    while (source->FState == FileStateBusy)
        wait.processEvents(QEventLoop::WaitForMoreEvents);
    FPropagating = false;
    // Saving to USB stays with the operator's own slot, and a canceled command is not carried to
    // the others.
    if (command == FileSaveToUsb || source->FState == FileStateCanceled)
        return;
    for (TGroup* other : column->Cells()) {
        // The operator's cell has already run the command. The others are sent theirs one after
        // another, without waiting for a result.
        if (other == cell)
            continue;
        for (TNSWidget* w : other->Widgets())
            if (TNSFileFunction* slot = SlotOf(*w))
                RepeatCommand(*source, *slot, command);
    }
}

void TF_SceneFiles::But_CamerasClick()
{
    SetShown(false);
    if (SelectCameras(true, false, -1) == CamSelectionOk) {
        // The old cells are bound to slots of the former selection's devices, so they are removed
        // before the new selection is activated. Any other dialog result leaves the grid as it
        // was.
        SceneFileGrid1->Clear();
        CamerasTitles1->Clear();
        if (TAllSystems* systems = AllSystems())
            ActivateSelection(*systems);
        Refresh();
    }
    SetShown(true);
}

// The page is already open, so its own button just rebuilds it.
void TF_SceneFiles::But_SceneFilesActiveClick() { Refresh(); }

void TF_SceneFiles::UpdateDiagnoseButton() { FMenu->UpdateDiagnoseButton(); }

void TF_SceneFiles::LoadSkin()
{
    SetSkinPixmap(FMenu->MainMenu, "Mainmenu", "FileManagement Active.gif");
    SetSkinPixmap(But_SceneFilesActive, "Mainmenu", "MenuButton SceneFiles.gif");
    LoadGridPageSkin({this, FMenu.get(), FBottom.get(), LeftBorder, TopBorder, {But_ScrollUp, But_ScrollDown, But_ScrollLeft, But_ScrollRight},
                      {P_Cameras, P_Functions}},
                     SkinFolder);
    QColor color;
    TCellColors cells;
    // A colour the skin does not supply is skipped, and the parts keep the one they have.
    if (SkinCellColors(cells, SkinFolder))
        SceneFileGrid1->SetCellColors(cells);
    if (SkinColor(color, SkinFolder, "Functions", "SelectedColor"))
        SceneFileGrid1->SetSelectionColor(color);
    if (SkinColor(color, SkinFolder, "Functions", "Font")) {
        SetFontColor(CamerasTitles1, color);
        SetFontColor(FunctionsTitles1, color);
        SetFontColor(SceneFileGrid1, color);
    }
    // Rebuilds the grid last, when the new colours are set.
    Refresh();
}

bool TF_SceneFiles::event(QEvent* event)
{
    // A change of state updates the alarm display in the grid and the menu's diagnose button
    // together, without a rebuild.
    const auto stateChanged = [this] {
        SceneFileGrid1->SetDiagnose(SelectionHasDiagnoseAlarm());
        UpdateDiagnoseButton();
    };
    // A message the page takes ends here; other events go on to QWidget.
    return TakePageMessage(event, [this] { LoadSkin(); }, stateChanged) || QWidget::event(event);
}
