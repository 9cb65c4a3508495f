#pragma once
// What the IP settings' tests share: settings of their own and link-local draws they script.

#include "../common/CommonFixtures.h"
#include "settings/uIPSettings.h"

#include <gtest/gtest.h>

#include <deque>

// Hands PickLinkLocalAddress the values given, in order, while it lives.
class ScriptedDraws {
public:
    ScriptedDraws() : FSaved(SetLinkLocalDraw([this](int low, int high) { return Next(low, high); })) {}
    ~ScriptedDraws() { SetLinkLocalDraw(FSaved); }
    ScriptedDraws(const ScriptedDraws&) = delete;
    ScriptedDraws& operator=(const ScriptedDraws&) = delete;

    // Back to the random draws.
    void Restore() { SetLinkLocalDraw(FSaved); }

    std::deque<int> Values;

private:
    TLinkLocalDraw FSaved;

    int Next(int low, int high)
    {
        EXPECT_EQ(low, 1);
        EXPECT_EQ(high, 253);
        if (Values.empty()) {
            ADD_FAILURE() << "more draws than scripted";
            return low;
        }
        const int value = Values.front();
        Values.pop_front();
        return value;
    }
};
