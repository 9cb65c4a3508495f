#pragma once
// The scene files page ("Scenefiles"): for every selected camera system the file slots its camera
// head and base station keep, side by side in a grid, so that the operator stores, recalls or
// copies settings for several cameras at once. A command given on a slot of a marked column (the
// operator tapped a slot of it) runs on every other slot of that column as well.

#include "common/uEventBinding.h"
#include "shell/uPageParts.h"
#include "status/uSystemStatus.h"

#include <QTimer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class TBorder;
class TCamerasTitles;
class TFlatPanel;
class TFunctionsTitles;
class TNewTranBtn;
class TNSFileFunction;
class TNSSystem;
class TNSWidget;
class TVekScrollBar;

// The ways out of the two file pages; each keeps the operator's selection for the file pages.
enum class TFilePageExit { VideoAdjust, Overview, Diagnose, SceneFiles, Editor };
void LeaveFilePage(TFilePageExit exit);
// The file pages' menu: its common hot spots lead out of them.
TMenuStrip::TActions FilePageActions();

// The grid of the scene file slots: one row per selected system, one column per slot type.
class TSceneFileGrid : public TSystemStatus {
public:
    static constexpr int CellWidth = 92;

    using TSystemStatus::TSystemStatus;

    // A column per slot type of the selected systems' devices, a cell per system and type.
    void BuildGrid();
    std::function<void(TNSWidget* widget)> OnCommand;

private:
    void AddSlot(TNSFileFunction& slot, int position);
};

class TF_SceneFiles : public QWidget {
public:
    TF_SceneFiles();
    ~TF_SceneFiles() override;

    void FormShow();
    void Refresh();
    void But_CamerasClick();
    void CamerasTitles1Click();
    void SceneFileGrid1FocusChanged(TGroup* group);
    void But_SceneFilesActiveClick();
    // Runs the operator's command on the other slots of the marked column.
    void PropagateCommand(TNSWidget* widget);
    void LoadSkin();

    TSceneFileGrid* Grid() const { return SceneFileGrid1; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<TMenuStrip> FMenu;
    THotspot* But_SceneFilesActive;
    std::unique_ptr<TBottomStrip> FBottom;
    TBorder* TopBorder;
    TNewTranBtn* But_ScrollLeft;
    TVekScrollBar* HScrollBar;
    TNewTranBtn* But_ScrollRight;
    TBorder* LeftBorder;
    TNewTranBtn* But_ScrollUp;
    TVekScrollBar* VScrollBar;
    TNewTranBtn* But_ScrollDown;
    TFlatPanel* P_Cameras;
    TFlatPanel* Shape1;
    TFlatPanel* Shape2;
    TCamerasTitles* CamerasTitles1;
    TFlatPanel* P_Functions;
    TFunctionsTitles* FunctionsTitles1;
    TSceneFileGrid* SceneFileGrid1;
    TRegistration FSelectionRegistration;
    // A change of the systems rebuilds the grid once no dialog of a slot's command is open and
    // no command is being repeated on a column.
    QTimer FRefreshTimer;
    bool FPropagating = false;

    void CreateMenu();
    void CreateCentre();
    void Rebuild();
    void ShowCurrentSystem();
    void ScrollTo(TVekScrollBar* bar);
    void RequestRefresh();
    void RefreshWhenIdle();
    void UpdateDiagnoseButton();
    void SetShown(bool shown);
};
