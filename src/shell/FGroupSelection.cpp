/*
 * Lists the camera groups in a frameless modal dialog and turns a tap on one into an index. The
 * constructor loads the full list and removes its first two entries, so a position in the shown
 * list is two lower than the index handed out. A tap accepts the dialog, while the close button
 * rejects it and leaves the result at -1. ChooseGroup runs the whole exchange in one call.
 */
#include "shell/FGroupSelection.h"

#include "common/uColors.h"
#include "common/uSkins.h"
#include "controls/uDialogParts.h"
#include "controls/uNewTranBtn.h"
#include "controls/uVisuals.h"
#include "files/uCameraButtons.h"
#include "shell/FCamSelection.h"

namespace {

const std::string SkinFolder = "Camselect Options";
constexpr int ClientWidth = 300;
constexpr int ClientHeight = 213;
constexpr std::int32_t BuiltInGroups = 2;

} // namespace

TF_GroupSelection::TF_GroupSelection(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    const TSmallDialogFrame frame = SetUpSmallDialog(this, "F_GroupSelection", ClientWidth, ClientHeight);
    Header = frame.header;
    CamFiles1 = Named(new TCamFiles(this), "CamFiles1");
    CamFiles1->setGeometry(frame.content);
    CamFiles1->SetColor(DialogPanelColor);
    CamFiles1->setFont(PanelFont(13, true));
    Panel2 = DialogPanel(this, "Panel2", frame.bottomBar);
    But_Close = DialogButton(Panel2, "But_Close", 204, 8);
    But_Close->OnClick = [this](TNewTranBtn*) { But_CloseClick(); };
    LoadSkin();

    LoadCameraGroups(*CamFiles1);
    // Index 0 is deleted on both passes because the next entry moves up into its place. This
    // relies on the built-in groups being the first two that LoadCameraGroups adds.
    for (std::int32_t i = 0; i < BuiltInGroups; ++i)
        CamFiles1->Delete(0);
    CamFiles1->Layout();
    CamFiles1->OnClick = [this](QWidget* sender) { GroupClick(sender); };
}

void TF_GroupSelection::LoadSkin()
{
    Header->SetBackGround(LoadSkinPicture(SkinFolder, "Header GroupSelection.gif"));
    SetButtonPicture(But_Close, SkinFolder, "Button Close.gif");
    TColor color;
    if (ReadSkinColor(color, SkinFolder, "Form", "Background")) {
        CamFiles1->SetColor(ToQColor(color));
        Panel2->SetColor(ToQColor(color));
    }
    if (ReadSkinColor(color, SkinFolder, "CameraGroup", "Down"))
        CamFiles1->SetDownColor(ToQColor(color));
    if (ReadSkinColor(color, SkinFolder, "CameraGroup", "Up"))
        CamFiles1->SetUpColor(ToQColor(color));
    if (ReadSkinColor(color, SkinFolder, "CameraGroup", "Font")) {
        SetPaletteColor(CamFiles1, QPalette::WindowText, ToQColor(color));
    }
}

void TF_GroupSelection::GroupClick(QWidget* sender)
{
    for (std::int32_t i = 0; i < CamFiles1->Count(); ++i)
        if (CamFiles1->Get(i) == sender) {
            // Undoes the shift made by the constructor: the second group shown has i = 1 and gives
            // 1 + 2 = 3.
            FResult = i + BuiltInGroups;
            accept();
        }
}

void TF_GroupSelection::But_CloseClick() { reject(); }

std::int32_t ChooseGroup()
{
    TF_GroupSelection dialog;
    dialog.exec();
    return dialog.Result();
}
