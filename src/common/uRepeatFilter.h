#pragma once
// Keeps a log readable when one thing goes wrong again and again: the first of a run of identical
// lines is written, the repeats within a window are only counted, and the next time the line is
// written it says how many were held back.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

class TRepeatFilter {
public:
    static constexpr std::int64_t DefaultWindowMs = 60000;

    explicit TRepeatFilter(std::int64_t windowMs = DefaultWindowMs) : FWindowMs(windowMs) {}

    // The text to write for the line at this time, or nothing when it is a repeat to hold back.
    std::optional<std::string> Filter(const std::string& line, std::int64_t nowMs);

private:
    // Lines last written longer ago than the window are forgotten once this many are kept.
    static constexpr std::size_t PruneAbove = 64;

    struct TSeen {
        std::int64_t WrittenAt;
        std::int64_t HeldBack;
    };
    std::int64_t FWindowMs;
    std::unordered_map<std::string, TSeen> FSeen;

    void Prune(std::int64_t nowMs);
};
