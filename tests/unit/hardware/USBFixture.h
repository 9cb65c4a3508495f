#pragma once
// A control surface on fake HID boards: the platform's HID, device watcher, EZ-USB and scheduler
// replaced, and a pump that runs what the read threads hand to the main thread.

#include "../common/CommonFixtures.h"
#include "FakeHid.h"
#include "hardware/uUSB.h"
#include "platform/Platform.h"
#include "platform/VirtualScheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

struct USBFixture {
    TTemporarySettings Settings;
    TLogRecorder Log;
    platform::VirtualScheduler Scheduler;
    platform::ManualDeviceWatcher Watcher;
    FakeHidController Controller;
    platform::RecordingEzUsb BareControllers;
    platform::ScopedPlatform Scope{{.scheduler = &Scheduler, .devices = &Watcher, .ezUsb = &BareControllers, .hid = &Controller}};
    std::shared_ptr<FakeHidBoard> Panel = FakeHidBoard::Panel();
    std::unique_ptr<TUSB> Usb;

    // Runs what the read threads hand to the main thread until done holds; false after a
    // generous limit.
    bool WaitUntil(const std::function<bool()>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < limit) {
            Scheduler.runPending();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};
