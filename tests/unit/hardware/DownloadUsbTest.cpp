// The download server's raw transfers on a fake control surface: through the panel device's
// bridge in a thread of their own, answered on the main thread.
#include "USBFixture.h"

#include "hardware/uDownloadUsb.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct DownloadUsbTest : ::testing::Test, USBFixture {
    // The outcome arrives through a callback, so this waits until it is set. The result is empty
    // if none came in time, which the callers check before using it.
    std::optional<IUsbBridge::TOutcome> Run(IUsbBridge& bridge, const IUsbBridge::TTransfer& transfer)
    {
        std::optional<IUsbBridge::TOutcome> outcome;
        bridge.Transfer(transfer, [&](const IUsbBridge::TOutcome& o) { outcome = o; });
        EXPECT_TRUE(WaitUntil([&] { return outcome.has_value(); }));
        return outcome;
    }
};

TEST_F(DownloadUsbTest, TransfersReachTheChipsBehindThePanelDevice)
{
    Panel->SetMemory(0x50, {1, 2, 3, 4, 5, 6, 7, 8});
    Controller.Plug(Panel);
    Usb = std::make_unique<TUSB>();
    TDownloadUsb bridge(*Usb);
    // The order matters, because the chip keeps its pointer between transfers. Starting at 2, four
    // bytes give 3, 4, 5, 6 and leave the pointer at 6; the next two give 7, 8, and one more read
    // runs past the eight bytes and fails.
    const struct {
        const char* what;
        IUsbBridge::TTransfer transfer;
        bool failed;
        TBuffer read;
    } cases[] = {
        {"set the memory's pointer, read four", {0x50, {2}, 4}, false, {3, 4, 5, 6}},
        {"read on from there", {0x50, {}, 2}, false, {7, 8}},
        {"past the memory's end", {0x50, {}, 1}, true, {}},
        {"a chip that is not there", {0x51, {0}, 1}, true, {}},
        {"nothing to do", {0x50, {}, 0}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto outcome = Run(bridge, c.transfer);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->Failed, c.failed);
        EXPECT_EQ(outcome->Read, c.read);
    }

    Controller.Unplug(Panel->Info.Path);
    Usb->Refresh();
    // The same empty transfer succeeded while the panel was plugged in.
    const auto outcome = Run(bridge, {0x50, {}, 0});
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->Failed) << "without a panel device nothing succeeds";
}

} // namespace
