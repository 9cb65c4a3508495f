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

#include <QLabel>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFrame;
class TButtonPanel;
class TCallIndicator;
class TDiagnoseButton;
class TFlatPanel;
class TGroup;
class TKnobStrip;
class TMenuSelectButton;
class TNewTranBtn;
class TNSCamTypeWidgets;
class TNSLedWidgets;
class TNSWidget;
class TVek3Parameters;
class TVekScrollBar;
class TWaitingNotice;

// A picture or plain area that reacts to a tap.
class THotspot : public QLabel {
public:
    explicit THotspot(QWidget* parent);

    std::function<void(THotspot* sender)> OnMouseDown;
    std::function<void(THotspot* sender)> OnClick;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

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
    void ScreenLockClick();
    void L_CamNrClick();
    void But_ScrollUpClick();
    void But_ScrollDownClick();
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
    TButtonPanel* ButtonPanel1;
    TNewTranBtn* But_ScrollUp;
    TVekScrollBar* VScrollBar;
    TNewTranBtn* But_ScrollDown;
    TVek3Parameters* Vek3Parameters1;
    TFlatPanel* P_RightBorder;
    TFlatPanel* P_MainMenu;
    QLabel* MainMenu;
    THotspot* But_VideoAdjust;
    THotspot* But_SystemActive;
    THotspot* Img_SystemInactive;
    THotspot* But_FSelectActive;
    THotspot* Img_FSelectInactive;
    THotspot* But_SettingsOverview;
    THotspot* But_FileManagement;
    THotspot* ScreenLock;
    TCallIndicator* CallIndicator1;
    TDiagnoseButton* DiagnoseButton1;
    TFlatPanel* P_Bottom;
    QFrame* Bevel1;
    QLabel* BottomBorder;
    QLabel* L_GroupName;
    QLabel* L_LeftVal;
    QLabel* L_LeftText;
    QLabel* L_CenterVal;
    QLabel* L_CenterText;
    QLabel* L_RightVal;
    QLabel* L_RightText;
    QLabel* L_MasterVal;
    QLabel* L_MasterText;
    THotspot* CamSelect_Hotspot;
    TNSCamTypeWidgets* NSCamTypeWidgets1;
    QLabel* L_CamNr;
    TNSLedWidgets* NSLedWidgets1;
    // Over the empty parameter area while the current camera cannot be reached.
    QLabel* L_Waiting;

    bool FBusy = false;
    std::uint8_t FMode = 0;
    std::string FLastPage;
    std::uint16_t FFocusedFunction = 0;
    TServiceHandOver FServiceHandOver;
    std::unique_ptr<TKnobStrip> FKnobStrip;
    std::unique_ptr<TWaitingNotice> FWaitingNotice;
    std::vector<TEventBinding<TSystemEvent>> FSystemEvents;
    std::optional<TEventBinding<TSystemEvent>> FRootEvent;
    TRegistration FSelectionRegistration;
    TRegistration FDeviceWatch;

    void CreateLeftColumn();
    void CreateMainMenu();
    void CreateBottomStrip();
    QLabel* AddBottomLabel(const char* name, const QRect& place, int pixelSize, bool bold);
    void CreateWaitingNotice();
    void FormCreate();
    void LoadVideoAdjustSelection();
    void InstallChangeEvents();
    void BuildParameters();
    void AddPanelFunctions();
    void BindStripWidgets(TNSSystem& current);
    void BuildShortcuts();
    void ResetBottomDisplay();
    // Says which camera the page waits for while the current one is lost or not yet connected.
    void UpdateWaitingNotice();
    void FocusGroupWithFunction(std::uint16_t id);
    void FlushRegistry();
    void ApplyCameraSelection();
};
