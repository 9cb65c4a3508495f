#pragma once
// The camera selection: the operator picks the camera systems the panel works with and the
// current one, or the members of a camera group. The selection itself lives in the system
// registry; this dialog only changes it. The program's dialog is created at first use and lives
// until shut-down, because it keeps following systems that come and go on line ("Cont. Search")
// while it is hidden.

#include <QDialog>

#include <array>
#include <cstdint>
#include <vector>

class QEvent;
class QKeyEvent;
class QLabel;
class TAllSystems;
class TBorder;
class TCamButtonPanel;
class TCamFiles;
class TFlatPanel;
class TNewTranBtn;
class TVekScrollBar;

enum : int { CamSelectionOk = 1, CamSelectionCancelled = 2 };

class TF_CamSelection : public QDialog {
public:
    explicit TF_CamSelection(TAllSystems& systems, QWidget* parent = nullptr);

    // Prepares the dialog and shows it modally; CamSelectionOk or CamSelectionCancelled.
    int SelectCameras(bool multiSelect, bool createGroup, std::int32_t groupIndex);
    // Sets the mode and prepares the buttons without showing the dialog.
    void Prepare(bool multiSelect, bool createGroup, std::int32_t groupIndex);
    // Puts "Cont. Search" in force without showing the dialog, as if the operator had chosen it.
    void StartContinuousSearch();
    void PrepareButtons();
    void RefreshButtons();
    // The group at index was deleted: the groups the dialog keeps by index follow it.
    void GroupDeleted(std::int32_t index);

    void But_OkClick();
    void But_CancelClick();
    void But_OptionsClick();
    void But_ScrollUpClick();
    void But_ScrollDownClick();
    void ScrollTo();
    void CameraGroupsClick(QWidget* sender);
    void CamButtonPanel1Click(QWidget* sender);

    TCamButtonPanel* Buttons() const { return CamButtonPanel1; }
    TCamFiles* Groups() const { return CameraGroups; }
    TVekScrollBar* ScrollBar() const { return VScrollBar; }
    bool ContinuousSearch() const { return FContinuousSearch; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildForm();
    void LayoutForm();
    void LoadSkin();
    void ShowGroupMembers(std::int32_t group, bool onlineOnly);
    void ApplySelection(int current);
    int CurrentNumber() const; // 0 when no system is current
    void Finish(int result);
    bool Online(int number) const;

    TAllSystems& FSystems;
    int FResult = CamSelectionCancelled;
    bool FMultiSelect = false;
    bool FCreateGroup = false;
    std::int32_t FGroupIndex = -1;
    std::array<bool, 100> FSelectedAtOpen{}; // index 0 unused
    bool FContinuousSearch = false;
    std::int32_t FGroupAtOpen = -1;

    TBorder* Header;
    TFlatPanel* Panel5;
    QLabel* TopLeft;
    TNewTranBtn* But_ScrollUp;
    TNewTranBtn* But_ScrollDown;
    TVekScrollBar* VScrollBar;
    TCamButtonPanel* CamButtonPanel1;
    TFlatPanel* Shape1;
    TFlatPanel* Panel4;
    TBorder* BottomLeft;
    TCamFiles* CameraGroups;
    TFlatPanel* Shape2;
    TFlatPanel* Panel2;
    TNewTranBtn* But_Options;
    TNewTranBtn* But_Ok;
    TNewTranBtn* But_Cancel;
};

// The program's dialog on the running registry, created at first use (which marks every device
// off line: the systems announce themselves afresh) and registered for WM_SYSTEMCHANGE.
TF_CamSelection& CameraSelectionDialog();
// The program's camera selection on the running registry: the one long-lived dialog, or a second
// one for the call when that dialog is showing already (a group being chosen from its Options).
int SelectCameras(bool multiSelect, bool createGroup, std::int32_t groupIndex);
// Single-camera selection for the video adjust page: true when the operator confirmed a camera.
bool ShowCameraSelection();
// "Cont. Search" from start-up: systems that come on line join the selection and are activated,
// the first one becoming current, without a tap (a panel that starts working on its own).
void StartContinuousSearch();
// Activates every selected system and deactivates every other one.
void ActivateSelection(TAllSystems& systems);
// Destroys the long-lived dialog (at shut-down).
void FreeCameraSelection();
// The numbers of the selected systems in selection order.
std::vector<std::uint8_t> SelectedNumbers(TAllSystems& systems);

// "CameraGroups.dat" in the program's folder. A damaged file keeps the groups before the damage;
// the damage is reported to the operator once, until a save replaces the file.
void LoadCameraGroups(TCamFiles& groups);
void SaveCameraGroups(const TCamFiles& groups);
// Deletes the group at index and saves the groups. The registry's current group and the program's
// dialog follow: a group behind the deleted one moves one place down, the deleted one is none (-1).
void DeleteCameraGroup(TCamFiles& groups, std::int32_t index);
