#pragma once
// The touch file dialog: loads or saves scene files (".tsf") and function selections (".fsf") on
// USB sticks and in the scene file folder, with folder navigation, a drive pop-up, folder
// creation, deleting and renaming. Names are typed on the on-screen keyboard.
//
// Every name the operator gives (file, new folder, rename) must be a plain name: the dialog never
// reaches outside the folder it shows, and it never leaves the drive roots (the removable drives
// and the scene file folder it started in). Refusals of the file system are told to the operator.

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;
class TBorder;
class TFlatPanel;
class TNewTranBtn;

enum TFileDialogMode : int {
    FileDialogLoad = 0,
    FileDialogSave = 1,
};

enum TFileDialogResult : int {
    FileDialogOk = 1,
    FileDialogCancel = 2,
};

// The pictures of the file list: a folder, a complete file (as it came from the camera) and a
// selective file.
enum TFileImage : int {
    ImageFolder = 0,
    ImageCompleteFile = 1,
    ImageSelectiveFile = 2,
};

// The pictures of the drive pop-up.
enum TDriveImage : int {
    ImageLocalStorage = 0,
    ImageUsbStorage = 1,
    ImageNoStorage = 2,
};

class TF_FileDialog : public QDialog {
    Q_OBJECT
public:
    // Folder of the scene file folder's setting is opened at once; extension with its dot.
    TF_FileDialog(int mode, const std::string& extension, bool listAll, QWidget* parent = nullptr);

    int Mode() const { return FMode; }
    // The folder shown, ending with "/"; empty when none is selected.
    const std::string& Folder() const { return FFolder; }
    // The full path of the file chosen last.
    const std::string& FileName() const { return FFileName; }
    int Result() const { return FResult; }

    // Shows the name part (without extension) of fileName and the camera type.
    void SetFileName(const std::string& fileName);
    void SetCameraType(const std::string& cameraType);
    QString Comment() const;

    // Opens folder when it exists (and remembers it as the scene file folder); otherwise shows
    // that no folder is selected and disables what needs one.
    void SetFolder(const std::string& folder);
    void ListFiles();
    // Whether name is a file name the dialog may use; in save mode it may ask whether to
    // overwrite. Tells the operator why not.
    bool ValidateName(const QString& name);

    void But_OkClick();
    void But_CancelClick();
    void But_BackClick();
    void But_CreateFolderClick();
    void But_DeleteClick();
    void But_RenameClick();
    void But_KBNameClick();
    void But_BrowseClick();
    void LV_DrivesClick(QListWidgetItem* item);
    void E_FolderExit();
    // A tap on the folder: the folder browser chooses another one among the drives.
    void E_FolderClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateHeader();
    void CreateMain();
    void CreateFolderRow();
    void CreateDrivePopup();
    void CreateFileInfo();
    void CreateBottom();
    void LoadSkin();
    void EnableFolderButtons(bool enabled);

    void AddItem(const QString& caption, int image);
    void ItemSelected(QTreeWidgetItem* item);
    void ItemDoubleClicked(QTreeWidgetItem* item);
    void ShowFileInfo(const QString& caption);
    bool IsFolderItem(const QTreeWidgetItem* item) const;
    // The item's path: current folder + caption, with the extension for a file.
    std::string ItemPath(const QTreeWidgetItem* item) const;
    std::string ItemPath(const QTreeWidgetItem* item, const QString& caption) const;
    // The file the name stands for in the current folder, the dialog's extension added.
    std::string ChosenPath(const QString& name) const;
    bool AskOverwrite(const std::string& path, const QString& name) const;
    // The current folder exists, or lies on a drive that is still there and can be created.
    bool EnsureFolder();
    void FillDrives();
    void HideDrives();

    // The roots the dialog stays within: the removable drives and the folder it started in.
    std::vector<std::string> Roots() const;
    // The root that holds path; empty when none does.
    std::string RootOf(const std::string& path) const;

    int FMode;
    std::string FExtension;
    bool FListAll;
    std::string FFolder;
    std::string FStartFolder;
    std::string FFileName;
    int FResult = FileDialogCancel;

    TBorder* Header;
    QLabel* L_Header;
    TFlatPanel* P_Main;
    TNewTranBtn* But_CreateFolder;
    TNewTranBtn* But_Back;
    TNewTranBtn* But_Delete;
    TNewTranBtn* But_Rename;
    QTreeWidget* LV_Files;
    TFlatPanel* P_Folder;
    TNewTranBtn* But_Browse;
    QLineEdit* E_Folder;
    TFlatPanel* P_Drives;
    QListWidget* LV_Drives;
    TFlatPanel* P_FileInfo;
    QLineEdit* E_Name;
    TNewTranBtn* But_KBName;
    QLineEdit* E_Comment;
    QLineEdit* E_Date;
    QLineEdit* E_CamType;
    TFlatPanel* P_Bottom;
    TNewTranBtn* But_Ok;
    TNewTranBtn* But_Cancel;
};

// The dialog's entry: 1 (OK) or 2 (Cancel). Afterwards fileName is the chosen full path and
// comment the comment typed; callers use them only on 1.
int ExecuteFileDialog(int mode, std::string& fileName, std::string& comment, bool listAll, const std::string& extension,
                      const std::string& cameraType);
int LoadFileDialog(std::string& fileName, bool listAll, const std::string& extension);
int SaveFileDialog(std::string& fileName, std::string& comment, const std::string& cameraType, const std::string& extension);

// A name the operator may give a file or folder: not empty, not "." or "..", and free of path
// separators, control characters and the characters "\/:*?"<>|".
bool IsAcceptableName(const QString& name);
