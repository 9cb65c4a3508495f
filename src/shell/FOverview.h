#pragma once
// The settings overview: every selected camera system's settings side by side in the extended
// status grid, a row per system. Three views: the operator's settings selection (kept in a ".sof"
// file beside the program), the system information groups and the diagnose functions. The bottom
// strip follows the focused row's camera and shows what the knobs turn. Rebuilding the grid is
// expensive, so rebuild requests are collected by a worker and carried out on the main thread,
// once per burst.

#include "common/uEventBinding.h"
#include "shell/uPageParts.h"

#include <QObject>
#include <QWidget>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TBorder;
class TFlatPanel;
class TNewTranBtn;
class TSystemStatusEx;
class TVekScrollBar;

// The worker that carries out rebuild requests: it sleeps until a request comes, then has the
// main thread run one rebuild step and waits for it; requests that arrive while a rebuild runs
// cause exactly one more. It does no work of its own, and every flag is changed on the main thread.
class TUpdateThread {
public:
    // The step runs on the main thread.
    explicit TUpdateThread(std::function<void()> rebuild);
    ~TUpdateThread();
    TUpdateThread(const TUpdateThread&) = delete;
    TUpdateThread& operator=(const TUpdateThread&) = delete;

    // On the main thread: asks for a rebuild.
    void Request();
    // Forgets a pending request and ends the worker.
    void Stop();
    bool Idle() const { return FIdle; }

    bool FPending = false;
    bool FIdle = true;

private:
    std::function<void()> FRebuild;
    QObject FMainThread; // the posted steps die with it
    std::mutex FLock;
    std::condition_variable FWake;
    bool FRequested = false; // under FLock: a request came since the last step began
    bool FStepDone = false;
    bool FTerminated = false;
    std::thread FThread;

    void Run();
    void Step();
};

// The ".sof" file beside the program: the operator's selection for the overview.
std::string OverviewSelectionPath();

class TF_Overview : public QWidget {
public:
    enum TView : std::uint8_t { ViewSettings = 0, ViewSystem = 1, ViewDiagnose = 2 };

    TF_Overview();
    ~TF_Overview() override;

    // Published handlers.
    void FormShow();
    void But_VAPaintClick();
    void But_SettingsOverviewClick();
    void But_SystemClick();
    void But_FunctionSelectClick();
    void But_FileManagementClick();
    void DiagnoseButton1Click();
    void But_CamerasClick();
    void ScrollTo(TVekScrollBar* bar);

    void SetView(std::uint8_t view);
    void ShowDiagnose() { SetView(ViewDiagnose); }
    void RequestRebuild();
    void Rebuild();
    void RebuildGrid();
    void UpdateDiagnoseButton();
    void LoadSkin();
    void GridFocusChanged();
    void GridScrolled();
    void SelectionChanged(int number, int code);

    TSystemStatusEx* Grid() const { return FGrid; }
    std::uint8_t View() const { return FView; }
    TUpdateThread& Updater() { return *FUpdater; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<TMenuStrip> FMenu;
    THotspot* Img_SystemInactive;
    THotspot* But_SystemActive;
    THotspot* Img_FSelectInactive;
    THotspot* But_FSelectActive;
    std::unique_ptr<TBottomStrip> FBottom;
    TFlatPanel* P_Center;
    TBorder* TopBorder;
    TNewTranBtn* But_ScrollLeft;
    TVekScrollBar* HScrollBar;
    TNewTranBtn* But_ScrollRight;
    TFlatPanel* P_Body;
    TBorder* LeftBorder;
    TNewTranBtn* But_ScrollUp;
    TVekScrollBar* VScrollBar;
    TNewTranBtn* But_ScrollDown;
    TFlatPanel* P_Functions;
    TSystemStatusEx* FGrid;
    std::unique_ptr<TUpdateThread> FUpdater;
    TRegistration FSelectionRegistration;
    bool FSuppress = false;
    std::uint8_t FView = ViewSettings;
    std::uint8_t FLastView = ViewSettings;
    std::uint8_t FScrollLock = 0;

    void CreateMenu();
    void CreateCentre();
    void LoadOverviewSelection();
    void FillActiveTable(std::uint8_t view);
    void ShowMenuButtons(std::uint8_t view);
};
