#pragma once
// The control surface, as a fake HID board taken over by the panel, in front of the simulator's
// camera systems: for tests that turn knobs on a page and look at the camera.

#include "CamsimRegistry.h"
#include "FakeHid.h"

#include "hardware/uUSB.h"
#include "hardware/uUSBWidgets.h"
#include "platform/DeviceWatcher.h"
#include "platform/EzUsb.h"
#include "platform/Platform.h"

#include <memory>

struct CamsimSurface : CamsimRegistry {
    platform::ManualDeviceWatcher Watcher;
    FakeHidController Controller;
    platform::RecordingEzUsb BareControllers;
    platform::ScopedPlatform Surface{{.devices = &Watcher, .ezUsb = &BareControllers, .hid = &Controller}};
    std::shared_ptr<FakeHidBoard> Panel = FakeHidBoard::Panel();
    std::unique_ptr<TUSB> Usb;
    std::unique_ptr<TUSBWidgets> Knobs;

    // Starts camsim with the arguments, then plugs the board in and lets the panel take it over.
    void StartWithSurface(const QStringList& camsimArguments)
    {
        StartCamsim(camsimArguments);
        Controller.Plug(Panel);
        Usb = std::make_unique<TUSB>();
        Knobs = std::make_unique<TUSBWidgets>(Usb.get());
    }
};
