/*
 * Mixes two packed colours, either as whole words or channel by channel.
 */
#include "common/uColors.h"

TColor HalfMix(TColor a, TColor b)
{
    constexpr TColor HalfOfEachChannel = 0x7F7F7F; // the shifted-in high bits stay out of each channel
    return (a >> 1 & HalfOfEachChannel) + (b >> 1 & HalfOfEachChannel);
}

TColor BlendColors(TColor a, TColor b, int weight)
{
    const auto blend = [weight](std::uint8_t from, std::uint8_t to) {
        // Weights of 0 to 256 keep the result in a byte: 64 between 100 and 200 gives (12800 +
        // 19200) / 256 = 125.
        return std::uint8_t((weight * to + (256 - weight) * from) / 256);
    };
    return RgbColor(blend(RedOf(a), RedOf(b)), blend(GreenOf(a), GreenOf(b)), blend(BlueOf(a), BlueOf(b)));
}
