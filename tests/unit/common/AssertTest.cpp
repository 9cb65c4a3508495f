#include "common/uAssert.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string>& Recorded()
{
    static std::vector<std::string> recorded;
    return recorded;
}

void Record(const std::exception& e, const std::string& context) { Recorded().push_back(context + ": " + e.what()); }

// A failed check is recorded with its condition, module and line, and its action recovers: here
// it skips the slot, where a fault would have ended the whole walk (and with it a camera link).
TEST(Check, AFailedCheckIsRecordedAndTheWalkGoesOn)
{
    Recorded().clear();
    SetCaughtExceptionRecorder(&Record);
    const int* slots[] = {nullptr, nullptr, nullptr};
    const int one = 1, three = 3;
    slots[0] = &one;
    slots[2] = &three;
    int sum = 0;
    for (const int* slot : slots) {
        NS_CHECK(slot, continue);
        sum += *slot;
    }
    SetCaughtExceptionRecorder(nullptr);

    EXPECT_EQ(sum, 4);
    ASSERT_EQ(Recorded().size(), 1u);
    EXPECT_NE(Recorded()[0].find("Check failed: slot (AssertTest, line"), std::string::npos) << Recorded()[0];
}

} // namespace
