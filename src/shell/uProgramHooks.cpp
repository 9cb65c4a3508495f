#include "shell/uProgramHooks.h"

#include "device/uNSLocalFunctions.h"
#include "model/uNSFunctions.h"
#include "model/uNSGroups.h"
#include "shell/FCamSelection.h"
#include "shell/FMain.h"
#include "shell/uFormController.h"
#include "widgets/uNSWidgetFactory.h"

void ConnectModelToPages()
{
    FormController().OnReloadPageColors = LoadPageColors;
    VideoAdjustHooks().OpenCameraSelection = ShowCameraSelection;
    WidgetFactoryHooks().MenuEntry = ActiveMenuDefinition;
    WidgetFactoryHooks().PanelFunction = [](std::uint16_t id) { return RootObject() ? RootObject()->FindFunction(id, DeviceAny) : nullptr; };
    ModelHooks().BroadcastStateChange = [](int code) { FormController().BroadcastStateChange(code); };
    ModelHooks().NotifyCameraSelection = [](std::uint16_t system, bool online) { FormController().NotifyCameraSelection(system, online); };
    PanelHooks().SkinChanged = [] { FormController().BroadcastSkinChange(); };
}

void DisconnectModelFromPages()
{
    ModelHooks() = {};
    PanelHooks() = {};
    WidgetFactoryHooks() = {};
    VideoAdjustHooks().OpenCameraSelection = nullptr;
    FormController().OnReloadPageColors = nullptr;
}
