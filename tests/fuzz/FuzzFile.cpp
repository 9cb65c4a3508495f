// Fuzz target of the file protocol handler: an input is a sequence of messages as a device would
// send them, each a length byte followed by that many payload bytes. A fault ends only the message
// at hand (the link would be aborted); the files it listed stay. Then every command of every file
// runs, with dialogs that the operator cancels, and the timers run out.
#include "FuzzMessages.h"
#include "common/uAssert.h"
#include "model/uNSFile.h"

#include "platform/MemorySockets.h"
#include "platform/Platform.h"
#include "platform/VirtualScheduler.h"

namespace {

struct Camera : TNSLinkOwner {
    TConnectionPortUpdateManager* PortUpdateManager() override { return &Manager; }
    std::uint8_t DeviceType() const override { return 2; }
    TConnectionPortUpdateManager Manager{this};
};

void CancelEveryDialog()
{
    FileHooks().AskName = [](std::string&, const std::string&, int) { return false; };
    FileHooks().ChooseSaveFile = [](std::string&, std::string&, const std::string&) { return false; };
    FileHooks().ChooseLoadFile = [](std::string&, bool) { return false; };
    FileHooks().Notify = [](int, const std::string&) {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::VirtualScheduler clock;
    platform::MemoryNetwork network(clock);
    platform::ScopedPlatform scope(&clock, &network, nullptr);
    CancelEveryDialog();
    Camera camera;
    TNSFile link(&camera, nullptr);

    ForEachMessage(data, size, [&link](const TBuffer& payload) { link.HandleMessage(ProtocolFile, payload); });
    for (std::size_t i = 0; i < link.Files().Count(); ++i) {
        TNSFileFunction* file = link.Files().At(i);
        for (const std::int32_t command : file->FValues)
            file->SendValue(command);
        (void)file->StateText();
    }
    clock.advance(12000);
    FileHooks() = {};
    return 0;
}
