/*
 * Puts each pair of device bytes and UTF-8 text through both conversions, so that a mapping that
 * holds in one direction only fails here.
 */
#include "common/uDeviceText.h"

#include <gtest/gtest.h>

TEST(DeviceText, TheDevicesCodePageBothWays)
{
    const struct {
        TBuffer wire;
        std::string text;
    } cases[] = {
        {{'d', 'B'}, "dB"},
        {{0xB0, 'C'}, "\u00B0C"},
        {{0x80, ' ', 0x99}, "\u20AC \u2122"}, // where the code page differs from Latin-1
        {{0xE9, 0xFC}, "\u00E9\u00FC"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceTextToUtf8(c.wire.data(), c.wire.size()), c.text);
        EXPECT_EQ(Utf8ToDeviceText(c.text), c.wire) << c.text;
    }
    EXPECT_EQ(Utf8ToDeviceText("\u4E2D"), TBuffer{'?'}); // not in the code page
    // Characters count, not bytes: the degree sign takes two bytes in UTF-8, so this text has
    // three bytes but length 2.
    EXPECT_EQ(Utf8Length("\u00B0C"), 2u);
}
