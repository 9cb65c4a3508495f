/*
 * Each distinct line has one entry holding when it was last written and how many repeats followed;
 * Prune runs only when a new line takes the map above 64 entries.
 */
#include "common/uRepeatFilter.h"

std::optional<std::string> TRepeatFilter::Filter(const std::string& line, std::int64_t nowMs)
{
    auto [entry, first] = FSeen.try_emplace(line, TSeen{nowMs, 0});
    if (first) {
        if (FSeen.size() > PruneAbove)
            Prune(nowMs);
        return line;
    }
    TSeen& seen = entry->second;
    // A clock that went back (a restarted time base) ends the window too.
    if (nowMs >= seen.WrittenAt && nowMs - seen.WrittenAt < FWindowMs) {
        // WrittenAt stays put here, so a line repeating nonstop is still written once per window.
        ++seen.HeldBack;
        return std::nullopt;
    }
    std::string text = line;
    if (seen.HeldBack > 0)
        text += " (" + std::to_string(seen.HeldBack) + (seen.HeldBack == 1 ? " more time" : " more times") +
                " since the last report)";
    seen = {nowMs, 0};
    return text;
}

void TRepeatFilter::Prune(std::int64_t nowMs)
{
    std::erase_if(FSeen, [&](const auto& item) { return nowMs - item.second.WrittenAt >= FWindowMs; });
}
