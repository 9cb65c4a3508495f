/*
 * Shows the functions of a scene file for editing without a camera behind them, and saves the
 * result or sends it to selected cameras. OpenFile loads FFile, and ShowFile fills the parameter
 * area from its functions, from whose pages the shortcut column is built. The choice of functions
 * lives in the shared active table: opening a file copies the file's selection there, and
 * StoreFile copies it back before writing. The area must be cleared before FFile loads again or is
 * destroyed, because its widgets work on the file's functions.
 */
#include "shell/FFileEdit.h"

#include "controls/FNotification.h"
#include "controls/uDialogParts.h"
#include "controls/uMenuselect.h"
#include "controls/uNewTranBtn.h"
#include "controls/uSpecialPanels.h"
#include "controls/uVisuals.h"
#include "files/FFileDialog.h"
#include "model/uNSGroups.h"
#include "shell/FMain.h"
#include "shell/FSceneFiles.h"
#include "shell/FSendSceneFile.h"
#include "shell/uFormController.h"
#include "shell/uVAParameters.h"

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

const std::string SkinFolder = "File Management";
constexpr int HeaderHeight = 40;
constexpr int CameraTypeLeft = 430;

} // namespace

// The file gets a null system: its functions belong to no camera, so editing them here changes
// only the file.
TF_FileEdit::TF_FileEdit() : FFile(std::make_unique<TNSSceneFile>(nullptr, SceneFileKind))
{
    SetUpPage(this, "F_FileEdit", "Tavrin");

    FShortcuts = std::make_unique<TShortcutColumn>(this, QRect(0, 0, 110, 428),
                                                   [this](TMenuSelectButton* button) { ButtonPanel1ButtonClicked(button); });
    Header = Placed<TBorder>(this, "Header", {110, 0, 438, HeaderHeight});
    Header->SetColor(PageStripColor);
    L_Name = Placed<QLabel>(Header, "L_Name", {12, 0, 250, HeaderHeight}); // the skin's title stands at the right
    L_Name->setFont(PanelFont(14, true));
    SetFontColor(L_Name, Qt::white);
    Vek3Parameters1 = Placed<TVek3Parameters>(this, "Vek3Parameters1", {110, HeaderHeight, 438, 428 - HeaderHeight});
    Vek3Parameters1->Color1 = QColor(213, 217, 219);
    Vek3Parameters1->Color2 = QColor(193, 198, 200);
    // Filling the area shows its pages one by one; the layout at its end builds the shortcuts once.
    Vek3Parameters1->OnRescale = [this](TVek3Parameters*) {
        if (!FFilling)
            FShortcuts->Build(Vek3Parameters1->Pages());
    };
    CreateMenu();
    CreateBottom();

    // Done before any file is opened, because OpenFile puts the file's selection into the active
    // table.
    CopyTable(ActiveTable(), SceneFileSelection());
    LoadSkin();
}

TF_FileEdit::~TF_FileEdit()
{
    // Detached first, so that clearing the area cannot call back into a page that is being
    // destroyed.
    Vek3Parameters1->OnRescale = nullptr;
    Vek3Parameters1->Clear(); // its widgets go before the file's functions
}

void TF_FileEdit::CreateMenu()
{
    FMenu = std::make_unique<TMenuStrip>(this, PageFormColor, FilePageActions());
    FMenu->AddButton("Img_SceneFilesInactive", SceneFilesMenuButton, [] { LeaveFilePage(TFilePageExit::SceneFiles); });
    // This page is the edit page itself, so its own menu button has nothing to do.
    But_EditActive = FMenu->AddButton("But_EditActive", EditMenuButton, [] {});
}

void TF_FileEdit::CreateBottom()
{
    P_FileName = Placed<TFlatPanel>(this, "P_FileName", {0, 428, 642, 52});
    P_FileName->SetColor(PageStripColor);
    // Created before the buttons, so that they lie above this picture.
    BottomBorder = Placed<QLabel>(P_FileName, "BottomBorder", {0, 5, 642, 47});
    const auto button = [this](const char* name, int index, void (TF_FileEdit::*handler)()) {
        // Buttons stand 84 pixels apart from 10 on, so index 4 starts at 346, left of the camera
        // type at 430.
        TNewTranBtn* b = DialogButton(P_FileName, name, 10 + index * 84, 9);
        // The handler is captured by value, because the click comes long after CreateBottom has
        // returned.
        b->OnClick = [this, handler](TNewTranBtn*) { (this->*handler)(); };
        return b;
    };
    But_Load = button("But_Load", 0, &TF_FileEdit::But_LoadClick);
    But_SaveAs = button("But_SaveAs", 1, &TF_FileEdit::But_SaveAsClick);
    But_Filter = button("But_Filter", 2, &TF_FileEdit::But_FilterClick);
    But_Send = button("But_Send", 3, &TF_FileEdit::But_SendClick);
    But_Close = button("But_Close", 4, &TF_FileEdit::But_CloseClick);
    L_CamType = Placed<QLabel>(P_FileName, "L_CamType", {CameraTypeLeft, 5, 642 - CameraTypeLeft - 12, 47});
    L_CamType->setFont(PanelFont(16, true));
    L_CamType->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetFontColor(L_CamType, Qt::white);
}

void TF_FileEdit::But_LoadClick()
{
    std::string fileName;
    if (LoadFileDialog(fileName, true, ".tsf") == FileDialogOk)
        OpenFile(fileName);
}

bool TF_FileEdit::OpenFile(const std::string& fileName)
{
    // The widgets have to go before the load replaces the functions they show. A failed load
    // therefore leaves the area empty.
    Vek3Parameters1->Clear();
    if (!FFile->LoadFromFile(fileName)) {
        ShowNotification(NotifyError, QString("Scene file \"%1\" cannot be read: %2")
                                          .arg(QString::fromStdString(fileName), QString::fromStdString(FFile->Problem())));
        return false;
    }
    // Only the last suffix is dropped: "Studio.A.tsf" gives "Studio.A". A name that is not empty
    // also tells But_SendClick that a file was loaded.
    FName = QFileInfo(QString::fromStdString(fileName)).completeBaseName().toStdString();
    L_Name->setText("Filename: " + QString::fromStdString(FName));
    L_CamType->setText(QString::fromStdString(FFile->CameraType()));
    // Must follow the load, which brings the file's selection, and precede ShowFile, so that the
    // table is in place when the area is filled.
    CopyTable(FFile->Selection(), ActiveTable());
    ShowFile();
    return true;
}

// Expects a cleared area. FFilling mutes OnRescale while the pages are added; it has to be false
// again before LayoutPages, or the shortcuts would not be built.
void TF_FileEdit::ShowFile()
{
    FFilling = true;
    Vek3Parameters1->PopulateFromFunctionList(FFile->Functions());
    FFilling = false;
    Vek3Parameters1->LayoutPages();
    UpdateDiagnoseButton();
}

void TF_FileEdit::But_FilterClick()
{
    // A copy from before the dialog is needed, since the operator's choice changes the active
    // table itself.
    const auto before = std::make_unique<TFunctionTable>(ActiveTable());
    if (!VideoAdjustHooks().OpenFunctionSelection())
        return;
    // Confirming without a change does not mark the file selective, and neither does a change in a
    // file of a format version below 2.
    if (*before != ActiveTable() && FFile->Header().FormatVersion() >= 2)
        FFile->SetSelective(true);
    // Any confirmed choice refills the area, even an unchanged one.
    Vek3Parameters1->Clear();
    ShowFile();
}

void TF_FileEdit::But_SaveAsClick()
{
    std::string fileName;
    // The dialog edits a copy, so cancelling keeps the previous comment for the next save.
    std::string comment = FComment;
    if (SaveFileDialog(fileName, comment, FFile->CameraType(), ".tsf") == FileDialogOk)
        SaveFileAs(fileName, comment);
}

bool TF_FileEdit::SaveFileAs(const std::string& fileName, const std::string& comment)
{
    FComment = comment;
    L_Name->setText("Filename : " + QFileInfo(QString::fromStdString(fileName)).completeBaseName());
    return StoreFile(fileName, comment);
}

// Used for saving and for sending, so both write the functions chosen at that moment. A failure is
// reported here, and callers only need to pass the false on.
bool TF_FileEdit::StoreFile(const std::string& fileName, const std::string& comment)
{
    CopyTable(ActiveTable(), FFile->Selection());
    FFile->SetSelective(true);
    if (FFile->SaveToFile(fileName, comment))
        return true;
    ShowNotification(NotifyError, QString("Scene file \"%1\" could not be saved: %2")
                                      .arg(QString::fromStdString(fileName), QString::fromStdString(FFile->Problem())));
    return false;
}

void TF_FileEdit::But_SendClick()
{
    if (FName.empty()) {
        ShowNotification(NotifyNotification, "Load a scene file to send it to the cameras.");
        return;
    }
    const std::vector<std::uint8_t> types = SendableSlotTypes();
    if (types.empty()) {
        ShowNotification(NotifyNotification, "No selected camera takes a scene file.");
        return;
    }
    // No type means that none was chosen, and nothing is sent.
    if (const std::optional<std::uint8_t> type = ChooseSendSlotType(types))
        SendToCameras(*type);
}

bool TF_FileEdit::SendToCameras(std::uint8_t slotType)
{
    // The slots are looked up anew for the chosen type, so the list can be empty although
    // But_SendClick found types before.
    const std::vector<TNSFileFunction*> targets = CameraSlotsOfType(slotType);
    if (targets.empty()) {
        ShowNotification(NotifyNotification, "No selected camera takes a scene file.");
        return false;
    }
    // The cameras take the file's name for the slot, so the copy keeps it.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        ShowNotification(NotifyError, "The scene file cannot be sent: " + folder.errorString());
        return false;
    }
    const std::string copy = folder.filePath(QString::fromStdString(FName + ".tsf")).toStdString();
    // StoreFile has already told the operator about a failure, so no second message follows.
    if (!StoreFile(copy, FComment))
        return false;
    SendSceneFile(copy, targets);
    return true;
}

// Empties the display without asking about changes. The cleared name makes But_SendClick refuse
// until a file is loaded again.
void TF_FileEdit::But_CloseClick()
{
    Vek3Parameters1->Clear();
    FShortcuts->Clear();
    L_Name->clear();
    L_CamType->clear();
    FName.clear();
}

void TF_FileEdit::ButtonPanel1ButtonClicked(TMenuSelectButton* button)
{
    // The button's caption is the key to the page; a caption without a page does nothing. Page
    // indexes start at 0 but ScrollToPage is given one more, so the first page is asked for as 1.
    if (TPage* page = Vek3Parameters1->FindPage(button->ItemText().toStdString()))
        Vek3Parameters1->ScrollToPage(page->PageIndex() + 1);
}

void TF_FileEdit::UpdateDiagnoseButton() { FMenu->UpdateDiagnoseButton(); }

void TF_FileEdit::LoadSkin()
{
    SetSkinPixmap(FMenu->MainMenu, "Mainmenu", "FileManagement Active.gif");
    SetSkinPixmap(But_EditActive, "Mainmenu", "MenuButton Edit.gif");
    QColor color;
    // Each colour is applied only when the skin supplies it, which lets one variable serve all the
    // lookups.
    if (SkinColor(color, SkinFolder, "Form", "Background")) {
        SetPaletteColor(this, QPalette::Window, color);
        Vek3Parameters1->SetColor(color);
        FShortcuts->ButtonPanel1->SetColor(color);
        FMenu->P_RightBorder->SetColor(color);
    }
    FShortcuts->LoadSkin(SkinFolder, "Left Border Edit.gif");
    SetSkinPixmap(BottomBorder, SkinFolder, "Bottom Border.gif");
    QImage picture;
    if (SkinPicture(picture, SkinFolder, "Header.gif"))
        Header->SetBackGround(picture);
    SetButtonPicture(But_Load, SkinFolder, "Button Load.gif");
    SetButtonPicture(But_SaveAs, SkinFolder, "Button SaveAs.gif");
    SetButtonPicture(But_Filter, SkinFolder, "Button Filter.gif");
    SetButtonPicture(But_Send, SkinFolder, "Button Send.gif");
    SetButtonPicture(But_Close, SkinFolder, "Button Close.gif");
    SkinColor(Vek3Parameters1->Color1, SkinFolder, "Functions", "Odd");
    SkinColor(Vek3Parameters1->Color2, SkinFolder, "Functions", "Even");
    if (SkinColor(color, SkinFolder, "Functions", "Font"))
        SetFontColor(this, color);
    if (SkinColor(color, SkinFolder, "Shortcuts", "Up"))
        FShortcuts->ButtonPanel1->SetButtonColorUp(color);
    if (SkinColor(color, SkinFolder, "Shortcuts", "Down"))
        FShortcuts->ButtonPanel1->SetButtonColorDown(color);
    if (SkinColor(color, SkinFolder, "Shortcuts", "Font"))
        SetFontColor(FShortcuts->ButtonPanel1, color);
}

bool TF_FileEdit::event(QEvent* event)
{
    // The skin is loaded first, so that the area is refilled with the new row colours already set.
    const auto skinChanged = [this] {
        LoadSkin();
        Vek3Parameters1->Clear();
        ShowFile();
    };
    // A message taken by the page ends here; the base class sees only the others.
    return TakePageMessage(event, skinChanged, [this] { UpdateDiagnoseButton(); }) || QWidget::event(event);
}
