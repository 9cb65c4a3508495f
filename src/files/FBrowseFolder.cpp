/*
 * Shows a modal folder chooser and reports the folder picked in its list. The constructor builds
 * the controls, lays the skin over the default colours, lists the drives and opens the starting
 * folder. List and scroll bar follow each other: FollowList turns the list's height and offset
 * into whole lines for the bar, and ScrollBarMoved turns bar movement back into pixels.
 * BrowseForFolder runs the dialog and reads the folder and the result once it has closed.
 */
#include "files/FBrowseFolder.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <utility>

#include "common/uSkins.h"
#include "controls/uDialogParts.h"
#include "controls/uNewTranBtn.h"
#include "controls/uScrollBar.h"
#include "controls/uSelectionPanels.h"
#include "controls/uSpecialPanels.h"
#include "controls/uVisuals.h"

namespace {

const std::string SkinFolder = "Browse Folders";
const QColor BorderColor(48, 48, 48);
constexpr int ClientWidth = 435;
constexpr int ClientHeight = 427;
constexpr int BorderWidth = 50;
constexpr int BorderHeight = 375;
constexpr int HeaderHeight = 40;
constexpr int LineHeight = 30; // one line of the folder list
const QString NoStickCaption = QStringLiteral("No external usb storage found...Insert usb storage and try again");

} // namespace

TF_BrowseFolder::TF_BrowseFolder(int kind, const std::string& folder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName("F_BrowseFolder");
    setModal(true);
    setFixedSize(ClientWidth, ClientHeight);
    setFont(PanelFont(15, true));
    setAutoFillBackground(true);
    SetPaletteColor(this, QPalette::Window, DialogPanelColor);

    // The order matters: the control pointers have no value until these calls, the list's change
    // handler uses the scroll bar, and LoadSkin uses controls from all four.
    CreateLeftBorder();
    CreateHeaders(kind);
    CreateFolders();
    CreateBottom();
    LoadSkin();

    FoldersPanel1->AddDrives();
    // No parent rows after AddDrives means that no drive was found.
    if (FoldersPanel1->Parents().empty())
        FoldersPanel1->SetCaption(NoStickCaption);
    // The list finds a drive's root only by its trailing "/".
    const QString start = QString::fromStdString(folder);
    // "/media/a" is opened as "/media/a/". An empty folder stays empty, since adding the slash
    // would turn it into the file system's root.
    FoldersPanel1->OpenPath(start.isEmpty() || start.endsWith('/') ? start : start + '/');
    FollowList();

    // On a 1280 by 800 screen the centres are (639, 399) and (217, 213), which puts the top left
    // corner at (422, 186).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TF_BrowseFolder::CreateLeftBorder()
{
    const TListDialogBorder border = CreateListDialogBorder(this);
    LeftBorder = border.Border;
    But_ScrollUp = border.ScrollUp;
    VScrollBar = border.Bar;
    But_ScrollDown = border.ScrollDown;
    // The buttons only step the bar; moving the list is left to the bar's change handler.
    But_ScrollUp->OnClick = [this](TNewTranBtn*) { VScrollBar->StepUp(); };
    But_ScrollDown->OnClick = [this](TNewTranBtn*) { VScrollBar->StepDown(); };
    VScrollBar->OnCurChange = [this](TVekScrollBar*) { ScrollBarMoved(); };
}

void TF_BrowseFolder::CreateHeaders(int kind)
{
    // The three headers lie on the same spot, and the conditions below show exactly one. A kind
    // that is neither From nor To gets the plain header.
    const QRect place(BorderWidth, 0, ClientWidth - BorderWidth, HeaderHeight);
    HeaderBrowse = Placed<TBorder>(this, "HeaderBrowse", place);
    HeaderBrowseFrom = Placed<TBorder>(this, "HeaderBrowseFrom", place);
    HeaderBrowseTo = Placed<TBorder>(this, "HeaderBrowseTo", place);
    for (TBorder* header : {HeaderBrowse, HeaderBrowseFrom, HeaderBrowseTo})
        header->SetColor(BorderColor);
    HeaderBrowse->setVisible(kind != BrowseFrom && kind != BrowseTo);
    HeaderBrowseFrom->setVisible(kind == BrowseFrom);
    HeaderBrowseTo->setVisible(kind == BrowseTo);
}

void TF_BrowseFolder::CreateFolders()
{
    FoldersPanel1 = Placed<uSelectionPanels::TFoldersPanel>(
        this, "FoldersPanel1", QRect(BorderWidth + 5, HeaderHeight + 5, ClientWidth - BorderWidth - 10, BorderHeight - HeaderHeight - 10));
    FoldersPanel1->setFont(PanelFont(14, true));
    FoldersPanel1->OnChange = [this](TFunctionsPanel*) { FollowList(); };
}

void TF_BrowseFolder::CreateBottom()
{
    P_Bottom = Placed<TFlatPanel>(this, "P_Bottom", QRect(0, BorderHeight, ClientWidth, ClientHeight - BorderHeight));
    P_Bottom->SetColor(DialogPanelColor);
    // The bottom strip is 427 - 375 = 52 high, so the buttons start at 7. OK lies at 267 and
    // Cancel at 351, with 10 pixels between them and at the right edge.
    const int top = (P_Bottom->height() - 37) / 2;
    But_Ok = DialogButton(P_Bottom, "But_Ok", ClientWidth - 10 - 2 * 74 - 10, top);
    But_Cancel = DialogButton(P_Bottom, "But_Cancel", ClientWidth - 10 - 74, top);
    But_Ok->OnClick = [this](TNewTranBtn*) { But_OkClick(); };
    But_Cancel->OnClick = [this](TNewTranBtn*) { But_CancelClick(); };
}

void TF_BrowseFolder::LoadSkin()
{
    // One variable serves all the reads because it is used only after a successful one; a colour
    // the skin lacks leaves the default in place.
    TColor color;
    if (ReadSkinColor(color, SkinFolder, "Form", "Background")) {
        SetPaletteColor(this, QPalette::Window, ToQColor(color));
        P_Bottom->SetColor(ToQColor(color));
    }
    if (ReadSkinColor(color, SkinFolder, "Functions", "Color1"))
        FoldersPanel1->SetParentColor(ToQColor(color));
    if (ReadSkinColor(color, SkinFolder, "Functions", "Color2"))
        FoldersPanel1->SetChildColor(ToQColor(color));
    if (ReadSkinColor(color, SkinFolder, "Functions", "Color3"))
        FoldersPanel1->SetSymbolColor(ToQColor(color));
    if (ReadSkinColor(color, SkinFolder, "Functions", "Down"))
        FoldersPanel1->SetSelectedColor(ToQColor(color));
    if (ReadSkinColor(color, SkinFolder, "Functions", "Font"))
        FoldersPanel1->SetFontColor(ToQColor(color));
    HeaderBrowse->SetBackGround(LoadSkinPicture(SkinFolder, "Header Browse.gif"));
    HeaderBrowseFrom->SetBackGround(LoadSkinPicture(SkinFolder, "Header BrowseFrom.gif"));
    HeaderBrowseTo->SetBackGround(LoadSkinPicture(SkinFolder, "Header.BrowseTo.gif"));
    LeftBorder->SetBackGround(LoadSkinPicture(SkinFolder, "Left Border.gif"));
    SetButtonPicture(But_ScrollUp, SkinFolder, "Scroll Up.gif");
    SetButtonPicture(But_ScrollDown, SkinFolder, "Scroll Down.gif");
    SetButtonPicture(But_Ok, SkinFolder, "Button Ok.gif");
    SetButtonPicture(But_Cancel, SkinFolder, "Button Cancel.gif");
    for (const auto& [fileName, setter] : {std::pair{"Small Drive.gif", &uSelectionPanels::TFoldersPanel::SetImageDrive},
                                           std::pair{"Small Folder.gif", &uSelectionPanels::TFoldersPanel::SetImageFolder},
                                           std::pair{"Small File.gif", &uSelectionPanels::TFoldersPanel::SetImageFile}}) {
        const QImage picture = LoadSkinPicture(SkinFolder, fileName);
        // A missing picture must not replace the one the list already has.
        if (!picture.isNull())
            (FoldersPanel1->*setter)(picture);
    }
}

void TF_BrowseFolder::FollowList()
{
    // Setting the bar can call ScrollBarMoved, which would scroll the list again; the flag holds
    // that back.
    FFollowing = true;
    const int hidden = std::max(0, FoldersPanel1->ContentHeight() - FoldersPanel1->height());
    // Rounded up so that the last, partly hidden line can be reached: 500 pixels of content in a
    // list 325 high hide 175, which gives 6 steps.
    VScrollBar->SetMax((hidden + LineHeight - 1) / LineHeight);
    VScrollBar->SetCur(FoldersPanel1->ScrollOffset() / LineHeight);
    FFollowing = false;
}

void TF_BrowseFolder::ScrollBarMoved()
{
    // Moving the bar from 2 to 5 scrolls by -90 pixels, three lines further down the list.
    if (!FFollowing)
        FoldersPanel1->ScrollBy(-(VScrollBar->Cur() - VScrollBar->PrevCur()) * LineHeight);
}

std::string TF_BrowseFolder::Folder() const { return FoldersPanel1->CurrentFolder().toStdString(); }

void TF_BrowseFolder::But_OkClick()
{
    FResult = BrowseOk;
    accept();
}

void TF_BrowseFolder::But_CancelClick()
{
    FResult = BrowseCancel;
    reject();
}

int BrowseForFolder(std::string& folder, int kind)
{
    TF_BrowseFolder browser(kind, folder);
    browser.exec();
    folder = browser.Folder();
    // Closing without a button, for instance with Escape, also gives BrowseCancel, the value
    // FResult starts with.
    return browser.Result();
}
