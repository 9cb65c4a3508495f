#pragma once
// A knob step as the panel's knobs, the touch drags and the service tools give it: one byte, 1 to
// 127 steps up, 128 to 255 steps down by 256 - byte (a byte's two's complement). Widgets that only
// take a direction (lighting, measured units) count 128 itself as a step up, as the devices have
// always been sent; functions that take the count read it as -128.

#include <cstdint>
#include <cstdlib>

struct TKnobStep {
    static constexpr std::uint8_t Up = 1;
    static constexpr std::uint8_t Down = 255;

    // The signed count of the byte: 1 to 127, or -128 to -1.
    static constexpr std::int32_t Count(std::int32_t byte) { return byte < 128 ? byte : byte - 256; }
    // The direction as the direction-only widgets read it.
    static constexpr bool IsDown(std::int32_t byte) { return byte > 128; }
    // The size of the step in that reading.
    static constexpr std::int32_t Magnitude(std::int32_t byte) { return IsDown(byte) ? 256 - byte : byte; }
};
