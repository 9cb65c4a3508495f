#pragma once
// Colours as the panel keeps them: a 32-bit value with red in bits 0-7, green in 8-15 and blue in
// 16-23 (the layout of the skins' colour values), and the mixes the controls draw with.

#include <QColor>

#include <cstdint>

using TColor = std::uint32_t;

constexpr TColor RgbColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return TColor(red) | TColor(green) << 8 | TColor(blue) << 16;
}

constexpr std::uint8_t RedOf(TColor color) { return color & 0xFF; }
constexpr std::uint8_t GreenOf(TColor color) { return color >> 8 & 0xFF; }
constexpr std::uint8_t BlueOf(TColor color) { return color >> 16 & 0xFF; }

inline QColor ToQColor(TColor color) { return QColor(RedOf(color), GreenOf(color), BlueOf(color)); }
inline TColor ColorFromQColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return RgbColor(rgb.red(), rgb.green(), rgb.blue());
}

// Each channel is half of a's plus half of b's, each halved before adding (the low bits drop).
TColor HalfMix(TColor a, TColor b);
// Each channel is (weight * b + (256 - weight) * a) / 256, truncated; weight 0 is all a, 256 all b.
TColor BlendColors(TColor a, TColor b, int weight);
