#pragma once
// The system registry of a test, finding the devices of a simulator run beside the test over
// loopback; protocol timers run on a virtual clock. Derive the fixture from it after
// ::testing::Test, so that the fixture's own members (pages) go before the registry.
#include "Camsim.h"

#include "model/uNSName.h"
#include "model/uNSSystem.h"

#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <memory>

struct CamsimRegistry {
    platform::VirtualScheduler Clock;
    platform::FixedAdapterSource NoAdapters{{}}; // every socket on loopback
    platform::ScopedPlatform Scope{&Clock, nullptr, &NoAdapters};
    Camsim Sim;
    std::unique_ptr<TAllSystems> Registry;

    // Starts (or restarts) the simulator and aims the name client at it; the registry is made once.
    void StartCamsim(const QStringList& arguments)
    {
        std::string error;
        ASSERT_TRUE(Sim.Start(arguments, error)) << error;
        NameClientSettings().BroadcastAddress = Sim.NameHost();
        NameClientSettings().Port = Sim.NamePort();
        if (!Registry)
            Registry = std::make_unique<TAllSystems>();
    }
    ~CamsimRegistry()
    {
        Registry.reset();
        NameClientSettings() = {};
    }
    bool Until(const std::function<bool()>& condition, std::int64_t budgetMs = 10000) { return PumpUntil(Clock, condition, budgetMs); }
    // Waits until systems first to last are on line, then selects and activates them in order.
    void SelectOnline(int first, int last)
    {
        for (int number = first; number <= last; ++number) {
            EXPECT_TRUE(Until([&] { return Registry->SystemByNumber(number)->Online(); })) << number;
            Registry->Selection().Add(Registry->SystemByNumber(number));
            Registry->SystemByNumber(number)->Activate();
        }
    }
};
