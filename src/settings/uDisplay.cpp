/*
 * Turns the brightness, contrast and gamma settings into a gamma ramp and applies it to the
 * display. Settings are stored as raw integers centred on 128, and DisplayPercent converts them to
 * the signed values around 0 that BuildGammaRamp works with. AdjustDisplay computes the new raw
 * value of one setting, reads the other two from the registry, applies the ramp, and only then
 * stores the value and updates the function object.
 */
#include "settings/uDisplay.h"

#include "common/uRegistry.h"
#include "model/uNSFunctions.h"
#include "platform/Platform.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::int32_t NeutralRaw = 128;
constexpr std::int32_t LowestDisplay = 0;
constexpr std::int32_t HighestDisplay = 99;
// Registry value names looked up by setting number, so their order must match DisplayBrightness,
// DisplayContrast and DisplayGamma.
const std::array<const char*, 3> SettingNames = {"Brightness", "Contrast", "Gamma"};

// One entry of the ramp before it is scaled to 16 bits.
float RampLevel(float l, float brightness, float contrast, float exponent)
{
    constexpr float black = 0.0f;
    constexpr float middle = 127.0f / 255.0f;
    constexpr float white = 1.0f;
    constexpr float lowest = 0.0f;
    constexpr float highest = 1.0f;
    if (l < black)
        return 0.0f;
    if (l > white)
        return 1.0f;
    // Two straight pieces that meet at 0.5: entry 127 of the ramp gives exactly 0.5, entry 0 gives
    // 0 and entry 255 gives 1.
    const float t = l < middle ? ((l - black) / 2.0f) / (middle - black) : ((l - middle) / 2.0f) / (white - middle) + 0.5f;
    const float x = std::pow(t, exponent);
    // Contrast stretches around 0.5, then brightness shifts the result. With x 0.75, contrast 50
    // and brightness 10 this is 0.25 * 1.5 + 0.5 + 0.1 = 0.975.
    const float m = (x - 0.5f) * (1.0f + contrast / 100.0f) + 0.5f + brightness / 100.0f;
    return std::clamp(m, lowest, highest);
}

// A knob step as a signed byte.
std::int32_t SignedByte(std::int32_t step) { return step > 128 ? step - 256 : step; }

} // namespace

platform::GammaRamp BuildGammaRamp(int brightness, int contrast, int gamma)
{
    // Gamma 0 gives exponent 1, which leaves the curve straight; 100 gives about 3.16 and darkens
    // the middle, while negative values brighten it.
    const float exponent = std::pow(10.0f, static_cast<float>(gamma) / 200.0f);
    platform::GammaRamp ramp{};
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        const float m = RampLevel(static_cast<float>(i) / 255.0f, static_cast<float>(brightness), static_cast<float>(contrast), exponent);
        ramp[i] = static_cast<std::uint16_t>(std::lround(m * 65535.0f));
    }
    return ramp;
}

bool ApplyGammaRamp(int brightness, int contrast, int gamma)
{
    return platform::Display().setGammaRamp(BuildGammaRamp(brightness, contrast, gamma));
}

// Raw 128 becomes 0, raw 0 becomes -100 and raw 255 becomes 99 (127 / 1.28 is about 99.2).
int DisplayPercent(std::int32_t raw) { return static_cast<int>(std::nearbyint((raw - NeutralRaw) / 1.28)); }

std::int32_t StoredDisplayValue(int setting)
{
    // The neutral value stands when the read leaves raw untouched.
    std::int32_t raw = NeutralRaw;
    ReadRegInteger(SettingNames.at(static_cast<std::size_t>(setting)), raw, TRootKey::LocalMachine, RegKeyApplication);
    return raw;
}

void AdjustDisplay(int setting, TNSFunctionBase* function, std::int32_t step)
{
    // Steps above 128 count downwards: 255 becomes -1 and 254 becomes -2.
    const std::int32_t delta = SignedByte(step);
    // A step of 0 applies the value as it stands: the way there and back through the display
    // units would move it.
    const std::int32_t raw =
        delta == 0 ? function->Value() : function->ToRaw(std::clamp(function->DisplayValue() + delta, LowestDisplay, HighestDisplay));
    std::array<int, 3> percent{};
    // The changed setting takes its new raw value, because the registry still holds the old one
    // until the write below.
    for (int i = 0; i < static_cast<int>(percent.size()); ++i)
        percent[static_cast<std::size_t>(i)] = DisplayPercent(i == setting ? raw : StoredDisplayValue(i));
    // When the display refuses the ramp, the registry and the function keep their previous value.
    if (!ApplyGammaRamp(percent[DisplayBrightness], percent[DisplayContrast], percent[DisplayGamma]))
        return;
    if (WriteRegInteger(SettingNames.at(static_cast<std::size_t>(setting)), raw, TRootKey::LocalMachine, RegKeyApplication))
        function->SetValue(raw);
}

bool SetMonitorTimeout(int seconds) { return platform::Display().setMonitorTimeout(seconds); }
