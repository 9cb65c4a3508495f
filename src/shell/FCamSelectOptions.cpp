/*
 * Lets the operator manage his camera groups on a hidden copy of the groups file. Each button
 * follows the same path: pick a group or cameras, ask for a name where one is needed, change
 * FGroups and write the file. Any step that is cancelled ends the action before FGroups is
 * touched. The cameras chosen come back through the selection of AllSystems, not through the
 * dialog that asked for them.
 */
#include "shell/FCamSelectOptions.h"

#include "common/uColors.h"
#include "common/uSkins.h"
#include "controls/FNotification.h"
#include "controls/uDialogParts.h"
#include "controls/uNewTranBtn.h"
#include "controls/uVisuals.h"
#include "files/FKeyBoard.h"
#include "files/uCameraButtons.h"
#include "model/uNSSystem.h"
#include "shell/FCamSelection.h"
#include "shell/FGroupSelection.h"

namespace {

const std::string SkinFolder = "Camselect Options";
constexpr int ClientWidth = 300;
constexpr int ClientHeight = 185;

// The keyboard returns a starting text that is too long as it stands: the limit is cut here.
bool KeyboardNameInput(const QString& title, QString& text, int maxLength)
{
    std::string name = text.toStdString();
    // Any other result leaves the caller's text as it was.
    if (ShowKeyboard(name, title.toStdString(), maxLength) != KeyboardOk)
        return false;
    text = QString::fromStdString(name).left(maxLength);
    return true;
}

} // namespace

TGroupNameInput& GroupNameInput()
{
    // The reference lets a caller put another input in place of the keyboard by assignment, for
    // all later questions.
    static TGroupNameInput input = KeyboardNameInput;
    return input;
}

TF_CamSelectOptions::TF_CamSelectOptions(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    const TSmallDialogFrame frame = SetUpSmallDialog(this, "F_CamSelectOptions", ClientWidth, ClientHeight);
    Header = frame.header;
    Panel1 = DialogPanel(this, "Panel1", frame.content);
    But_Create = DialogButton(Panel1, "But_Create", 70, 8);
    But_Edit = DialogButton(Panel1, "But_Edit", 158, 8);
    But_Rename = DialogButton(Panel1, "But_Rename", 70, 56);
    But_Delete = DialogButton(Panel1, "But_Delete", 159, 56);
    Panel2 = DialogPanel(this, "Panel2", frame.bottomBar);
    But_Close = DialogButton(Panel2, "But_Close", 214, 8);
    But_Create->OnClick = [this](TNewTranBtn*) { But_CreateClick(); };
    But_Edit->OnClick = [this](TNewTranBtn*) { But_EditClick(); };
    But_Rename->OnClick = [this](TNewTranBtn*) { But_RenameClick(); };
    But_Delete->OnClick = [this](TNewTranBtn*) { But_DeleteClick(); };
    But_Close->OnClick = [this](TNewTranBtn*) { But_CloseClick(); };
    LoadSkin();

    // Serves as a container only and is never shown; as a child widget it is deleted with the
    // dialog.
    FGroups = new TCamFiles(this);
    FGroups->hide();
    LoadCameraGroups(*FGroups);
}

void TF_CamSelectOptions::LoadSkin()
{
    Header->SetBackGround(LoadSkinPicture(SkinFolder, "Header Options.gif"));
    SetButtonPicture(But_Create, SkinFolder, "Button Create.gif");
    SetButtonPicture(But_Edit, SkinFolder, "Button Edit.gif");
    SetButtonPicture(But_Rename, SkinFolder, "Button Rename.gif");
    SetButtonPicture(But_Delete, SkinFolder, "Button Delete.gif");
    SetButtonPicture(But_Close, SkinFolder, "Button Close.gif");
    TColor color;
    if (ReadSkinColor(color, SkinFolder, "Form", "Background")) {
        Panel1->SetColor(ToQColor(color));
        Panel2->SetColor(ToQColor(color));
    }
}

std::int32_t TF_CamSelectOptions::ChooseOwnGroup() const
{
    // The count includes the two built-in groups, so 3 means one group of the operator's own, at
    // index 2.
    if (FGroups->Count() > 2)
        return ChooseGroup();
    ShowNotification(NotifyNotification, QStringLiteral("No groups created yet."));
    return -1;
}

bool TF_CamSelectOptions::AskName(QString& text)
{
    const TGroupNameInput input = GroupNameInput();
    // An empty input function counts as cancelled.
    return input && input(QStringLiteral("Enter group name"), text, MaxNameLength);
}

void TF_CamSelectOptions::But_CreateClick()
{
    // With the two built-in groups counted, eight remain for the operator.
    if (FGroups->Count() >= MaxGroups) {
        ShowNotification(NotifyNotification, QStringLiteral("Cannot create camera-group. The maximum of 10 groups has "
                                                            "already been defined. Delete one or more groups and try "
                                                            "again."));
        return;
    }
    if (SelectCameras(true, true, -1) != CamSelectionOk)
        return;
    // Ok in the camera dialog has put the pressed cameras into this selection.
    const std::vector<std::uint8_t> members = SelectedNumbers(*AllSystems());
    // The text has 15 characters and the limit is 10: confirmed unchanged, it becomes "enter
    // name".
    QString name = QStringLiteral("enter name here");
    if (!AskName(name))
        return;
    FGroups->AddGroup(name, members);
    SaveCameraGroups(*FGroups);
}

void TF_CamSelectOptions::But_RenameClick()
{
    const std::int32_t group = ChooseOwnGroup();
    if (group < 0)
        return;
    QString name = FGroups->Get(group)->GroupName();
    if (!AskName(name))
        return;
    FGroups->Rename(group, name);
    SaveCameraGroups(*FGroups);
}

void TF_CamSelectOptions::But_DeleteClick()
{
    // DeleteCameraGroup saves the file itself and corrects the group indices held elsewhere, so
    // nothing is saved here.
    DeleteCameraGroup(*FGroups, ChooseOwnGroup());
}

void TF_CamSelectOptions::But_EditClick()
{
    const std::int32_t group = ChooseOwnGroup();
    // Passing the group makes the camera dialog open with its members pressed; Cancel keeps them
    // unchanged.
    if (group < 0 || SelectCameras(true, true, group) != CamSelectionOk)
        return;
    FGroups->Get(group)->SetMembers(SelectedNumbers(*AllSystems()));
    SaveCameraGroups(*FGroups);
}

void TF_CamSelectOptions::But_CloseClick() { accept(); }

void EditGroups()
{
    // The result of exec is not needed, since each action has already been saved.
    TF_CamSelectOptions dialog;
    dialog.exec();
}
