/*
 * Lets the operator pick a scene file to load, or a name to save under, on a removable drive or
 * below the folder the dialog started in. SetFolder carries out each change of folder: it sets
 * FFolder, refills the list and switches the buttons, and the other methods build their paths from
 * FFolder. Back and the folder field first ask RootOf whether the place belongs to an allowed
 * root. OK closes the dialog only when ValidateName agrees. The functions at the end run the
 * dialog and hand back name, comment and result.
 */
#include "files/FFileDialog.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>

#include "common/uPaths.h"
#include "common/uSkins.h"
#include "common/uSystemHelpers.h"
#include "controls/FNotification.h"
#include "controls/uDialogParts.h"
#include "controls/uNewTranBtn.h"
#include "controls/uSpecialPanels.h"
#include "controls/uVisuals.h"
#include "files/FBrowseFolder.h"
#include "files/FKeyBoard.h"
#include "model/uNSSceneFile.h"

namespace {

const std::string SkinFolder = "Filedialog";
const QColor HeaderColor(48, 48, 48);
constexpr int ClientWidth = 640;
constexpr int ClientHeight = 480;
constexpr int HeaderHeight = 40;
constexpr int MainHeight = 270;
constexpr int FileInfoHeight = 112;
constexpr int ButtonWidth = 74;
constexpr int ButtonHeight = 37;
constexpr int EditHeight = 34;
constexpr int FileRowHeight = 34;
constexpr int FileIconSize = 24;
constexpr int DriveIconSize = 32;
// Given to the on-screen keyboard as its limit, for names and comments alike.
constexpr int MaxNameLength = 10;

const QString NoFolderText = QStringLiteral("No folder selected");
const QString IllegalNameText = QStringLiteral("Illegal filename \"%1\"! Please select a valid name.");
const QString OverwriteSelectiveText = QStringLiteral("File \"%1\" already exists. Overwrite file?");
const QString OverwriteOriginalText =
    QStringLiteral("ORIGINAL file \"%1\" already exists. Overwrite file may result in loss of information! Continue?");
const QString RenameOverwriteText =
    QStringLiteral("ORIGINAL file \"%1\" already exists. Do you want to overwrite this file with the renamed file?");
const QString DeleteFolderText = QStringLiteral("Are you sure you want to delete folder \"%1\" and all its contents?");
const QString DeleteFileText = QStringLiteral("Are you sure you want to delete \"%1\"?");
const QString FolderUnavailableText = QStringLiteral("Folder \"%1\" is not available! Please select another folder.");
const QString CreateFolderFailedText = QStringLiteral("Could not create folder \"%1\"!");
const QString DeleteFailedText = QStringLiteral("Could not delete \"%1\"!");
const QString RenameFailedText = QStringLiteral("Could not rename \"%1\" to \"%2\"!");
const QString NoStorageText = QStringLiteral("No external USB Storage found!");

constexpr int NotificationOk = 1;
// Both roles can share one number because the first is set on items of LV_Files and the second on
// items of LV_Drives.
constexpr int ItemImageRole = Qt::UserRole;
constexpr int DriveRootRole = Qt::UserRole;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// An empty folder would become "/", the whole file system, so callers that can meet one test for
// it first.
std::string WithSlash(std::string folder)
{
    if (!folder.ends_with('/'))
        folder += '/';
    return folder;
}

// The folder's real path (links and "." / ".." resolved) ending with "/"; empty when it is missing.
QString CanonicalFolder(const std::string& folder)
{
    // Qt gives an empty path for something that does not exist, and that must stay empty here
    // instead of becoming "/".
    const QString canonical = QFileInfo(Q(folder)).canonicalFilePath();
    return canonical.isEmpty() ? canonical : Q(WithSlash(canonical.toStdString()));
}

// A file of its own: no link that could lead off the drive, no pipe or device.
bool IsPlainFile(const QFileInfo& info) { return info.isFile() && !info.isSymLink(); }

// Both sides need their trailing "/": "/media/stick2/" does not start with "/media/stick/", but
// without the slashes it would match. A root lies within itself. The empty root is excluded
// because every text starts with an empty one.
bool IsWithin(const QString& path, const QString& root) { return !root.isEmpty() && path.startsWith(root); }

// The folder above folder ("/a/b/" gives "/a/"); folder itself at the top.
std::string ParentFolder(const std::string& folder)
{
    // The search starts before the trailing "/": in "/a/b/" it begins at index 3 and finds the
    // slash at 2. For "/" it finds index 0 and returns "/" again, which callers use to notice the
    // top.
    const std::size_t last = folder.find_last_of('/', folder.size() >= 2 ? folder.size() - 2 : 0);
    return last == std::string::npos ? folder : folder.substr(0, last + 1);
}

// The nearest folder at or above path that exists.
std::string ExistingAncestor(std::string path)
{
    while (!QFileInfo(Q(path)).isDir()) {
        const std::string parent = ParentFolder(WithSlash(path));
        // At the top the parent equals the path itself, and without this test the loop would not
        // end. With only "/media" left, "/media/a/b/" goes through "/media/a/" to "/media/".
        if (parent == WithSlash(path))
            return {};
        path = parent;
    }
    return path;
}

// Short and unambiguous in every language, and it fits the list's column.
QString DateTimeText(const QDateTime& time) { return time.toString("yyyy-MM-dd HH:mm"); }

// Text ready for the list and the fields, not raw header values.
struct THeaderInfo {
    QString comment;
    QString savedAt;
};

// The comment and save time of a scene file; empty when its header cannot be read.
THeaderInfo ReadHeaderInfo(const std::string& path)
{
    TBuffer block;
    if (!ReadSceneFileBlock(path, TagHeader, block))
        return {};
    const TSceneFileHeader header = TSceneFileHeader::FromBytes(block);
    // The header stores the time as an OLE date number; one that gives no valid time is shown as
    // empty text.
    const QDateTime savedAt = DateTimeOfOleDate(header.SavedAt());
    return {Q(header.Comment()), savedAt.isValid() ? DateTimeText(savedAt) : QString()};
}

QPixmap Scaled(const QImage& picture, int size)
{
    // The aspect ratio is kept, so one side of the result can be shorter than size.
    return QPixmap::fromImage(picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// A selective file: the file picture with a round mark in its corner.
QPixmap SelectiveFilePicture()
{
    QPixmap picture = Scaled(LoadResourceGif("SMALL_FILE"), FileIconSize);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::white);
    painter.setBrush(QColor(47, 134, 214));
    painter.drawEllipse(QRect(FileIconSize - 12, FileIconSize - 12, 11, 11));
    return picture;
}

QPixmap Faded(const QPixmap& picture)
{
    // Drawn onto a new transparent pixmap, because the opacity acts on what is painted and the
    // original is still needed for the other drive icons.
    QPixmap faded(picture.size());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(0.35);
    painter.drawPixmap(0, 0, picture);
    return faded;
}

const std::vector<QIcon>& FileImages()
{
    // Built on first use, since pixmaps need the running application. The order must match the
    // image constants that AddItem passes as index.
    static const std::vector<QIcon> images = {QIcon(Scaled(LoadResourceGif("SMALL_FOLDER"), FileIconSize)),
                                              QIcon(Scaled(LoadResourceGif("SMALL_FILE"), FileIconSize)), QIcon(SelectiveFilePicture())};
    return images;
}

const std::vector<QIcon>& DriveImages()
{
    static const QPixmap drive = Scaled(LoadResourceGif("SMALL_DRIVE"), DriveIconSize);
    // Indexed by the drive image constants; the faded picture stands for "no storage".
    static const std::vector<QIcon> images = {QIcon(drive), QIcon(drive), QIcon(Faded(drive))};
    return images;
}

TFlatPanel* ColouredPanel(QWidget* parent, const char* name, const QRect& place, const QColor& color)
{
    auto* panel = Placed<TFlatPanel>(parent, name, place);
    panel->SetColor(color);
    return panel;
}

QLabel* FieldLabel(QWidget* parent, const QString& text, const QRect& place)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QLineEdit* FieldEdit(QWidget* parent, const char* name, const QRect& place, bool enabled = true)
{
    auto* edit = Placed<QLineEdit>(parent, name, place);
    edit->setFont(PanelFont(16, false));
    edit->setEnabled(enabled);
    return edit;
}

int Confirm(const QString& text) { return ShowNotification(NotifyConfirmation, text); }
// Returns false so that a check can end with "condition || Refuse(text)": the message appears only
// when the condition fails.
bool Refuse(const QString& text)
{
    ShowNotification(NotifyError, text);
    return false;
}

} // namespace

// Used for files and folders alike. Refusing separators and ".." keeps a name inside the current
// folder, and the other signs are those Windows does not allow in file names. "take.2" passes,
// "show/1" does not.
bool IsAcceptableName(const QString& name)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20 || forbidden.contains(c); });
}

TF_FileDialog::TF_FileDialog(int mode, const std::string& extension, bool listAll, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), FMode(mode), FExtension(extension), FListAll(listAll),
      FStartFolder(GetSceneFileDirectory())
{
    setObjectName("F_FileDialog");
    setModal(true);
    setFixedSize(ClientWidth, ClientHeight);
    setFont(PanelFont(15, true));
    setAutoFillBackground(true);
    SetPaletteColor(this, QPalette::Window, DialogPanelColor);
    SetPaletteColor(this, QPalette::WindowText, Qt::black);
    // An empty start folder must stay empty: as "/" it would count as a root in Roots and open the
    // whole file system to the dialog.
    if (!FStartFolder.empty())
        FStartFolder = WithSlash(FStartFolder);

    // LoadSkin and SetFolder use the controls, so all of them must have been created before.
    CreateHeader();
    CreateMain();
    CreateFileInfo();
    CreateBottom();
    CreateDrivePopup();
    LoadSkin();

    if (FMode == FileDialogLoad) {
        L_Header->setText("Load camera settings from file");
    } else {
        L_Header->setText("Save camera settings to file");
        // When saving, the date field shows the present time until a list entry is selected; when
        // loading it is filled from the chosen file.
        E_Date->setText(DateTimeText(QDateTime::currentDateTime()));
    }
    // Without a usable start folder this leaves the list empty and the buttons that need a folder
    // disabled.
    SetFolder(FStartFolder);
    E_Name->setFocus();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TF_FileDialog::CreateHeader()
{
    Header = Placed<TBorder>(this, "Header", QRect(0, 0, ClientWidth, HeaderHeight));
    Header->SetColor(HeaderColor);
    L_Header = Placed<QLabel>(Header, "L_Header", QRect(14, 0, ClientWidth - 28, HeaderHeight));
    L_Header->setFont(PanelFont(18, true));
    // Replaced by the constructor with the text for the mode.
    L_Header->setText("Save settings for camera");
    SetPaletteColor(L_Header, QPalette::WindowText, Qt::white);
}

void TF_FileDialog::CreateMain()
{
    P_Main = ColouredPanel(this, "P_Main", QRect(0, HeaderHeight, ClientWidth, MainHeight), DialogPanelColor);
    CreateFolderRow();

    // The list ends at 546, in line with the right edge of the folder field above it (80 + 466).
    LV_Files = Placed<QTreeWidget>(P_Main, "LV_Files", QRect(6, 50, 540, MainHeight - 54));
    LV_Files->setHeaderLabels({"Name", "Date", "Comment"});
    LV_Files->setRootIsDecorated(false);
    // Holds because AddItem gives each row the same height; Qt then need not measure them one by
    // one.
    LV_Files->setUniformRowHeights(true);
    LV_Files->setIconSize(QSize(FileIconSize, FileIconSize));
    LV_Files->setFont(PanelFont(15, false));
    LV_Files->header()->setFont(PanelFont(13, true));
    LV_Files->header()->setSectionsMovable(false);
    LV_Files->setColumnWidth(0, 190);
    LV_Files->setColumnWidth(1, 150);
    // A scroll bar wide enough for a finger.
    LV_Files->setStyleSheet("QScrollBar:vertical { width: 30px; background: #d2d7d8; }"
                            "QScrollBar::handle:vertical { background: #4a4a4a; min-height: 40px; margin: 3px; border-radius: 4px; }"
                            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }");
    // The signal passes the new item first and then the previous one; only the new one is taken,
    // and it is null when nothing is current any more.
    connect(LV_Files, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { ItemSelected(item); });
    connect(LV_Files, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { ItemDoubleClicked(item); });

    // The button column starts at 640 - 6 - 74 - 6 = 554. Its rows are 54 apart, which leaves 17
    // pixels between buttons 37 high.
    const int left = ClientWidth - 6 - ButtonWidth - 6;
    But_Back = DialogButton(P_Main, "But_Back", left, 50);
    But_CreateFolder = DialogButton(P_Main, "But_CreateFolder", left, 50 + 54);
    But_Rename = DialogButton(P_Main, "But_Rename", left, 50 + 2 * 54);
    But_Delete = DialogButton(P_Main, "But_Delete", left, 50 + 3 * 54);
    But_Back->OnClick = [this](TNewTranBtn*) { But_BackClick(); };
    But_CreateFolder->OnClick = [this](TNewTranBtn*) { But_CreateFolderClick(); };
    But_Rename->OnClick = [this](TNewTranBtn*) { But_RenameClick(); };
    But_Delete->OnClick = [this](TNewTranBtn*) { But_DeleteClick(); };
}

void TF_FileDialog::CreateFolderRow()
{
    P_Folder = ColouredPanel(P_Main, "P_Folder", QRect(0, 4, ClientWidth, 42), DialogPanelColor);
    FieldLabel(P_Folder, "Folder", QRect(8, 0, 70, 42));
    E_Folder = FieldEdit(P_Folder, "E_Folder", QRect(80, 4, 466, EditHeight));
    But_Browse = DialogButton(P_Folder, "But_Browse", ClientWidth - 6 - ButtonWidth - 6, 2);
    But_Browse->OnClick = [this](TNewTranBtn*) { But_BrowseClick(); };
    // Sent on Enter and when the field loses the focus, so leaving the field is enough to apply
    // what was typed.
    connect(E_Folder, &QLineEdit::editingFinished, this, [this] { E_FolderExit(); });
    // The filter turns a tap on the field into opening the folder browser.
    E_Folder->installEventFilter(this);
}

void TF_FileDialog::CreateDrivePopup()
{
    // A child of the dialog and not of P_Main, so that it can lie over the other panels. Its
    // height is only a start; FillDrives fits it to the number of rows.
    P_Drives = ColouredPanel(this, "P_Drives", QRect(300, HeaderHeight + 48, 330, DriveIconSize + 10), HeaderColor);
    LV_Drives = Placed<QListWidget>(P_Drives, "LV_Drives", P_Drives->rect().adjusted(2, 2, -2, -2));
    LV_Drives->setViewMode(QListView::ListMode);
    LV_Drives->setIconSize(QSize(DriveIconSize, DriveIconSize));
    LV_Drives->setFont(PanelFont(16, true));
    LV_Drives->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The filter closes the popup as soon as the list loses the focus.
    LV_Drives->installEventFilter(this);
    connect(LV_Drives, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { LV_DrivesClick(item); });
    P_Drives->hide();
}

void TF_FileDialog::CreateFileInfo()
{
    P_FileInfo = ColouredPanel(this, "P_FileInfo", QRect(0, HeaderHeight + MainHeight, ClientWidth, FileInfoHeight), DialogPanelColor);
    constexpr int firstRow = 8;
    constexpr int secondRow = 56;
    FieldLabel(P_FileInfo, "Name", QRect(8, firstRow, 78, EditHeight));
    E_Name = FieldEdit(P_FileInfo, "E_Name", QRect(88, firstRow, 236, EditHeight));
    But_KBName = DialogButton(P_FileInfo, "But_KBName", 332, firstRow - 1);
    But_KBName->OnClick = [this](TNewTranBtn*) { But_KBNameClick(); };
    FieldLabel(P_FileInfo, "Comment", QRect(8, secondRow, 78, EditHeight));
    E_Comment = FieldEdit(P_FileInfo, "E_Comment", QRect(88, secondRow, 318, EditHeight));
    FieldLabel(P_FileInfo, "Date", QRect(418, firstRow, 70, EditHeight));
    E_Date = FieldEdit(P_FileInfo, "E_Date", QRect(490, firstRow, 144, EditHeight), false);
    FieldLabel(P_FileInfo, "camtype", QRect(418, secondRow, 70, EditHeight));
    E_CamType = FieldEdit(P_FileInfo, "E_CamType", QRect(490, secondRow, 144, EditHeight), false);
    // The 16 characters of date and time need a smaller font in a field 144 pixels wide.
    E_Date->setFont(PanelFont(13, false));
}

void TF_FileDialog::CreateBottom()
{
    // 40 + 270 + 112 = 422 leaves a strip of 58, so the buttons start at 10 within it. Cancel lies
    // at 554, under the button column of the list.
    const int top = HeaderHeight + MainHeight + FileInfoHeight;
    P_Bottom = ColouredPanel(this, "P_Bottom", QRect(0, top, ClientWidth, ClientHeight - top), DialogPanelColor);
    const int buttonTop = (P_Bottom->height() - ButtonHeight) / 2;
    But_Ok = DialogButton(P_Bottom, "But_Ok", ClientWidth - 12 - 2 * ButtonWidth - 10, buttonTop);
    But_Cancel = DialogButton(P_Bottom, "But_Cancel", ClientWidth - 12 - ButtonWidth, buttonTop);
    But_Ok->OnClick = [this](TNewTranBtn*) { But_OkClick(); };
    But_Cancel->OnClick = [this](TNewTranBtn*) { But_CancelClick(); };
}

void TF_FileDialog::LoadSkin()
{
    TColor color;
    // A colour missing from the skin leaves the one set at creation. The drive popup is not among
    // the recoloured panels and keeps the header colour.
    if (ReadSkinColor(color, SkinFolder, "Form", "Background")) {
        SetPaletteColor(this, QPalette::Window, ToQColor(color));
        for (TFlatPanel* panel : {P_Main, P_Folder, P_Bottom, P_FileInfo})
            panel->SetColor(ToQColor(color));
    }
    if (ReadSkinColor(color, SkinFolder, "Form", "Header"))
        Header->SetColor(ToQColor(color));
    if (ReadSkinColor(color, SkinFolder, "Form", "FilesView"))
        SetPaletteColor(LV_Files, QPalette::Base, ToQColor(color));
    SetButtonPicture(But_Browse, SkinFolder, "Button Browse.gif");
    SetButtonPicture(But_CreateFolder, SkinFolder, "Button CreateFolder.gif");
    SetButtonPicture(But_Back, SkinFolder, "Button Back.gif");
    SetButtonPicture(But_Delete, SkinFolder, "Button Delete.gif");
    SetButtonPicture(But_KBName, SkinFolder, "Button Keyboard.gif");
    SetButtonPicture(But_Ok, SkinFolder, "Button Ok.gif");
    SetButtonPicture(But_Cancel, SkinFolder, "Button Cancel.gif");
    // The skins have no rename picture of the file dialog: the camera groups' one looks the same.
    QImage rename = LoadSkinPicture(SkinFolder, "Button Rename.gif");
    if (rename.isNull())
        rename = BuiltinSkinPicture("Camselect Options", "Button Rename.gif");
    But_Rename->SetPicture(rename);
}

// Drops the path and the last suffix only: "/media/a/take.2.tsf" shows as "take.2".
void TF_FileDialog::SetFileName(const std::string& fileName) { E_Name->setText(QFileInfo(Q(fileName)).completeBaseName()); }

void TF_FileDialog::SetCameraType(const std::string& cameraType) { E_CamType->setText(Q(cameraType)); }

QString TF_FileDialog::Comment() const { return E_Comment->text(); }

// ------------------------------------------------------------------------------------- folders

void TF_FileDialog::SetFolder(const std::string& folder)
{
    // Tidies the text without following links: "/media/a//b/.." becomes "/media/a/". FFolder is
    // therefore either empty or ends with "/", and the path building below relies on that.
    const std::string cleaned = folder.empty() ? folder : WithSlash(QDir::cleanPath(Q(folder)).toStdString());
    // The folder also becomes the program's scene file directory; when that is refused, the dialog
    // has no folder at all. FFolder must be set before ListFiles, which reads it.
    if (!cleaned.empty() && SetSceneFileDirectory(cleaned)) {
        FFolder = cleaned;
        E_Folder->setText(Q(FFolder));
        ListFiles();
        EnableFolderButtons(true);
    } else {
        FFolder.clear();
        E_Folder->setText(NoFolderText);
        LV_Files->clear();
        EnableFolderButtons(false);
    }
}

void TF_FileDialog::EnableFolderButtons(bool enabled)
{
    // Browse and Cancel are left out, so without a folder the operator can still choose another
    // drive or leave.
    for (TNewTranBtn* button : {But_Ok, But_CreateFolder, But_Delete, But_Back, But_KBName})
        button->setEnabled(enabled);
}

std::vector<std::string> TF_FileDialog::Roots() const
{
    // Asked anew on each call, so a stick that was plugged in or pulled meanwhile counts at once.
    // The start folder is the one from the dialog's opening, not the current one.
    std::vector<std::string> roots;
    ListRemovableDrives(roots);
    if (!FStartFolder.empty())
        roots.push_back(FStartFolder);
    return roots;
}

// Gives the root that contains path, or an empty string when it lies outside all of them or does
// not exist.
std::string TF_FileDialog::RootOf(const std::string& path) const
{
    const QString canonical = CanonicalFolder(path);
    std::string found;
    int foundLength = -1;
    for (const std::string& root : Roots()) {
        const QString canonicalRoot = CanonicalFolder(root);
        // The longest match wins. With the roots "/media/a/" (9 characters) and "/media/a/scenes/"
        // (16), the path "/media/a/scenes/x/" belongs to the second, so Back stops there and does
        // not climb on to the drive.
        if (IsWithin(canonical, canonicalRoot) && canonicalRoot.size() > foundLength) {
            found = root;
            foundLength = int(canonicalRoot.size());
        }
    }
    return found;
}

void TF_FileDialog::But_BackClick()
{
    const std::string root = RootOf(FFolder);
    // Compared as real paths, so a root that is reached through a link is still recognised as the
    // top.
    if (root.empty() || CanonicalFolder(root) == CanonicalFolder(FFolder))
        return; // at the top of a drive, or nowhere the dialog may go
    const std::string parent = ParentFolder(FFolder);
    if (QFileInfo(Q(parent)).isDir())
        SetFolder(parent);
}

void TF_FileDialog::E_FolderExit()
{
    // The typed text is resolved first, so ".." and links are judged by where they lead. A folder
    // that is missing or outside the roots is not opened, and the field shows the current one
    // again.
    const QString typed = CanonicalFolder(E_Folder->text().toStdString());
    if (!typed.isEmpty() && !RootOf(typed.toStdString()).empty())
        SetFolder(typed.toStdString());
    else
        E_Folder->setText(FFolder.empty() ? NoFolderText : Q(FFolder));
}

void TF_FileDialog::E_FolderClick()
{
    // A copy, because BrowseForFolder overwrites its argument even when the operator cancels.
    std::string folder = FFolder;
    if (BrowseForFolder(folder, BrowseFolder) != BrowseOk || folder.empty())
        return;
    if (folder.back() != '/')
        folder += '/';
    // Handing the choice over through the field sends it through the same check as a typed folder.
    E_Folder->setText(Q(folder));
    E_FolderExit();
}

bool TF_FileDialog::EnsureFolder()
{
    if (QFileInfo(Q(FFolder)).isDir())
        return true;
    // A folder that went away is made again only on a drive that is still there: a pulled stick's
    // mount point must not fill up with the panel's files.
    const std::string ancestor = ExistingAncestor(FFolder);
    // With the stick and its mount point "/media/a" gone, the nearest existing folder is "/media",
    // which lies in no root, so nothing is created and saving is refused.
    return !ancestor.empty() && !RootOf(ancestor).empty() && QDir().mkpath(Q(FFolder));
}

// ------------------------------------------------------------------------------------ the list

void TF_FileDialog::ListFiles()
{
    // Filling the list selects nothing, so the fields keep what the operator typed.
    const QSignalBlocker blocker(LV_Files);
    LV_Files->clear();
    if (FFolder.empty())
        return;
    const QString extension = Q(FExtension);
    const QDir folder(Q(FFolder));
    // Hidden and system entries are requested too, so links, pipes and devices can turn up here
    // and are sorted out below.
    for (const QFileInfo& entry : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                                       QDir::DirsFirst | QDir::Name | QDir::IgnoreCase)) {
        // A link to a folder does not count as one; it goes on to the file test and is dropped
        // there. Hidden folders are left out, while hidden files are judged like the others.
        if (entry.isDir() && !entry.isSymLink()) {
            if (!entry.isHidden())
                AddItem(entry.fileName(), ImageFolder);
            continue;
        }
        const QString name = entry.fileName();
        // A name that is nothing but the extension would leave an empty caption.
        if (!IsPlainFile(entry) || !name.endsWith(extension) || name.size() == extension.size())
            continue;
        const bool selective = IsSelectiveSceneFile(entry.filePath().toStdString());
        if (selective && !FListAll)
            continue;
        // The caption drops the extension, "take.2.tsf" becoming "take.2", and ItemPath puts it
        // back.
        AddItem(name.chopped(extension.size()), selective ? ImageSelectiveFile : ImageCompleteFile);
    }
}

void TF_FileDialog::AddItem(const QString& caption, int image)
{
    auto* item = new QTreeWidgetItem(LV_Files, {caption});
    item->setIcon(0, FileImages().at(image));
    // Must be set before ItemPath is called below, which decides by this role whether the
    // extension belongs to the path.
    item->setData(0, ItemImageRole, image);
    item->setSizeHint(0, QSize(0, FileRowHeight));
    if (image != ImageFolder) {
        // Opens the file for its header, so each listed file costs a read whenever the list is
        // filled.
        const THeaderInfo info = ReadHeaderInfo(ItemPath(item));
        item->setText(1, info.savedAt);
        item->setText(2, info.comment);
    }
}

bool TF_FileDialog::IsFolderItem(const QTreeWidgetItem* item) const { return item->data(0, ItemImageRole).toInt() == ImageFolder; }

std::string TF_FileDialog::ItemPath(const QTreeWidgetItem* item) const { return ItemPath(item, item->text(0)); }

std::string TF_FileDialog::ItemPath(const QTreeWidgetItem* item, const QString& caption) const
{
    // "take.2" in "/media/a/" gives "/media/a/take.2.tsf"; the folder "old" gives "/media/a/old"
    // without a final slash. With another caption the same rule gives the target of a rename.
    return FFolder + caption.toStdString() + (IsFolderItem(item) ? std::string() : FExtension);
}

void TF_FileDialog::ItemSelected(QTreeWidgetItem* item)
{
    // Cleared first, so that selecting a folder, or nothing, leaves no file name behind for OK.
    E_Name->clear();
    E_Comment->clear();
    E_Date->clear();
    if (item && !IsFolderItem(item))
        ShowFileInfo(item->text(0));
}

void TF_FileDialog::ShowFileInfo(const QString& caption)
{
    E_Name->setText(caption);
    const std::string path = FFolder + caption.toStdString() + FExtension;
    E_CamType->setText(Q(ReadSceneFileCameraType(path)));
    const THeaderInfo info = ReadHeaderInfo(path);
    E_Comment->setText(info.comment);
    E_Date->setText(info.savedAt);
}

void TF_FileDialog::ItemDoubleClicked(QTreeWidgetItem* item)
{
    if (!item)
        return;
    if (IsFolderItem(item)) {
        // SetFolder refills the list and thereby deletes item, so it must not be touched after
        // this call.
        SetFolder(FFolder + item->text(0).toStdString() + "/");
        return;
    }
    // Fills the name again, in case the operator changed the field after selecting the entry; OK
    // reads the field, not the list.
    ItemSelected(item);
    But_OkClick();
}

// ---------------------------------------------------------------------------------- the choice

std::string TF_FileDialog::ChosenPath(const QString& name) const
{
    // The name is kept whole: "take.2" becomes "take.2.tsf", not "take.tsf".
    const QString extension = Q(FExtension);
    // Both "take" and "take.tsf" lead to "take.tsf".
    return FFolder + (name.endsWith(extension) ? name : name + extension).toStdString();
}

bool TF_FileDialog::AskOverwrite(const std::string& path, const QString& name) const
{
    // A complete file gets the stronger warning, since replacing it can lose more than replacing a
    // selective one.
    const QString& question = IsSelectiveSceneFile(path) ? OverwriteSelectiveText : OverwriteOriginalText;
    return Confirm(question.arg(name)) == NotificationOk;
}

// Decides whether OK may close the dialog. Loading needs an existing plain file. Saving asks
// before replacing one, refuses links and other special entries, and otherwise only needs the
// folder.
bool TF_FileDialog::ValidateName(const QString& name)
{
    if (FFolder.empty() || !IsAcceptableName(name) || name == Q(FExtension))
        return Refuse(IllegalNameText.arg(name));
    // Set before the checks that follow, so it may hold a refused path; only the result tells
    // whether it counts.
    FFileName = ChosenPath(name);
    const QFileInfo chosen(Q(FFileName));
    if (FMode == FileDialogLoad)
        return IsPlainFile(chosen) || Refuse(IllegalNameText.arg(name));
    // exists() follows links and is false for one that leads nowhere, so links need their own
    // test. Answering no to the overwrite question returns false without an error message.
    if (chosen.exists() || chosen.isSymLink())
        return IsPlainFile(chosen) ? AskOverwrite(FFileName, name) : Refuse(IllegalNameText.arg(name));
    return EnsureFolder() || Refuse(FolderUnavailableText.arg(Q(FFolder)));
}

void TF_FileDialog::But_OkClick()
{
    if (ValidateName(E_Name->text())) {
        FResult = FileDialogOk;
        accept();
    } else {
        // The dialog stays open for another try; the result is Cancel until a name is accepted.
        FResult = FileDialogCancel;
    }
}

void TF_FileDialog::But_CancelClick()
{
    FResult = FileDialogCancel;
    reject();
}

// ------------------------------------------------------------------------ folders and renaming

void TF_FileDialog::But_CreateFolderClick()
{
    if (FFolder.empty())
        return;
    std::string text;
    if (ShowKeyboard(text, "Enter new folder name", MaxNameLength) != KeyboardOk)
        return;
    const QString name = Q(text);
    if (!IsAcceptableName(name)) {
        Refuse(IllegalNameText.arg(name));
        return;
    }
    const std::string path = FFolder + text;
    // mkpath also succeeds when the folder is already there, in which case it is simply opened.
    if (QDir().mkpath(Q(path)))
        SetFolder(path + "/");
    else
        Refuse(CreateFolderFailedText.arg(Q(path)));
}

void TF_FileDialog::But_DeleteClick()
{
    const QTreeWidgetItem* item = LV_Files->currentItem();
    if (!item)
        return;
    const std::string path = ItemPath(item);
    const bool folder = IsFolderItem(item);
    if (Confirm((folder ? DeleteFolderText : DeleteFileText).arg(Q(path))) != NotificationOk)
        return;
    // A folder goes with everything in it, a file by itself.
    const bool deleted = folder ? DeleteFolder(path) : QFile::remove(Q(path));
    if (!deleted)
        Refuse(DeleteFailedText.arg(Q(path)));
    // Refilled after a failure too, because part of a folder may already be gone.
    ListFiles();
}

void TF_FileDialog::But_RenameClick()
{
    const QTreeWidgetItem* item = LV_Files->currentItem();
    if (!item)
        return;
    // Copied because ListFiles can run before the last use of the caption, and it deletes the
    // items. For the same reason both paths are built before the first refill below.
    const QString caption = item->text(0);
    const bool folder = IsFolderItem(item);
    std::string text = caption.toStdString();
    if (ShowKeyboard(text, "Enter new folder name", MaxNameLength) != KeyboardOk)
        return;
    const QString newName = Q(text);
    if (newName == caption)
        return; // renaming onto itself would delete the file
    if (!IsAcceptableName(newName)) {
        Refuse(IllegalNameText.arg(newName));
        return;
    }
    const std::string oldPath = ItemPath(item);
    const std::string newPath = ItemPath(item, newName);
    const QFileInfo target(Q(newPath));
    // Qt does not rename onto an existing file, so the old one has to be removed first, and only
    // after the operator agrees.
    if (target.exists() || target.isSymLink()) {
        if (Confirm(RenameOverwriteText.arg(newName)) != NotificationOk)
            return;
        // Only a file gives way; a folder of that name stays.
        const bool removed = IsPlainFile(target) && QFile::remove(Q(newPath));
        ListFiles();
        if (!removed) {
            Refuse(DeleteFailedText.arg(Q(newPath)));
            return;
        }
    }
    if (!QDir().rename(Q(oldPath), Q(newPath))) {
        Refuse(RenameFailedText.arg(caption, newName));
        ListFiles();
        return;
    }
    // Keeps the name field on the renamed file, because refilling the list does not select it
    // again. A folder has no entry there.
    if (!folder)
        E_Name->setText(newName);
    ListFiles();
}

void TF_FileDialog::But_KBNameClick()
{
    // One button serves two fields: the comment when it has the focus, the name in any other case.
    if (E_Comment->hasFocus()) {
        std::string comment = E_Comment->text().toStdString();
        if (ShowKeyboard(comment, "Enter comment for settingsfile", MaxNameLength) == KeyboardOk)
            E_Comment->setText(Q(comment));
        return;
    }
    std::string name = E_Name->text().toStdString();
    if (ShowKeyboard(name, "Enter name for settingsfile", MaxNameLength) == KeyboardOk) {
        E_Name->setText(Q(name));
        E_Name->setFocus();
    }
}

// ----------------------------------------------------------------------------------- the drives

void TF_FileDialog::FillDrives()
{
    LV_Drives->clear();
    std::vector<std::string> roots;
    ListRemovableDrives(roots);
    // The slash on both sides keeps a drive "/media/a" from matching a program in "/media/ab".
    const QString programFolder = Q(WithSlash(Paths().ProgramFolder));
    int number = 0;
    for (const std::string& root : roots) {
        if (IsWithin(programFolder, Q(WithSlash(root))))
            continue; // the drive the program runs from is no stick
        // The number rises only for drives that are shown, so skipping the program's drive leaves
        // no gap in the numbering.
        auto* item = new QListWidgetItem(DriveImages().at(ImageUsbStorage), QString("USB Storage #%1").arg(++number), LV_Drives);
        item->setData(DriveRootRole, Q(root));
        item->setToolTip(Q(root));
    }
    // This entry carries no root, so tapping it only closes the popup.
    if (number == 0)
        new QListWidgetItem(DriveImages().at(ImageNoStorage), NoStorageText, LV_Drives);
    const int rowHeight = DriveIconSize + 10;
    for (int row = 0; row < LV_Drives->count(); ++row)
        LV_Drives->item(row)->setSizeHint(QSize(0, rowHeight));
    // Three drives need 3 * 42 + 4 = 130 pixels; the 4 are the border of 2 above and below. The
    // list has no layout and must be resized along with its panel.
    P_Drives->resize(P_Drives->width(), LV_Drives->count() * rowHeight + 4);
    LV_Drives->setGeometry(P_Drives->rect().adjusted(2, 2, -2, -2));
}

void TF_FileDialog::But_BrowseClick()
{
    FillDrives();
    P_Drives->raise();
    P_Drives->show();
    // The popup closes when its list loses the focus, so the list has to have it first.
    LV_Drives->setFocus();
}

void TF_FileDialog::LV_DrivesClick(QListWidgetItem* item)
{
    const QString root = item ? item->data(DriveRootRole).toString() : QString();
    if (!root.isEmpty())
        SetFolder(root.toStdString());
    HideDrives();
}

void TF_FileDialog::HideDrives() { P_Drives->hide(); }

bool TF_FileDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == LV_Drives && event->type() == QEvent::FocusOut)
        HideDrives();
    if (watched == E_Folder && event->type() == QEvent::MouseButtonRelease)
        E_FolderClick();
    // Passing the events on lets the field and the list handle them as usual.
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------- the entries

int ExecuteFileDialog(int mode, std::string& fileName, std::string& comment, bool listAll, const std::string& extension,
                      const std::string& cameraType)
{
    TF_FileDialog dialog(mode, extension, listAll);
    // Set after construction, which has already filled the list; since that selects nothing, these
    // fields keep what the caller gives.
    dialog.SetFileName(fileName);
    dialog.SetCameraType(cameraType);
    dialog.exec();
    // Name and comment are overwritten after Cancel as well, so callers have to look at the result
    // first.
    fileName = dialog.FileName();
    comment = dialog.Comment().toStdString();
    return dialog.Result();
}

int LoadFileDialog(std::string& fileName, bool listAll, const std::string& extension)
{
    // The comment is needed only for the call and is dropped. The camera type starts empty and is
    // filled from the file the operator selects.
    std::string comment;
    return ExecuteFileDialog(FileDialogLoad, fileName, comment, listAll, extension, "");
}

int SaveFileDialog(std::string& fileName, std::string& comment, const std::string& cameraType, const std::string& extension)
{
    // Lists selective files too, so that the names already taken can be seen before saving.
    return ExecuteFileDialog(FileDialogSave, fileName, comment, true, extension, cameraType);
}
