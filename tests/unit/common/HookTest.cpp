#include "LogCapture.h"
#include "common/uHook.h"

#include <gtest/gtest.h>

namespace {

// An unwired hook answers as a cancelled dialog would and says so once; a wired one passes the
// call through, and unwiring it again goes back to the first.
TEST(Hook, UnwiredCallsAreEmptyAndLoggedOnce)
{
    const LogCapture log("tavrin.wiring");
    THook<int(int, const std::string&)> measure{"MeasureForTest"};
    EXPECT_FALSE(measure);
    EXPECT_EQ(measure(3, "abc"), 0);
    EXPECT_EQ(measure(4, "abcd"), 0);
    EXPECT_EQ(LogCapture::Containing({"MeasureForTest", "not wired"}).size(), 1u);

    measure = [](int factor, const std::string& text) { return factor * int(text.size()); };
    EXPECT_TRUE(measure);
    EXPECT_EQ(measure(3, "abc"), 9);
    measure = nullptr;
    EXPECT_EQ(measure(3, "abc"), 0);
    EXPECT_EQ(LogCapture::All().size(), 1u);
}

} // namespace
