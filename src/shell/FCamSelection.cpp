/*
 * Lets the operator choose cameras, one, several or by group, and keeps the choice in the
 * TAllSystems object that the dialogs share. Opening records the selection and the group in force,
 * the buttons then follow the systems on line, and Ok writes the pressed buttons back while Cancel
 * restores the record. One long-lived dialog also runs the continuous search without being shown;
 * a second one is built when that one is already open. The functions at the end read, write and
 * shorten the groups file and keep the stored group indices in step with it.
 */
#include "shell/FCamSelection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>

#include "common/uColors.h"
#include "common/uPaths.h"
#include "common/uSkins.h"
#include "controls/FNotification.h"
#include "controls/uDialogParts.h"
#include "controls/uNewTranBtn.h"
#include "controls/uPanelEvents.h"
#include "controls/uScrollBar.h"
#include "controls/uVisuals.h"
#include "files/uCameraButtons.h"
#include "model/uNSSystem.h"
#include "shell/FCamSelectOptions.h"
#include "shell/uFormController.h"

namespace {

const std::string SkinFolder = "Camera Selection";
const QColor PressedColor(36, 204, 200);
constexpr int FormBorder = 2;
constexpr int ClientWidth = 568;
constexpr int ClientHeight = 348;
constexpr int CreateGroupShrink = 20;
constexpr int ButtonColumns = 10;
constexpr int VisibleRows = 3;
constexpr int ButtonGridWidth = 490;
constexpr int ButtonGridHeight = 147;
constexpr int ScrollColumnWidth = 50;
constexpr int GroupRowHeight = 97;
constexpr int BottomBarHeight = 51;
constexpr std::int32_t ContinuousSearchGroup = 1; // the built-in "Cont. Search"

// Built by the first call of CameraSelectionDialog and deleted by FreeCameraSelection; null before
// and after.
TF_CamSelection* TheDialog = nullptr;
// Keeps the damage warning from coming up at every load, until a save succeeds.
bool DamageReported = false;

QString CameraGroupsPath()
{
    return QDir(QString::fromStdString(Paths().ProgramFolder)).filePath(QStringLiteral("CameraGroups.dat"));
}

// isVisible would be false for every button while the dialog itself is not shown, and the buttons
// are counted before exec and during a continuous search in the background.
bool IsShown(const TCameraButton* button) { return !button->isHidden(); }

// Reads a skin colour of the page; a missing key leaves everything as it is.
template <typename Apply>
void ApplySkinColor(const char* section, const char* key, Apply apply)
{
    TColor color;
    if (ReadSkinColor(color, SkinFolder, section, key))
        apply(ToQColor(color));
}

} // namespace

TF_CamSelection::TF_CamSelection(TAllSystems& systems, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), FSystems(systems)
{
    SetUpDialog(this, "F_CamSelection", ClientWidth, ClientHeight);
    setModal(true);
    BuildForm();
    LoadSkin();
    // PrepareButtons loads the skin again, so this colour lasts only where the skin has no Down
    // colour of its own.
    CamButtonPanel1->SetDownColor(PressedColor);
    CameraGroups->SetDownColor(PressedColor);
    CamButtonPanel1->SetGrouping(true);
    VScrollBar->OnCurChange = [this](TVekScrollBar*) { ScrollTo(); };
    CamButtonPanel1->OnClick = [this](QWidget* sender) { CamButtonPanel1Click(sender); };
    CameraGroups->OnClick = [this](QWidget* sender) { CameraGroupsClick(sender); };
    LayoutForm();
}

void TF_CamSelection::BuildForm()
{
    Header = Named(new TBorder(this), "Header");
    Header->SetColor(QColor(48, 48, 48));
    // The panels get no geometry here, because LayoutForm places them anew for each mode.
    Panel5 = DialogPanel(this, "Panel5", {});
    TopLeft = Named(new QLabel(Panel5), "TopLeft");
    TopLeft->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    CamButtonPanel1 = Named(new TCamButtonPanel(Panel5), "CamButtonPanel1");
    CamButtonPanel1->SetColor(DialogPanelColor);
    But_ScrollUp = Named(new TNewTranBtn(Panel5), "But_ScrollUp");
    But_ScrollDown = Named(new TNewTranBtn(Panel5), "But_ScrollDown");
    for (TNewTranBtn* button : {But_ScrollUp, But_ScrollDown}) {
        button->resize(50, 50);
        button->SetExtendedReach(true);
    }
    But_ScrollUp->OnClick = [this](TNewTranBtn*) { But_ScrollUpClick(); };
    But_ScrollDown->OnClick = [this](TNewTranBtn*) { But_ScrollDownClick(); };
    VScrollBar = Named(new TVekScrollBar(Panel5), "VScrollBar");
    VScrollBar->resize(15, 43);
    VScrollBar->SetMax(0);

    Shape1 = Named(new TFlatPanel(this), "Shape1");
    Shape1->SetColor(Qt::black);
    Panel4 = DialogPanel(this, "Panel4", {});
    BottomLeft = Named(new TBorder(Panel4), "BottomLeft");
    CameraGroups = Named(new TCamFiles(Panel4), "CameraGroups");
    CameraGroups->SetColor(DialogPanelColor);
    CameraGroups->setFont(PanelFont(13, true));

    Shape2 = Named(new TFlatPanel(this), "Shape2");
    Shape2->SetColor(Qt::black);
    Panel2 = DialogPanel(this, "Panel2", {});
    But_Options = DialogButton(Panel2, "But_Options", 303, 7);
    But_Ok = DialogButton(Panel2, "But_Ok", 387, 7);
    But_Cancel = DialogButton(Panel2, "But_Cancel", 470, 7);
    But_Options->OnClick = [this](TNewTranBtn*) { But_OptionsClick(); };
    But_Ok->OnClick = [this](TNewTranBtn*) { But_OkClick(); };
    But_Cancel->OnClick = [this](TNewTranBtn*) { But_CancelClick(); };
}

// Creating a group makes the dialog smaller and hides the group row; the camera area takes its place.
void TF_CamSelection::LayoutForm()
{
    // The normal size is 568 x 348 and leaves 564 inside the border; creating a group gives 548 x
    // 328 and 544.
    const int shrink = FCreateGroup ? CreateGroupShrink : 0;
    setFixedSize(ClientWidth - shrink, ClientHeight - shrink);
    const int inner = width() - 2 * FormBorder;
    const bool groupRow = FMultiSelect && !FCreateGroup;

    Header->setGeometry(FormBorder, FormBorder, inner, 31);
    // The rows are stacked from the bottom up. At height 348 the bottom bar starts at 295, the
    // group row at 196 and its black line at 194, which leaves the camera area from 33 to 194, 161
    // high. When a group is created the bar starts at 275 and the area ends at 273, 240 high.
    const int bottomBar = height() - FormBorder - BottomBarHeight;
    Panel2->setGeometry(FormBorder, bottomBar, inner, BottomBarHeight);
    Shape2->setGeometry(FormBorder, bottomBar - 2, inner, 2);
    const int groupTop = bottomBar - 2 - GroupRowHeight;
    Panel4->setGeometry(FormBorder, groupTop, inner, GroupRowHeight);
    Shape1->setGeometry(FormBorder, groupTop - 2, inner, 2);
    Panel4->setVisible(groupRow);
    Shape1->setVisible(groupRow);
    But_Options->setVisible(groupRow);
    BottomLeft->setGeometry(0, 0, 40, GroupRowHeight);
    CameraGroups->setGeometry(40, 0, inner - 40, GroupRowHeight);

    const int cameraTop = FormBorder + 31;
    Panel5->setGeometry(FormBorder, cameraTop, inner, (groupRow ? groupTop - 2 : bottomBar - 2) - cameraTop);
    // The grid and the scroll column keep their widths and TopLeft takes the rest: 24 pixels at an
    // inner width of 564, 4 at 544.
    const int scrollLeft = inner - ScrollColumnWidth;
    const int gridLeft = scrollLeft - ButtonGridWidth;
    TopLeft->setGeometry(0, 0, gridLeft, Panel5->height());
    CamButtonPanel1->setGeometry(gridLeft, 7, ButtonGridWidth, ButtonGridHeight);
    But_ScrollUp->move(scrollLeft, 5);
    VScrollBar->move(scrollLeft + 17, 57);
    But_ScrollDown->move(scrollLeft, 102);
}

void TF_CamSelection::LoadSkin()
{
    TopLeft->setPixmap(QPixmap::fromImage(LoadSkinPicture(SkinFolder, "Top Left Border.gif")));
    BottomLeft->SetBackGround(LoadSkinPicture(SkinFolder, "Bottom Left Border.gif"));
    // The header depends on the mode, which is why PrepareButtons calls LoadSkin again after the
    // mode is set.
    Header->SetBackGround(LoadSkinPicture(SkinFolder, FCreateGroup ? "Header CreateGroup.gif" : "Header CameraSelect.gif"));
    ApplySkinColor("CameraSelect", "Down", [this](const QColor& c) { CamButtonPanel1->SetDownColor(c); });
    ApplySkinColor("CameraSelect", "Up", [this](const QColor& c) { CamButtonPanel1->SetUpColor(c); });
    ApplySkinColor("CameraSelect", "Font", [this](const QColor& c) { SetPaletteColor(CamButtonPanel1, QPalette::WindowText, c); });
    ApplySkinColor("CameraGroup", "Down", [this](const QColor& c) { CameraGroups->SetDownColor(c); });
    ApplySkinColor("CameraGroup", "Up", [this](const QColor& c) { CameraGroups->SetUpColor(c); });
    ApplySkinColor("CameraGroup", "Font", [this](const QColor& c) { SetPaletteColor(CameraGroups, QPalette::WindowText, c); });
    ApplySkinColor("Form", "Background", [this](const QColor& c) {
        for (TFlatPanel* panel : {static_cast<TFlatPanel*>(CamButtonPanel1), static_cast<TFlatPanel*>(BottomLeft), Panel2,
                                  Panel4, Panel5, static_cast<TFlatPanel*>(CameraGroups)})
            panel->SetColor(c);
    });
    SetButtonPicture(But_Options, SkinFolder, "Button Options.gif");
    SetButtonPicture(But_Ok, SkinFolder, "Button Ok.gif");
    SetButtonPicture(But_Cancel, SkinFolder, "Button Cancel.gif");
    SetButtonPicture(But_ScrollUp, SkinFolder, "Scroll Up.gif");
    SetButtonPicture(But_ScrollDown, SkinFolder, "Scroll Down.gif");
}

int TF_CamSelection::SelectCameras(bool multiSelect, bool createGroup, std::int32_t groupIndex)
{
    Prepare(multiSelect, createGroup, groupIndex);
    // Set before exec, so that a dialog closed by any way other than Finish counts as cancelled.
    FResult = CamSelectionCancelled;
    exec();
    return FResult;
}

void TF_CamSelection::Prepare(bool multiSelect, bool createGroup, std::int32_t groupIndex)
{
    FMultiSelect = multiSelect;
    FCreateGroup = createGroup;
    // When a group is created or edited this is the group whose members start pressed, -1 for a
    // new one. Otherwise the caller's index is ignored and the group in force counts.
    FGroupIndex = createGroup ? groupIndex : FSystems.FCurrentGroup;
    PrepareButtons();
}

void TF_CamSelection::StartContinuousSearch()
{
    // Both members must be set before Prepare: it takes the group from FCurrentGroup, and the
    // RefreshButtons at its end selects and activates the cameras only when FContinuousSearch is
    // set. The dialog is not shown.
    FSystems.FCurrentGroup = ContinuousSearchGroup;
    FContinuousSearch = true;
    Prepare(true, false, ContinuousSearchGroup);
}

bool TF_CamSelection::Online(int number) const
{
    // A number without a system counts as off line.
    const TNSSystem* system = FSystems.SystemByNumber(number);
    return system && system->Online();
}

// Sets the dialog up for one use. The order matters: the groups are loaded before one is selected,
// the state for Cancel is recorded before RefreshButtons can change the selection, and the buttons
// are pressed before RefreshButtons decides which of them stay.
void TF_CamSelection::PrepareButtons()
{
    LoadCameraGroups(*CameraGroups);
    CameraGroups->Select(FGroupIndex);
    TNSSystem* current = FSystems.CurrentSystem();
    for (int number = 1; number <= TCamButtonPanel::ButtonCount; ++number) {
        TCameraButton* button = CamButtonPanel1->Button(number);
        const bool online = Online(number);
        button->setEnabled(online);
        button->setHidden(!online);
        TNSSystem* system = FSystems.SystemByNumber(number);
        // But_CancelClick compares the selection with this record, camera by camera.
        FSelectedAtOpen[number] = FSystems.Selection().IndexOf(system) >= 0;
        // Single selection shows only the current camera pressed.
        button->setChecked(FSelectedAtOpen[number] && (FMultiSelect || system == current));
    }
    // The second half of the record for Cancel: the group that goes back into FCurrentGroup.
    FGroupAtOpen = CameraGroups->Selected();
    LoadSkin();
    LayoutForm();

    if (FCreateGroup) {
        // Built-in groups and -1 give no members. The members are pressed and shown even when
        // their systems are off line, and RefreshButtons leaves such buttons alone in this mode,
        // so editing a group does not lose a camera that happens to be away.
        if (const TCamFile* group = FGroupIndex > 1 ? CameraGroups->Get(FGroupIndex) : nullptr)
            for (std::uint8_t member : group->Members())
                CamButtonPanel1->SetButtonState(member, TCamButtonPanel::StateEnabled | TCamButtonPanel::StateDown
                                                            | TCamButtonPanel::StateShown);
    } else if (FMultiSelect && FGroupIndex >= 2) {
        ShowGroupMembers(FGroupIndex, false);
    }
    RefreshButtons();
}

// Shows the group's members (with onlineOnly, only the enabled ones of systems on line) and hides
// every other camera, so that a group limits the buttons to its members. Group creation hides nothing.
void TF_CamSelection::ShowGroupMembers(std::int32_t group, bool onlineOnly)
{
    // An index without a group changes no button.
    const TCamFile* tile = CameraGroups->Get(group);
    if (!tile)
        return;
    // Indexed by camera number, slot 0 unused, so ButtonCount must stay below 100. Numbers outside
    // the range are dropped before they can index the array. Members 3 and 7 leave buttons 3 and 7
    // shown and, outside group creation, hide the others.
    std::array<bool, 100> member{};
    for (std::uint8_t number : tile->Members())
        if (number >= 1 && number <= TCamButtonPanel::ButtonCount)
            member[number] = true;
    for (int number = 1; number <= TCamButtonPanel::ButtonCount; ++number) {
        TCameraButton* button = CamButtonPanel1->Button(number);
        if (member[number] && (!onlineOnly || (button->isEnabled() && Online(number))))
            button->show();
        else if (!FCreateGroup)
            button->hide();
    }
}

// Brings the buttons in step with the systems on line. It runs at opening, after the group options
// and at each system change, so it keeps the presses of cameras still on line and releases only
// those that went away.
void TF_CamSelection::RefreshButtons()
{
    for (int number = 1; number <= TCamButtonPanel::ButtonCount; ++number) {
        TCameraButton* button = CamButtonPanel1->Button(number);
        const bool online = Online(number);
        if (online) {
            button->setEnabled(true);
            button->show();
        } else if (!FCreateGroup) {
            button->setEnabled(false);
            button->setChecked(false);
            button->hide();
        }
        // A continuous search takes in each camera that comes on line.
        if (online && FContinuousSearch && FMultiSelect)
            button->setChecked(true);
    }
    // No group, a built-in group and group creation all go by the members of group 0 that are on
    // line. A group of the operator's own shows its members without asking whether they are on
    // line, so this must follow the loop above, whose hiding it partly takes back.
    const std::int32_t group = CameraGroups->Selected();
    if (group < 2 || FCreateGroup)
        ShowGroupMembers(0, true);
    else
        ShowGroupMembers(group, false);
    // The selection has to be settled first, because ActivateSelection switches each system by it.
    // A returning camera that is still off line is not made current: ApplySelection sets the
    // current one only when it is on line.
    if (FContinuousSearch) {
        // The camera the operator worked on takes over again as soon as it is back.
        ApplySelection(FSystems.FReturningCurrent > 0 ? FSystems.FReturningCurrent : CurrentNumber());
        ActivateSelection(FSystems);
    }
    int shown = 0;
    for (int number = 1; number <= TCamButtonPanel::ButtonCount; ++number)
        shown += IsShown(CamButtonPanel1->Button(number)) ? 1 : 0;
    const int fullRows = VisibleRows * ButtonColumns;
    // The maximum is the number of rows beyond the three visible ones, rounded up: 30 buttons give
    // 0, 31 give 1, and 45 give (45 - 30 + 9) / 10 = 2.
    VScrollBar->SetMax(shown <= fullRows ? 0 : (shown - fullRows + ButtonColumns - 1) / ButtonColumns);
    CamButtonPanel1->Layout();
}

int TF_CamSelection::CurrentNumber() const
{
    // 0 stands for no current camera; ApplySelection then leaves FCurrent alone.
    const TNSSystem* current = FSystems.CurrentSystem();
    return current ? current->Number() : 0;
}

void TF_CamSelection::ApplySelection(int current)
{
    // Carries the buttons over into the shared selection. A camera is added when its button is
    // enabled, pressed and shown at once, so one hidden by a group does not count, or when it is
    // on line during a continuous search. Systems already selected are not added twice.
    TSelectedSystems& selection = FSystems.Selection();
    constexpr std::uint8_t chosen = TCamButtonPanel::StateEnabled | TCamButtonPanel::StateDown | TCamButtonPanel::StateShown;
    for (int number = 1; number <= TCamButtonPanel::ButtonCount; ++number) {
        TNSSystem* system = FSystems.SystemByNumber(number);
        const bool online = Online(number);
        const bool selected = selection.IndexOf(system) >= 0;
        if (CamButtonPanel1->GetButtonState(number) == chosen || (FContinuousSearch && online)) {
            if (!selected)
                selection.Add(system);
        } else if (selected && (FMultiSelect || (FContinuousSearch && !online))) {
            // Single selection gets here only for a camera that went off line during a continuous
            // search. Otherwise the cameras selected before stay, and the tapped one merely
            // becomes the current one.
            selection.Remove(system);
        }
    }
    // FCurrent is a position in the selection and not a camera number, so it is looked up after
    // all adding and removing.
    if (current >= 1 && current <= TCamButtonPanel::ButtonCount && Online(current))
        FSystems.FCurrent = selection.IndexOf(FSystems.SystemByNumber(current));
}

void TF_CamSelection::Finish(int result)
{
    // Stored before done ends exec, because SelectCameras returns it right afterwards.
    FResult = result;
    done(result == CamSelectionOk ? Accepted : Rejected);
}

void TF_CamSelection::CamButtonPanel1Click(QWidget* sender)
{
    // With several cameras to choose, a tap only changes the button and Ok decides. In single
    // selection the tap is the decision and closes the dialog.
    auto* button = qobject_cast<TCameraButton*>(sender);
    if (FMultiSelect || !button)
        return;
    // Without a group of the operator's own, a tap that leaves the button released chooses nothing
    // and the dialog stays open. Within such a group the tapped camera is taken either way and
    // pressed again below.
    if (FGroupIndex <= 1 && !button->isChecked())
        return;
    button->setChecked(true);
    FSystems.FReturningCurrent = 0; // the operator's own choice: no camera that is away takes over again
    // The button's text is its camera number.
    ApplySelection(button->text().toInt());
    Finish(CamSelectionOk);
}

void TF_CamSelection::CameraGroupsClick(QWidget* sender)
{
    auto* tile = qobject_cast<TCamFile*>(sender);
    if (!tile)
        return;
    // The tile's position in CameraGroups is the group's index, the same one that Selected and
    // FCurrentGroup use.
    std::int32_t tapped = 0;
    while (CameraGroups->Get(tapped) != tile)
        ++tapped;
    const std::int32_t selected = CameraGroups->Selected();
    if (selected < 2)
        ShowGroupMembers(0, true);
    else
        ShowGroupMembers(tapped, false);
    // The presses are built anew from the group: none remain from before, and members that are
    // hidden or disabled are not pressed.
    CamButtonPanel1->ClearDown();
    if (selected == tapped)
        for (std::uint8_t member : tile->Members())
            if (TCameraButton* button = CamButtonPanel1->Button(member); button && IsShown(button) && button->isEnabled())
                button->setChecked(true);
    CamButtonPanel1->Layout();
    // A tap that leaves its tile unselected puts no group in force, which is -1.
    FSystems.FCurrentGroup = selected == tapped ? tapped : -1;
    FContinuousSearch = selected == ContinuousSearchGroup;
    // A group of the operator's own, index 2 or higher, is a complete choice and closes the dialog
    // as Ok does. A built-in group or none keeps it open for single cameras.
    if (FMultiSelect && FSystems.FCurrentGroup > 1) {
        ApplySelection(CurrentNumber());
        Finish(CamSelectionOk);
        return;
    }
    FGroupIndex = FSystems.FCurrentGroup;
}

void TF_CamSelection::But_OkClick()
{
    // The current number is read before the selection changes, so the same camera stays current
    // even if its position moves.
    ApplySelection(CurrentNumber());
    Finish(CamSelectionOk);
}

void TF_CamSelection::But_CancelClick()
{
    // Tapping a group writes FCurrentGroup at once, and a refresh during a continuous search
    // changes the selection, so both are put back to the record made at opening. Only cameras that
    // differ from it are touched: one added since is removed, one removed since is added again.
    if (!FCreateGroup) {
        FSystems.FCurrentGroup = FGroupAtOpen;
        FContinuousSearch = FGroupAtOpen == ContinuousSearchGroup;
        TSelectedSystems& selection = FSystems.Selection();
        for (int number = 1; number <= TCamButtonPanel::ButtonCount; ++number) {
            TNSSystem* system = FSystems.SystemByNumber(number);
            const bool selected = selection.IndexOf(system) >= 0;
            if (selected && !FSelectedAtOpen[number])
                selection.Remove(system);
            else if (!selected && FSelectedAtOpen[number])
                selection.Add(system);
        }
    }
    Finish(CamSelectionCancelled);
}

void TF_CamSelection::But_OptionsClick()
{
    // The options dialog works on its own copy and saves to the file, so the groups are read back
    // from there. If a group was deleted, GroupDeleted has already corrected the shared dialog's
    // FGroupIndex before it is selected again.
    EditGroups();
    LoadCameraGroups(*CameraGroups);
    CameraGroups->Select(FGroupIndex);
    RefreshButtons(); // the group in force may have new members, or be gone
}

void TF_CamSelection::GroupDeleted(std::int32_t index)
{
    // Both indices must follow a deletion: FGroupIndex is selected again after the options, and
    // Cancel writes FGroupAtOpen into FCurrentGroup.
    FGroupIndex = GroupIndexAfterDelete(FGroupIndex, index);
    FGroupAtOpen = GroupIndexAfterDelete(FGroupAtOpen, index);
}

void TF_CamSelection::But_ScrollUpClick() { VScrollBar->StepUp(); }

void TF_CamSelection::But_ScrollDownClick() { VScrollBar->StepDown(); }

void TF_CamSelection::ScrollTo()
{
    // The panel scrolls one step per call, so the difference is walked: from 1 to 3 the first loop
    // runs twice and the second not at all.
    for (int step = VScrollBar->PrevCur(); step < VScrollBar->Cur(); ++step)
        CamButtonPanel1->ScrollDown();
    for (int step = VScrollBar->Cur(); step < VScrollBar->PrevCur(); ++step)
        CamButtonPanel1->ScrollUp();
}

bool TF_CamSelection::event(QEvent* event)
{
    // Systems coming and going reach the buttons this way; during a continuous search the same
    // refresh also selects and activates them.
    if (event->type() == PanelEventType(WM_SYSTEMCHANGE)) {
        RefreshButtons();
        return true;
    }
    return QDialog::event(event);
}

void TF_CamSelection::keyPressEvent(QKeyEvent* event)
{
    // QDialog would close on Escape without restoring the selection and the group, so the key
    // takes the way of the Cancel button.
    if (event->key() == Qt::Key_Escape)
        But_CancelClick();
    else
        QDialog::keyPressEvent(event);
}

// --- the program's dialog ---

TF_CamSelection& CameraSelectionDialog()
{
    if (!TheDialog) {
        // Systems announce themselves afresh while the operator chooses.
        AllSystems()->AllOffline();
        TheDialog = new TF_CamSelection(*AllSystems());
        FormController().SetCameraSelectionDialog(TheDialog);
        // Widgets have to be gone before the application object is, so the dialog is deleted when
        // the event loop ends.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, FreeCameraSelection);
    }
    return *TheDialog;
}

int SelectCameras(bool multiSelect, bool createGroup, std::int32_t groupIndex)
{
    // The shared dialog may be open already, as when a group is created or edited from its own
    // options. Using it again would overwrite its mode, its group and its record for Cancel, so a
    // second dialog is built for this one question.
    TF_CamSelection& dialog = CameraSelectionDialog();
    if (!dialog.isVisible())
        return dialog.SelectCameras(multiSelect, createGroup, groupIndex);
    TF_CamSelection second(*AllSystems());
    return second.SelectCameras(multiSelect, createGroup, groupIndex);
}

// Builds the shared dialog if need be, but does not open it.
void StartContinuousSearch() { CameraSelectionDialog().StartContinuousSearch(); }

bool ShowCameraSelection() { return SelectCameras(false, false, -1) == CamSelectionOk; }

void ActivateSelection(TAllSystems& systems)
{
    // Goes through all numbers and not just the selected ones, so that a camera dropped from the
    // selection is deactivated. Finish does not call this; closing the dialog changes only the
    // selection.
    for (int number = TAllSystems::FirstNumber; number <= TAllSystems::LastNumber; ++number) {
        TNSSystem* system = systems.SystemByNumber(number);
        if (systems.Selection().IndexOf(system) >= 0)
            system->Activate();
        else
            system->Deactivate();
    }
}

void FreeCameraSelection()
{
    delete TheDialog;
    // With the pointer cleared, a later CameraSelectionDialog builds a new dialog instead of using
    // a deleted one.
    TheDialog = nullptr;
}

std::vector<std::uint8_t> SelectedNumbers(TAllSystems& systems)
{
    // The numbers come in the order of the selection, not sorted, and each must fit into one byte.
    std::vector<std::uint8_t> numbers;
    for (std::size_t i = 0; i < systems.Selection().Count(); ++i)
        numbers.push_back(static_cast<std::uint8_t>(systems.Selection().At(i)->Number()));
    return numbers;
}

// --- the groups file ---

void LoadCameraGroups(TCamFiles& groups)
{
    QFile file(CameraGroupsPath());
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing file is no error: the groups are loaded from empty data and the operator gets
        // no message.
        groups.LoadFromStream({});
        // A file that is there but cannot be read is not the same as no groups: say so.
        if (file.exists())
            ShowNotification(NotifyError, QStringLiteral("The camera groups file cannot be read (%1).").arg(file.errorString()));
        return;
    }
    const QString error = groups.LoadFromStream(file.readAll());
    if (error.isEmpty() || DamageReported)
        return;
    DamageReported = true;
    ShowNotification(NotifyWarning, QStringLiteral("The camera groups file is damaged (%1). Only the groups before the "
                                                   "damage are available.")
                                         .arg(error));
}

void SaveCameraGroups(const TCamFiles& groups)
{
    // After a successful save the warning is armed again, so damage found later is reported.
    if (groups.SaveToFile(CameraGroupsPath()))
        DamageReported = false;
    else
        ShowNotification(NotifyError, QStringLiteral("The camera groups could not be saved."));
}

void DeleteCameraGroup(TCamFiles& groups, std::int32_t index)
{
    // When nothing was deleted, neither the file nor an index may change.
    if (!groups.Delete(index))
        return;
    SaveCameraGroups(groups);
    if (TAllSystems* systems = AllSystems())
        systems->FCurrentGroup = GroupIndexAfterDelete(systems->FCurrentGroup, index);
    // The pointer is tested directly, because CameraSelectionDialog would build the dialog and set
    // all systems off line just to correct an index.
    if (TheDialog)
        TheDialog->GroupDeleted(index);
}
