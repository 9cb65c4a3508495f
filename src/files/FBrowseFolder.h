#pragma once
// The folder browser: the drives and their folders as a collapsible touch list, for choosing the
// folders to copy from and to.

#include <QDialog>

#include <string>

class TBorder;
class TFlatPanel;
class TNewTranBtn;
class TVekScrollBar;
namespace uSelectionPanels {
class TFoldersPanel;
}

enum TBrowseKind : int {
    BrowseFolder = 0,
    BrowseFrom = 1,
    BrowseTo = 2,
};

enum TBrowseResult : int {
    BrowseOk = 1,
    BrowseCancel = 2,
};

class TF_BrowseFolder : public QDialog {
    Q_OBJECT
public:
    // Lists the drives and opens folder when it exists.
    TF_BrowseFolder(int kind, const std::string& folder, QWidget* parent = nullptr);

    int Result() const { return FResult; }
    // The folder chosen last in the list.
    std::string Folder() const;

    void But_OkClick();
    void But_CancelClick();

private:
    void CreateLeftBorder();
    void CreateHeaders(int kind);
    void CreateFolders();
    void CreateBottom();
    void LoadSkin();
    // The scroll bar's range and position follow the list's content and scrolling.
    void FollowList();
    void ScrollBarMoved();

    int FResult = BrowseCancel;
    bool FFollowing = false;
    TBorder* LeftBorder;
    TNewTranBtn* But_ScrollUp;
    TVekScrollBar* VScrollBar;
    TNewTranBtn* But_ScrollDown;
    TBorder* HeaderBrowse;
    TBorder* HeaderBrowseFrom;
    TBorder* HeaderBrowseTo;
    uSelectionPanels::TFoldersPanel* FoldersPanel1;
    TFlatPanel* P_Bottom;
    TNewTranBtn* But_Ok;
    TNewTranBtn* But_Cancel;
};

// Shows the browser with the header of kind (BrowseFolder, BrowseFrom, BrowseTo) at folder; 1 (OK)
// or 2 (Cancel). Afterwards folder is the folder chosen in the list, whichever way it closed.
int BrowseForFolder(std::string& folder, int kind);
