#pragma once
// What the model benchmarks share: a platform of doubles (no event loop, no network), a device
// that owns links, and value messages for the functions of the menu.

#include "common/uHelperFuncs.h"
#include "model/uMenuTable.h"
#include "transport/uConnPortUpdateObserver.h"

#include "platform/MemorySockets.h"
#include "platform/Platform.h"
#include "platform/VirtualScheduler.h"

#include <set>
#include <vector>

struct BenchPlatform {
    platform::VirtualScheduler Clock;
    platform::MemoryNetwork Network{Clock};
    platform::ScopedPlatform Scope{&Clock, &Network, nullptr};
};

struct BenchDevice : TNSLinkOwner {
    TConnectionPortUpdateManager* PortUpdateManager() override { return &Manager; }
    std::uint8_t DeviceType() const override { return 2; }
    TConnectionPortUpdateManager Manager{this};
};

// One value message per function: the first count distinct menu ids (then ids above them),
// 12-bit analog, with values that differ by round so every message is a change.
inline std::vector<TBuffer> ValueMessages(std::size_t count, int round)
{
    std::set<std::uint16_t> ids;
    for (const TMenuDefinition& d : MenuDefinitions())
        if (ids.size() < count)
            ids.insert(d.Id);
    for (std::uint16_t extra = 20000; ids.size() < count; ++extra)
        ids.insert(extra);
    std::vector<TBuffer> messages;
    for (std::uint16_t id : ids) {
        const std::uint16_t value = static_cast<std::uint16_t>((id * 7 + round * 131) & 0x0FFF);
        messages.push_back({3, static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0x00, 0x80, 2,
                            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
    }
    return messages;
}
