// Shots of the notification dialog and of the custom controls, each on the background the pages
// put it on.

#include <QDir>
#include <QTemporaryDir>

#include "Shots.h"
#include "common/uPaths.h"
#include "common/uSkins.h"
#include "controls/FNotification.h"
#include "controls/uMenuselect.h"
#include "controls/uNewTranBtn.h"
#include "controls/uScrollBar.h"
#include "controls/uSelectionPanels.h"
#include "controls/uSpecialButtons.h"
#include "controls/uVisuals.h"
#include "model/uMenuTable.h"

namespace {

const QColor FormColor(195, 208, 212);
const QColor DialogColor(173, 183, 186);
const QColor DarkColor(48, 48, 48);

// The page has no parent, so whoever calls the shot function owns it, and the children placed on
// it go with it. Children that set no font of their own take over the bold 11 point one set here.
QWidget* Background(int width, int height, const QColor& color)
{
    auto* page = new QWidget;
    page->resize(width, height);
    // Makes the widget paint its Window colour itself, which the palette below then supplies.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, color);
    page->setPalette(palette);
    page->setFont(PanelFont(11, true));
    return page;
}

// Changes the text colour in a copy of the widget's present palette, so the other colours set
// before, such as the page's Window colour, are kept.
void SetFontColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

// Without a colour argument an invalid QColor is handed to SetColor, which differs from passing
// black.
TFlatPanel* Caption(QWidget* parent, const QRect& geometry, const QString& text, const QColor& color = QColor())
{
    auto* panel = Placed<TFlatPanel>(parent, "Caption", geometry);
    panel->SetCaption(text);
    panel->SetColor(color);
    return panel;
}

QWidget* NotificationShot(int kind, const QString& text)
{
    auto* dialog = new TF_Notification;
    dialog->SetText(text);
    dialog->SetKind(kind);
    return dialog;
}

QWidget* PanelsShot()
{
    QWidget* page = Background(360, 236, FormColor);
    auto* header = Placed<TBorder>(page, "Header", QRect(0, 0, 360, 31));
    header->SetBackGround(LoadSkinPicture("Function Selection", "Header.gif"));
    Caption(page, QRect(10, 38, 340, 16), "TFlatPanel rows, 45 high, in the page colours");
    // The rows touch: this one covers 56 to 100 and the next starts at 56 + 45 = 101, so the
    // change of colour is the sole divider.
    Caption(page, QRect(10, 56, 340, 45), "Odd row", QColor(213, 217, 219));
    Caption(page, QRect(10, 101, 340, 45), "Even row", QColor(193, 198, 200));
    auto* words = Placed<TAdvancedFlatPanel>(page, "P_Group", QRect(10, 154, 160, 45));
    words->SetColor(QColor(213, 217, 219));
    // The double space inside and the one at the end are deliberate input for the splitting into
    // words, whose result is printed at the foot of the page.
    words->SetCaption("Knee  Point ");
    auto* normal = Placed<TSelectablePanel>(page, "P_Normal", QRect(180, 154, 80, 45));
    normal->SetNormalColor(QColor(225, 225, 225));
    normal->SetSelectedColor(QColor(95, 98, 169));
    normal->SetCaption("Normal");
    auto* selected = Placed<TSelectablePanel>(page, "P_Selected", QRect(270, 154, 80, 45));
    selected->SetNormalColor(QColor(225, 225, 225));
    selected->SetSelectedColor(QColor(95, 98, 169));
    selected->SetSelected(true);
    selected->SetCaption("Selected");
    // Goes through the palette, separately from the selected colour, to set light text on the dark
    // blue.
    SetFontColor(selected, Qt::white);
    // Must come after the caption of P_Group is set, because count and width are read from that
    // panel at this moment and frozen into the text.
    Caption(page, QRect(10, 205, 340, 24),
            QString("TAdvancedFlatPanel: %1 words, widest %2 px").arg(words->Words().size()).arg(words->WidestWord()));
    return page;
}

// Gives back the button so that callers can chain a further setting, as the disabled ones do, or
// keep it to change size and border.
TNewTranBtn* PictureButton(QWidget* parent, const char* name, QPoint place, const QImage& picture)
{
    auto* button = Placed<TNewTranBtn>(parent, name, QRect(place, QSize(30, 30)));
    button->SetPicture(picture);
    return button;
}

QWidget* PictureButtonsShot()
{
    QWidget* page = Background(420, 170, DialogColor);
    Caption(page, QRect(10, 4, 400, 18), "TNewTranBtn: normal, disabled, framed; TDiagnoseButton", QColor());
    PictureButton(page, "But_Ok", QPoint(10, 30), LoadSkinPicture("Filedialog", "Button Ok.gif"));
    PictureButton(page, "But_Cancel", QPoint(94, 30), LoadSkinPicture("Filedialog", "Button Cancel.gif"));
    PictureButton(page, "But_Disabled", QPoint(178, 30), LoadSkinPicture("Filedialog", "Button Ok.gif"))
        ->setEnabled(false);
    PictureButton(page, "But_ScrollUp", QPoint(262, 24), LoadSkinPicture("Video Adjust", "Scroll Up.gif"));
    PictureButton(page, "But_ScrollDown", QPoint(318, 24), LoadSkinPicture("Video Adjust", "Scroll Down.gif"))
        ->setEnabled(false);
    auto* framed = PictureButton(page, "But_Framed", QPoint(10, 90), LoadSkinPicture("Browse Folders", "Small Drive.gif"));
    framed->SetBorder(BStyle::BsNormal);
    framed->SetCaption("Drive");
    // PictureButton makes 30 x 30 squares; this one has to hold a caption as well as its picture,
    // so it grows to 64 x 60 from the same top left corner.
    framed->resize(64, 60);
    Placed<TDiagnoseButton>(page, "DiagnoseButton1", QRect(100, 100, 72, 36));
    auto* active = Placed<TDiagnoseButton>(page, "DiagnoseButton2", QRect(190, 100, 72, 36));
    active->SetDiagError(true);
    return page;
}

QWidget* OptionButtonsShot()
{
    QWidget* page = Background(260, 240, DarkColor);
    // Replaces the font given by Background before any button is made.
    page->setFont(PanelFont(13));
    SetFontColor(page, Qt::black);
    struct TOption {
        const char* caption;
        QColor color;
    };
    const TOption options[] = {
        {"Off", QColor(111, 174, 111)}, {"On", QColor(111, 174, 111)}, {"Auto", QColor(150, 182, 87)},
        {"Manual", QColor(174, 111, 111)}, {"Preset 1", QColor(111, 174, 111)},
    };
    // Each button is 45 high and top advances by 45, so the five form an unbroken column from 10
    // to 235 on a page 240 high.
    int top = 10;
    for (const TOption& option : options) {
        auto* button = Placed<TVek3Button>(page, "Option", QRect(10, top, 75, 45));
        button->SetCaption(option.caption);
        button->SetFlat(true);
        button->SetTransparent(false);
        button->SetColor(option.color);
        button->SetGroupIndex(1);
        // Comparing with a QString compares the text, not the two pointers. Just the third option,
        // Auto, matches and is shown pressed.
        button->SetDown(option.caption == QString("Auto"));
        top += 45;
    }
    auto* plain = Placed<TVek3Button>(page, "Plain", QRect(110, 10, 120, 30));
    plain->SetCaption("&Speed button");
    auto* down = Placed<TVek3Button>(page, "Down", QRect(110, 50, 120, 30));
    down->SetCaption("Exclusive");
    // A group number other than the column's 1 keeps this button apart from the options, so
    // pressing it down leaves Auto down too.
    down->SetGroupIndex(2);
    down->SetDown(true);
    auto* disabled = Placed<TVek3Button>(page, "Disabled", QRect(110, 90, 120, 30));
    disabled->SetCaption("Disabled");
    disabled->setEnabled(false);
    return page;
}

QWidget* ScrollBarsShot()
{
    QWidget* page = Background(440, 350, FormColor);
    auto* vertical = Placed<TVekScrollBar>(page, "VScrollBar", QRect(10, 10, 28, 328));
    vertical->SetRLeft(8);
    // The range is set before the position, so that 3 already lies within it when SetCur is
    // called.
    vertical->SetMax(10);
    vertical->SetCur(3);
    auto* small = Placed<TVekScrollBar>(page, "VScrollBarSmall", QRect(60, 10, 15, 43));
    small->SetMax(4);
    // Position equal to maximum shows the bar at the very end of its range.
    small->SetCur(4);
    auto* empty = Placed<TVekScrollBar>(page, "VScrollBarEmpty", QRect(100, 10, 28, 200));
    empty->SetRLeft(8);
    // A maximum of -1 lies below the first position, 0, and so stands for a list without entries;
    // no position is set for it.
    empty->SetMax(-1);
    auto* horizontal = Placed<TVekScrollBar>(page, "HScrollBar", QRect(50, 300, 371, 28));
    horizontal->SetRTop(8);
    horizontal->SetMax(10);
    horizontal->SetCur(7);
    Caption(page, QRect(150, 20, 280, 60), "TVekScrollBar: 3 of 10, 4 of 4,\nan empty range, 7 of 10");
    return page;
}

// The groups the function selection offers.
bool Selectable(std::uint8_t group)
{
    // Groups below 51 pass except 33, 37 and 38: 32 and 50 are offered, 33 and 51 are not.
    return group != 33 && group != 37 && group != 38 && group < 51;
}

QWidget* FunctionListShot()
{
    QWidget* page = Background(400, 440, DialogColor);
    auto* list = Placed<TFunctionsPanel>(page, "FunctionsPanel", QRect(10, 10, 380, 420));
    list->setFont(PanelFont(13, true));
    // The lookup's result is used without a check, so the ids reaching this must have a menu
    // definition; those added below are taken from the definitions themselves. It is installed
    // before the first function is added.
    list->ActiveTableHolds = [](std::uint16_t id) { return Selectable(FindMenuDefinition(id)->Group); };
    for (const TMenuDefinition& definition : MenuDefinitions())
        list->AddFunction(definition.Id);
    // Groups and lines are looked up by name and id, so this has to follow the loop that fills the
    // list. The three calls show an opened group, a single selected function and a group selected
    // as a whole.
    list->ParentByName("Gain")->Expand(true);
    list->FunctionLine(513)->SetSelected(true);
    list->ParentByName("Black")->SetAllSelected(true);
    return page;
}

// Stands in for USB sticks while its widget lives.
class TDriveFolders : public QObject {
public:
    explicit TDriveFolders(QObject* parent) : QObject(parent)
    {
        const QDir root(FFolders.path());
        // mkpath also makes the folders in between, so stick1 and Scenes need no entries of their
        // own.
        for (const char* folder : {"stick1/Scenes/Studio A", "stick1/Scenes/Studio B", "stick1/Selections", "stick2/errorlog"})
            root.mkpath(folder);
        // Replaces the program-wide list of drives, so this object has to exist before a control
        // asks for the drives.
        Paths().DriveRoots = {Path("stick1"), Path("stick2")};
    }
    // Takes a name relative to the temporary folder, so "stick1" becomes that folder's path
    // followed by /stick1.
    std::string Path(const char* name) const { return QDir(FFolders.path()).filePath(name).toStdString(); }

private:
    // Deletes the folder with its contents when destroyed, hence the object is tied to the page
    // and not to the function that builds it.
    QTemporaryDir FFolders;
};

QWidget* FolderListShot()
{
    QWidget* page = Background(400, 300, DialogColor);
    auto* drives = new TDriveFolders(page);
    auto* list = Placed<TFoldersPanel>(page, "FoldersPanel1", QRect(10, 10, 380, 280));
    list->setFont(PanelFont(13, true));
    list->SetImageDrive(LoadSkinPicture("Browse Folders", "Small Drive.gif"));
    list->SetImageFolder(LoadSkinPicture("Browse Folders", "Small Folder.gif"));
    list->SetImageFile(LoadSkinPicture("Browse Folders", "Small File.gif"));
    // The drives come first, then the path is opened: Studio B lies two levels below the root
    // stick1.
    list->AddDrives();
    list->OpenPath(QString::fromStdString(drives->Path("stick1/Scenes/Studio B")));
    return page;
}

QWidget* ShortcutColumnShot()
{
    QWidget* page = Background(110, 480, FormColor);
    auto* panel = Placed<TButtonPanel>(page, "ButtonPanel1", QRect(0, 0, 110, 428));
    panel->SetColor(FormColor);
    panel->setFont(PanelFont(12, true));
    SetFontColor(panel, Qt::white);
    // Leaves free on the left the 28 pixels that the scroll bar below occupies.
    panel->SetIndent(28);
    const QColor pageColors[] = {
        QColor(200, 60, 60), QColor(220, 120, 40), QColor(60, 60, 60), QColor(70, 120, 200),
        QColor(90, 160, 90), QColor(150, 90, 170), QColor(40, 150, 160), QColor(200, 170, 40),
    };
    // The group number is also the button's key. Eight colours serve sixteen groups by wrapping
    // round: group 9 takes colour 9 % 8 = 1, the same as group 1.
    for (int group = 0; group < 16; ++group)
        panel->AddButton(QString::fromUtf8(GroupNames[group]), group, pageColors[group % 8]);
    panel->ButtonByKey(2)->SetDown(true);
    auto* up = Placed<TNewTranBtn>(panel, "But_ScrollUp", QRect(-2, -1, 50, 50));
    up->SetPicture(LoadSkinPicture("Video Adjust", "Scroll Up.gif"));
    // Fits between the arrow buttons: the upper one ends at -1 + 50 = 49, and 49 + 328 = 377 is
    // where the lower one starts.
    auto* bar = Placed<TVekScrollBar>(panel, "VScrollBar", QRect(0, 49, 28, 328));
    bar->SetRLeft(8);
    bar->SetMax(5);
    // Connected before SetCur, so that the move to position 1 can reach the panel and scroll its
    // buttons along with the bar. The captured panel is the bar's parent and outlives it.
    bar->OnCurChange = [panel](TVekScrollBar* sender) { panel->ScrollChanged(sender); };
    bar->SetCur(1);
    auto* down = Placed<TNewTranBtn>(panel, "But_ScrollDown", QRect(-2, 377, 50, 50));
    down->SetPicture(LoadSkinPicture("Video Adjust", "Scroll Down.gif"));
    return page;
}

} // namespace

// The entries hold functions, not widgets: a page is built when its entry is called, so listing
// the shots loads no pictures and makes no folders.
std::vector<TShot> ControlShots()
{
    return {
        {"notification_error", [] { return NotificationShot(NotifyError, "Remote download failed! Software is corrupt."); }},
        {"notification_confirmation",
         [] { return NotificationShot(NotifyConfirmation, "File \"Studio A\" already exists. Overwrite file?"); }},
        {"notification_notification",
         [] {
             return NotificationShot(NotifyNotification, "Cannot create camera-group. The maximum of 10 groups has "
                                                         "already been defined. Delete one or more groups and try again.");
         }},
        {"notification_warning", [] { return NotificationShot(NotifyWarning, "No update software could be found!"); }},
        {"controls_panels", PanelsShot},
        {"controls_picture_buttons", PictureButtonsShot},
        {"controls_option_buttons", OptionButtonsShot},
        {"controls_scroll_bars", ScrollBarsShot},
        {"controls_function_list", FunctionListShot},
        {"controls_folder_list", FolderListShot},
        {"controls_shortcut_column", ShortcutColumnShot},
    };
}
