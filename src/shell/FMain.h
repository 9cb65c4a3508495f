#pragma once
// The video adjust page: the page the panel starts with and the operator's home. It shows the
// functions of the current camera system (or, in system mode, the panel's own settings) as pages
// of rows, a column of shortcut buttons to those pages, the values the knobs control in the
// bottom strip, and the main menu leading to the other pages.

#include "common/uEventBinding.h"
#include "common/uHook.h"
#include "common/uServiceHandOver.h"
#include "model/uNSGroups.h"
#include "model/uNSSystem.h"
#include "shell/uPageParts.h"

#include <QLabel>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TGroup;
class TMenuSelectButton;
class TVek3Parameters;
class TWaitingNotice;

// The dialogs and pages the video adjust page opens, wired by the program; an unset hook does
// nothing (an unset dialog counts as cancelled).
struct TVideoAdjustHooks {
    // The camera selection in single-camera mode; true when it ended with OK.
    THook<bool()> OpenCameraSelection{"OpenCameraSelection"};
    // The function selection dialog on the active table; true when it ended with OK.
    THook<bool()> OpenFunctionSelection{"OpenFunctionSelection"};
    // A function selection file read into the table; false when it could not be read.
    THook<bool(const std::string& path, TFunctionTable& table)> LoadSelectionFile{"LoadSelectionFile"};
    THook<void(const std::string& path, const TFunctionTable& table)> SaveSelectionFile{"SaveSelectionFile"};
    // The settings overview, in its diagnose view when asked.
    THook<void(bool diagnose)> ShowOverview{"ShowOverview"};
    THook<void()> ShowSceneFiles{"ShowSceneFiles"};
};
TVideoAdjustHooks& VideoAdjustHooks();

// A function selection file beside the program, named like it, with the extension.
std::string ProgramSelectionPath(const std::string& extension);
// The ".vaf" file beside the program: the operator's selection for this page.
std::string VideoAdjustSelectionPath();

class TF_VideoAdjust : public QWidget {
public:
    TF_VideoAdjust();
    ~TF_VideoAdjust() override;

    // Published handlers.
    void FormShow();
    void But_VideoAdjustClick();
    void But_SystemClick();
    void But_FunctionSelectClick();
    void But_SystemOverviewClick();
    void But_FileManagementClick();
    void DiagnoseButton1Click();
    void L_CamNrClick();
    void ButtonPanel1ButtonClicked(TMenuSelectButton* button);
    void Vek3Parameters1FocusChanged(TGroup* sender);
    void Vek3Parameters1Rescale();

    // The change handler of every camera system and of the panel.
    void RefreshPage(TNSSystem* system);
    void SetMode(int mode);
    void RestoreView();
    void UpdateDiagnoseButton();
    void LoadSkin();
    // Hands the panel over to a service program on a stick; the error that refused it, or empty.
    std::string CheckServiceStick();

    int Mode() const { return FMode; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<TShortcutColumn> FShortcuts;
    TVek3Parameters* Vek3Parameters1;
    std::unique_ptr<TMenuStrip> FMenu;
    THotspot* But_SystemActive;
    THotspot* Img_SystemInactive;
    THotspot* But_FSelectActive;
    THotspot* Img_FSelectInactive;
    std::unique_ptr<TBottomStrip> FBottom;
    // Over the empty parameter area while the current camera cannot be reached.
    QLabel* L_Waiting;

    bool FBusy = false;
    std::uint8_t FMode = 0;
    std::string FLastPage;
    std::uint16_t FFocusedFunction = 0;
    TServiceHandOver FServiceHandOver;
    std::unique_ptr<TWaitingNotice> FWaitingNotice;
    std::vector<TEventBinding<TSystemEvent>> FSystemEvents;
    std::optional<TEventBinding<TSystemEvent>> FRootEvent;
    TRegistration FSelectionRegistration;
    TRegistration FDeviceWatch;

    void CreateMainMenu();
    void CreateWaitingNotice();
    void FormCreate();
    void LoadVideoAdjustSelection();
    void InstallChangeEvents();
    void BuildParameters();
    void AddPanelFunctions();
    void BuildShortcuts();
    void ResetBottomDisplay();
    // Says which camera the page waits for while the current one is lost or not yet connected.
    void UpdateWaitingNotice();
    void FocusGroupWithFunction(std::uint16_t id);
    void FlushRegistry();
    void ApplyCameraSelection();
};
