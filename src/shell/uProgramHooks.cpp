/*
 * Joins the lower layers to the pages by storing functions and small lambdas in their hook
 * structs, and empties those hooks again. A call from below runs through its hook into a page, a
 * dialog, the form controller or the root object, and an answer travels back as the return value
 * or in the reference parameters. Where the two sides differ, the lambda converts strings,
 * supplies the file extension or turns a dialog result into a bool. No state is kept here: the
 * form controller and the root object are fetched anew on each call.
 */
#include "shell/uProgramHooks.h"

#include "controls/FNotification.h"
#include "device/uNSLocalFunctions.h"
#include "files/FFileDialog.h"
#include "files/FFunctionSelect.h"
#include "files/FKeyBoard.h"
#include "model/uNSFile.h"
#include "model/uNSFunctions.h"
#include "model/uNSGroups.h"
#include "model/uNSSceneFile.h"
#include "shell/FCamSelection.h"
#include "shell/FColorCorrector.h"
#include "shell/FMain.h"
#include "shell/FOverview.h"
#include "shell/FSceneFiles.h"
#include "shell/uFormController.h"
#include "shell/uPopupDlg.h"
#include "widgets/uNSWidgetFactory.h"

void ConnectModelToPages()
{
    FormController().OnReloadPageColors = LoadPageColors;
    VideoAdjustHooks().OpenCameraSelection = ShowCameraSelection;
    VideoAdjustHooks().ShowSceneFiles = [] { FormController().ShowForm<TF_SceneFiles>(); };
    VideoAdjustHooks().ShowOverview = [](bool diagnose) {
        // ShowForm hands back the page it shows, so the diagnose request goes to that same page
        // afterwards.
        TF_Overview* page = FormController().ShowForm<TF_Overview>();
        if (diagnose)
            page->ShowDiagnose();
    };
    VideoAdjustHooks().OpenFunctionSelection = [] { return ShowFunctionSelect() == FunctionSelectOk; };
    VideoAdjustHooks().LoadSelectionFile = [](const std::string& path, TFunctionTable& table) { return LoadFilterFile(table, path); };
    VideoAdjustHooks().SaveSelectionFile = [](const std::string& path, const TFunctionTable& table) {
        // The hook returns nothing, so a failed save is reported to the user here; the caller does
        // not learn of it.
        if (!SaveFilterFile(path, table))
            ShowNotification(NotifyError, QString("The function selection could not be stored in \"%1\"; it holds until the next start.")
                                              .arg(QString::fromStdString(path)));
    };
    WidgetHooks().ShowOptionPopup = ShowOptionPopup;
    WidgetHooks().ShowColorCorrector = [](TNSWidget* widget) { ShowColorCorrectorFor(widget); };
    WidgetFactoryHooks().MenuEntry = ActiveMenuDefinition;
    // The root object is looked up at call time, so a request made while there is none yields
    // null.
    WidgetFactoryHooks().PanelFunction = [](std::uint16_t id) { return RootObject() ? RootObject()->FindFunction(id, DeviceAny) : nullptr; };
    ModelHooks().BroadcastStateChange = [](int code) { FormController().BroadcastStateChange(code); };
    ModelHooks().NotifyCameraSelection = [](std::uint16_t system, bool online) { FormController().NotifyCameraSelection(system, online); };
    PanelHooks().SkinChanged = [] { FormController().BroadcastSkinChange(); };
    FileHooks().AskName = [](std::string& text, const std::string& prompt, int maxLength) {
        return ShowKeyboard(text, prompt, maxLength) == KeyboardOk;
    };
    FileHooks().ChooseSaveFile = [](std::string& path, std::string& comment, const std::string& cameraType) {
        // Any result other than FileDialogOk reaches the caller as false.
        return SaveFileDialog(path, comment, cameraType, ".tsf") == FileDialogOk;
    };
    FileHooks().ChooseLoadFile = [](std::string& path, bool listAll) { return LoadFileDialog(path, listAll, ".tsf") == FileDialogOk; };
    FileHooks().Notify = [](int kind, const std::string& text) { ShowNotification(kind, QString::fromStdString(text)); };
}

void DisconnectModelFromPages()
{
    // Assigning an empty struct drops every hook in it, including ones that are wired elsewhere.
    ModelHooks() = {};
    PanelHooks() = {};
    FileHooks() = {};
    WidgetFactoryHooks() = {};
    // These structs are emptied hook by hook, which leaves their other hooks alone; a hook newly
    // wired above needs its own line here.
    VideoAdjustHooks().OpenCameraSelection = nullptr;
    VideoAdjustHooks().ShowSceneFiles = nullptr;
    VideoAdjustHooks().ShowOverview = nullptr;
    VideoAdjustHooks().OpenFunctionSelection = nullptr;
    VideoAdjustHooks().LoadSelectionFile = nullptr;
    VideoAdjustHooks().SaveSelectionFile = nullptr;
    WidgetHooks().ShowOptionPopup = nullptr;
    WidgetHooks().ShowColorCorrector = nullptr;
    FormController().OnReloadPageColors = nullptr;
}
