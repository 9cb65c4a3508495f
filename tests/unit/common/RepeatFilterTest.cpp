#include "common/uRepeatFilter.h"

#include <gtest/gtest.h>

TEST(RepeatFilter, RepeatsWithinTheWindowAreCountedAndReportedWithTheNextLine)
{
    TRepeatFilter filter(60000);
    const struct {
        std::int64_t at;
        const char* line;
        std::optional<std::string> written;
    } steps[] = {
        {0, "refused", "refused"},
        {1000, "refused", std::nullopt},
        {2000, "waiting", "waiting"}, // another line is not a repeat
        {59999, "refused", std::nullopt},
        {60000, "refused", "refused (2 more times since the last report)"},
        {61000, "refused", std::nullopt},
        {500, "refused", "refused (1 more time since the last report)"}, // a clock that went back ends the window
        {200000, "waiting", "waiting"},                                    // nothing held back: written plain
    };
    for (const auto& step : steps)
        EXPECT_EQ(filter.Filter(step.line, step.at), step.written) << step.line << " at " << step.at;
}
