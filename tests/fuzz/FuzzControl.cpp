// Fuzz target of the control protocol handler: an input is a sequence of messages as a device
// would send them, each a length byte followed by that many payload bytes. A fault ends only the
// message at hand (the link would be aborted); the functions it built stay, as they do for real.
#include "FuzzMessages.h"
#include "common/uAssert.h"
#include "model/uNSControl.h"

#include "platform/MemorySockets.h"
#include "platform/Platform.h"
#include "platform/VirtualScheduler.h"

namespace {

struct Camera : TNSLinkOwner {
    TConnectionPortUpdateManager* PortUpdateManager() override { return &Manager; }
    std::uint8_t DeviceType() const override { return 2; }
    TConnectionPortUpdateManager Manager{this};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::VirtualScheduler clock;
    platform::MemoryNetwork network(clock);
    platform::ScopedPlatform scope(&clock, &network, nullptr);
    Camera camera;
    TNSFunctionList functions(1);
    TNSControl link(&camera, &functions);

    ForEachMessage(data, size, [&link](const TBuffer& payload) { link.HandleMessage(ProtocolControl, payload); });
    // Whatever was built must survive the timers and the list's own teardown.
    clock.advance(8000);
    functions.ForEach([](TNSFunctionBase* f) { (void)f->FormatValue(f->Value()); });
    return 0;
}
