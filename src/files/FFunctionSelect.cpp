/*
 * Runs a modal dialog in which the operator ticks functions, and turns the ticks into the contents
 * of the shared active function table. On opening, the table's selectable entries are put aside in
 * FSavedTable and the table is refilled from the master table, so it holds more than the
 * operator's choice while the dialog is open. Ok rebuilds it from the ticks, and Cancel puts the
 * saved entries back. Selections can also be written to and read from ".fsf" files, and a
 * successful load ends the dialog like Ok. The scroll bar and the list drive each other through
 * callbacks, with FScrollGuard stopping the echo.
 */
#include "files/FFunctionSelect.h"

#include <QString>

#include <algorithm>
#include <utility>

#include "common/uSkins.h"
#include "controls/FNotification.h"
#include "controls/uDialogParts.h"
#include "controls/uNewTranBtn.h"
#include "controls/uScrollBar.h"
#include "controls/uSelectionPanels.h"
#include "controls/uSpecialPanels.h"
#include "controls/uVisuals.h"
#include "files/FFileDialog.h"
#include "model/uNSSceneFile.h"

namespace {

const std::string SkinFolder = "Function Selection";
const std::string Extension = ".fsf";
const QColor BorderColor(48, 48, 48);
constexpr int ClientWidth = 435;
constexpr int ClientHeight = 427;
constexpr int BorderWidth = 50;
constexpr int BorderHeight = 375;
constexpr int HeaderHeight = 40;
constexpr int ButtonWidth = 74;
constexpr int ButtonHeight = 37;
constexpr int ButtonGap = 5;
constexpr int ButtonMargin = 10;
constexpr int ScrollStep = 30; // one line of the list, in pixels

QString Q(const std::string& text) { return QString::fromStdString(text); }

} // namespace

TF_FunctionSelect::TF_FunctionSelect(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    SetUpDialog(this, "F_FunctionSelect", ClientWidth, ClientHeight);
    setWindowTitle("Function Select");
    setModal(true);
    setFont(PanelFont(15, true));
    SetPaletteColor(this, QPalette::Window, DialogPanelColor);

    // The parts must exist before LoadSkin and FillList, which use their pointers unchecked. The
    // scroll callbacks are connected only after the list is filled, so one ScrollInfoUpdate at the
    // end sets up the bar instead of one for each change.
    Header = Placed<TBorder>(this, "Header", QRect(BorderWidth, 0, ClientWidth - BorderWidth, HeaderHeight));
    Header->SetColor(BorderColor);
    CreateLeftBorder();
    CreateFunctions();
    CreateBottom();
    LoadSkin();
    FillList();
    VScrollBar->OnCurChange = [this](TVekScrollBar*) { ScrollTo(); };
    FunctionsPanel->OnChange = [this](TFunctionsPanel*) { ScrollInfoUpdate(); };
    ScrollInfoUpdate();
}

// Qt deletes the child widgets in the base class destructor, after this class's own members are
// gone. The callbacks capture this, so they are cut first; a late change in a child would
// otherwise reach a half-destroyed dialog.
TF_FunctionSelect::~TF_FunctionSelect()
{
    FunctionsPanel->OnChange = nullptr;
    VScrollBar->OnCurChange = nullptr;
}

void TF_FunctionSelect::CreateLeftBorder()
{
    const TListDialogBorder border = CreateListDialogBorder(this);
    LeftBorder = border.Border;
    But_ScrollUp = border.ScrollUp;
    VScrollBar = border.Bar;
    But_ScrollDown = border.ScrollDown;
    But_ScrollUp->OnClick = [this](TNewTranBtn*) { But_ScrollUpClick(); };
    But_ScrollDown->OnClick = [this](TNewTranBtn*) { But_ScrollDownClick(); };
}

void TF_FunctionSelect::CreateFunctions()
{
    FunctionsPanel = Placed<uSelectionPanels::TFunctionsPanel>(
        this, "FunctionsPanel", QRect(BorderWidth + 5, HeaderHeight + 5, ClientWidth - BorderWidth - 10, BorderHeight - HeaderHeight - 10));
    FunctionsPanel->setFont(PanelFont(14, true));
    // Looks the table up at each call, so the answer follows FillList's refill and later changes.
    FunctionsPanel->ActiveTableHolds = [](std::uint16_t id) { return ActiveTable()[id] != nullptr; };
}

void TF_FunctionSelect::CreateBottom()
{
    P_Bottom = Placed<TFlatPanel>(this, "P_Bottom", QRect(0, BorderHeight, ClientWidth, ClientHeight - BorderHeight));
    P_Bottom->SetColor(DialogPanelColor);
    // Centres the buttons: the panel is 427 - 375 = 52 high, so top is (52 - 37) / 2 = 7.
    const int top = (P_Bottom->height() - ButtonHeight) / 2;
    const int right = ClientWidth - ButtonMargin;
    But_Save = DialogButton(P_Bottom, "But_Save", ButtonMargin, top);
    But_Load = DialogButton(P_Bottom, "But_Load", ButtonMargin + ButtonWidth + ButtonGap, top);
    But_All = DialogButton(P_Bottom, "But_All", ButtonMargin + 2 * (ButtonWidth + ButtonGap), top);
    // The right-hand pair is placed from the right edge: right is 425, so Ok starts at 272 and
    // Cancel at 351, ending on the margin.
    But_Ok = DialogButton(P_Bottom, "But_Ok", right - 2 * ButtonWidth - ButtonGap, top);
    But_Cancel = DialogButton(P_Bottom, "But_Cancel", right - ButtonWidth, top);
    for (auto [button, handler] :
         {std::pair{But_Save, &TF_FunctionSelect::But_SaveClick}, std::pair{But_Load, &TF_FunctionSelect::But_LoadClick},
          std::pair{But_All, &TF_FunctionSelect::But_AllClick}, std::pair{But_Ok, &TF_FunctionSelect::But_OkClick},
          std::pair{But_Cancel, &TF_FunctionSelect::But_CancelClick}})
        button->OnClick = [this, handler](TNewTranBtn*) { (this->*handler)(); };
}

void TF_FunctionSelect::LoadSkin()
{
    TColor color;
    if (ReadSkinColor(color, SkinFolder, "Form", "Background")) {
        SetPaletteColor(this, QPalette::Window, ToQColor(color));
        P_Bottom->SetColor(ToQColor(color));
    }
    // A colour is set only when the skin supplies its key; otherwise the panel keeps the one it
    // has.
    for (const auto& [key, setter] : {std::pair{"Color1", &uSelectionPanels::TFunctionsPanel::SetParentColor},
                                      std::pair{"Color2", &uSelectionPanels::TFunctionsPanel::SetChildColor},
                                      std::pair{"Color3", &uSelectionPanels::TFunctionsPanel::SetSymbolColor},
                                      std::pair{"Down", &uSelectionPanels::TFunctionsPanel::SetSelectedColor},
                                      std::pair{"Font", &uSelectionPanels::TFunctionsPanel::SetFontColor}})
        if (ReadSkinColor(color, SkinFolder, "Functions", key))
            (FunctionsPanel->*setter)(ToQColor(color));
    Header->SetBackGround(LoadSkinPicture(SkinFolder, "Header.gif"));
    LeftBorder->SetBackGround(LoadSkinPicture(SkinFolder, "Left Border.gif"));
    for (const auto& [button, fileName] :
         {std::pair{But_ScrollUp, "Scroll Up.gif"}, std::pair{But_ScrollDown, "Scroll Down.gif"}, std::pair{But_Ok, "Button Ok.gif"},
          std::pair{But_Cancel, "Button Cancel.gif"}, std::pair{But_Load, "Button Load.gif"}, std::pair{But_Save, "Button Save.gif"},
          std::pair{But_All, "Button All.gif"}})
        SetButtonPicture(button, SkinFolder, fileName);
}

// The order matters: the saved table must be taken before the refill, or Cancel would restore the
// master's functions and every one of them would come up ticked.
void TF_FunctionSelect::FillList()
{
    FSavedTable = std::make_unique<TFunctionTable>();
    FilterTable(ActiveTable(), *FSavedTable, SelectableGroups);
    FillFromMaster(ActiveTable(), SelectableGroups);
    for (std::uint16_t id : FunctionIds()) {
        FunctionsPanel->AddFunction(id);
        if ((*FSavedTable)[id])
            Tick(id);
    }
}

// An id without a line in the list is ignored, which lets But_LoadClick pass on whatever ids a
// file holds.
void TF_FunctionSelect::Tick(std::uint16_t id)
{
    if (uSelectionPanels::TChildPanel* line = FunctionsPanel->FunctionLine(id))
        line->SetSelected(true);
}

// Entries come from the master table and the ticks from the panel, so the target may be the active
// table itself: clearing it first loses no choice.
void TF_FunctionSelect::TickedInto(TFunctionTable& table) const
{
    ClearTable(table);
    for (std::uint16_t id : FunctionIds())
        if (FunctionsPanel->IsSelected(id))
            CopyEntry(MasterTable(), table, id);
}

void TF_FunctionSelect::But_OkClick()
{
    TickedInto(ActiveTable());
    FResult = FunctionSelectOk;
    accept();
}

void TF_FunctionSelect::But_CancelClick() { reject(); }

// Overrides QDialog's virtual function so that Escape and closing the window also restore the
// table, not just the Cancel button.
void TF_FunctionSelect::reject()
{
    ClearTable(ActiveTable());
    FilterTable(*FSavedTable, ActiveTable(), SelectableGroups);
    FResult = FunctionSelectCancel;
    QDialog::reject();
}

void TF_FunctionSelect::But_AllClick() { FunctionsPanel->SetAll(true); }

void TF_FunctionSelect::But_SaveClick()
{
    std::string fileName;
    std::string comment;
    if (SaveFileDialog(fileName, comment, "", Extension) != FileDialogOk)
        return;
    // Only the file's own selection is filled here. The active table stays as it is and the dialog
    // stays open, whether or not saving succeeds.
    TFilterFile file(nullptr, SceneFileKind);
    TickedInto(file.Selection());
    if (!file.SaveToFile(fileName, comment))
        ShowNotification(NotifyError, QString("Function selection \"%1\" could not be saved: %2").arg(Q(fileName), Q(file.Problem())));
}

void TF_FunctionSelect::But_LoadClick()
{
    std::string fileName;
    if (LoadFileDialog(fileName, true, Extension) != FileDialogOk)
        return;
    TFilterFile file(nullptr, SceneFileKind);
    // A file that cannot be read leaves the present ticks untouched, since they are cleared only
    // after this check.
    if (!file.LoadFromFile(fileName)) {
        ShowNotification(NotifyError, QString("Function selection \"%1\" cannot be read: %2").arg(Q(fileName), Q(file.Problem())));
        return;
    }
    // The file replaces the ticks rather than adding to them.
    FunctionsPanel->SetAll(false);
    for (std::size_t id = 0; id < FunctionTableSize; ++id)
        if (file.Selection()[id])
            Tick(std::uint16_t(id));
    But_OkClick();
}

void TF_FunctionSelect::But_ScrollUpClick() { VScrollBar->SetCur(VScrollBar->Cur() - ScrollStep); }

void TF_FunctionSelect::But_ScrollDownClick() { VScrollBar->SetCur(VScrollBar->Cur() + ScrollStep); }

// Passes the bar's movement on as a difference: going from 60 to 90 gives ScrollBy -30. Calls made
// while ScrollInfoUpdate sets the bar are dropped, because the list is already where it should be.
void TF_FunctionSelect::ScrollTo()
{
    if (FScrollGuard != GuardIdle)
        return;
    FScrollGuard = GuardBarScrollsList;
    FunctionsPanel->ScrollBy(VScrollBar->PrevCur() - VScrollBar->Cur());
    FScrollGuard = GuardIdle;
}

// Fits the bar to the list. With the panel 325 high, a content height of 500 gives a maximum of
// 175, and a list that fits gives 0 rather than a negative range. The maximum goes first so that
// the offset is set against the new range.
void TF_FunctionSelect::ScrollInfoUpdate()
{
    if (FScrollGuard == GuardBarScrollsList)
        return;
    FScrollGuard = GuardListMovesBar;
    VScrollBar->SetMax(std::max(0, FunctionsPanel->ContentHeight() - FunctionsPanel->height()));
    VScrollBar->SetCur(FunctionsPanel->ScrollOffset());
    FScrollGuard = GuardIdle;
}

int ShowFunctionSelect()
{
    TF_FunctionSelect dialog;
    dialog.exec();
    return dialog.Result();
}
