/*
 * Gathers the file slot types found on the selected systems' camera heads, offers them as buttons
 * in a small modal dialog, and starts a load into the slots of a type. Both queries walk the
 * present selection through ForEachCameraSlot and keep only slots that TakesSceneFile accepts. The
 * targets are pointers to the cameras' own slot objects, not copies, so they must not be used once
 * those objects are gone.
 */
#include "shell/FSendSceneFile.h"

#include "controls/uDialogParts.h"
#include "controls/uNewTranBtn.h"
#include "controls/uSpecialButtons.h"
#include "controls/uSpecialPanels.h"
#include "controls/uVisuals.h"
#include "model/uNSFile.h"
#include "model/uNSSystem.h"
#include "shell/uPageParts.h"

#include <QLabel>

#include <algorithm>

namespace {

const std::string SkinFolder = "File Management";
constexpr int ClientWidth = 300;
constexpr int Columns = 2;
constexpr int ButtonWidth = 136;
constexpr int ButtonHeight = 40;
constexpr int Gap = 8;

// Rounds the rows up so that an odd last button gets its own row: 5 types make (5 + 1) / 2 = 3
// rows and a height of 32 + 8 + 3 * 48 + 53 + 4 = 241.
int ClientHeight(std::size_t types)
{
    const int rows = int((types + Columns - 1) / Columns);
    return 32 + Gap + rows * (ButtonHeight + Gap) + 53 + 4;
}

// Calls visit with the file targets of every selected system's camera head.
template <typename Visit>
void ForEachCameraSlot(Visit visit)
{
    TAllSystems* systems = AllSystems();
    if (!systems)
        return;
    for (std::size_t p = 0; p < systems->Selection().Count(); ++p) {
        TNSDevice* camera = systems->Selection().At(p)->Camera();
        TNSFile* link = camera ? camera->File() : nullptr;
        // A system without a camera head, or a head without a file link, adds nothing and does not
        // end the walk.
        if (!link)
            continue;
        for (std::size_t i = 0; i < link->Files().Count(); ++i)
            visit(*link->Files().At(i));
    }
}

bool TakesSceneFile(const TNSFileFunction& slot) { return slot.Supports(FileLoadFromUsb) || slot.Supports(FileSelectiveLoad); }

} // namespace

std::vector<std::uint8_t> SendableSlotTypes()
{
    std::vector<std::uint8_t> types;
    ForEachCameraSlot([&](TNSFileFunction& slot) {
        // Several cameras, or several slots of one camera, can have the same type; it is listed
        // once.
        if (TakesSceneFile(slot) && std::find(types.begin(), types.end(), slot.FFileType) == types.end())
            types.push_back(slot.FFileType);
    });
    // Sorting makes the button order independent of the order in which the systems were selected.
    std::sort(types.begin(), types.end());
    return types;
}

std::vector<TNSFileFunction*> CameraSlotsOfType(std::uint8_t type)
{
    std::vector<TNSFileFunction*> targets;
    const TNSFile* lastLink = nullptr;
    ForEachCameraSlot([&](TNSFileFunction& slot) {
        // The walk finishes one camera before the next, so comparing with the last accepted link
        // is enough to take just the first fitting slot of each. The link is remembered only on
        // acceptance, so a slot of another type does not block a later one.
        if (slot.FFileType != type || !TakesSceneFile(slot) || slot.FFile == lastLink)
            return;
        lastLink = slot.FFile;
        targets.push_back(&slot);
    });
    return targets;
}

void SendSceneFile(const std::string& path, const std::vector<TNSFileFunction*>& targets)
{
    for (TNSFileFunction* slot : targets) {
        // The path and the cleared prompt flag must be in place before SendValue asks for the
        // load, or it would start with the old ones.
        slot->FLastPath = path;
        slot->FPrompt = false;
        slot->SendValue(FileLoadFromUsb);
    }
}

TF_SendSceneFile::TF_SendSceneFile(const std::vector<std::uint8_t>& types, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    const TSmallDialogFrame frame = SetUpSmallDialog(this, "F_SendSceneFile", ClientWidth, ClientHeight(types.size()));
    Header = frame.header;
    auto* caption = Placed<QLabel>(Header, "L_Caption", {10, 0, frame.header->width() - 20, frame.header->height()});
    caption->setText("Send to cameras");
    SetFontColor(caption, Qt::white);
    P_Types = DialogPanel(this, "P_Types", frame.content);
    for (std::size_t i = 0; i < types.size(); ++i) {
        auto* button = Named(new TVek3Button(P_Types), ("But_Type" + std::to_string(types[i])).c_str());
        // Buttons fill row by row: index 3 gives column 1 and row 1, so left is 8 + 144 = 152 and
        // top is 8 + 48 = 56.
        const int column = int(i % Columns);
        const int row = int(i / Columns);
        button->setGeometry(Gap + column * (ButtonWidth + Gap), Gap + row * (ButtonHeight + Gap), ButtonWidth, ButtonHeight);
        button->SetCaption(QString::fromStdString(FileTypeText(types[i])));
        button->SetFlat(true);
        button->SetTransparent(false);
        button->SetColor(PageStripColor.lighter(150));
        SetFontColor(button, Qt::white);
        // The type is captured by value because the list belongs to the caller and the index moves
        // on. The result is stored before accept() ends the dialog.
        button->OnClick = [this, type = types[i]](TVek3Button*) {
            FResult = type;
            accept();
        };
        FTypeButtons.push_back(button);
    }
    Panel2 = DialogPanel(this, "Panel2", frame.bottomBar);
    But_Close = DialogButton(Panel2, "But_Close", ClientWidth - 4 - 74 - 18, 8);
    But_Close->OnClick = [this](TNewTranBtn*) { But_CloseClick(); };
    LoadSkin();
}

void TF_SendSceneFile::LoadSkin()
{
    SetButtonPicture(But_Close, SkinFolder, "Button Close.gif");
    QColor color;
    // When the skin gives no colour, both panels keep the one they have.
    if (SkinColor(color, SkinFolder, "Form", "Background")) {
        P_Types->SetColor(color);
        Panel2->SetColor(color);
    }
}

void TF_SendSceneFile::But_CloseClick() { reject(); }

std::optional<std::uint8_t> ChooseSendSlotType(const std::vector<std::uint8_t>& types)
{
    TF_SendSceneFile dialog(types);
    // The return code of exec() is not needed: only a type button fills the result, so any other
    // way of closing yields none.
    dialog.exec();
    return dialog.Result();
}
