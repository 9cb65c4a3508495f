/*
 * Checks, with tables of inputs and expected results, how a raw knob byte and a raw word of a
 * given size read as signed numbers, and how a magnitude with a direction is encoded as a word.
 */
#include "model/uKnobStep.h"
#include "model/uMeasuredNumber.h"
#include "model/uNSFunctions.h"

#include <gtest/gtest.h>

namespace {

TEST(KnobStep, ByteReadings)
{
    const struct {
        int byte, count;
        bool down;
        int magnitude;
    } cases[] = {
        {1, 1, false, 1},      {127, 127, false, 127}, {255, -1, true, 1},
        {129, -127, true, 127}, // the largest step down
        {128, -128, false, 128}, // counted as -128, but a direction-only widget steps up
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TKnobStep::Count(c.byte), c.count) << c.byte;
        EXPECT_EQ(TKnobStep::IsDown(c.byte), c.down) << c.byte;
        EXPECT_EQ(TKnobStep::Magnitude(c.byte), c.magnitude) << c.byte;
    }
}

TEST(MeasuredNumber, ReadingsAndStepsOfEveryWidth)
{
    // The size decides where the sign sits: 0x800 is -2048 in 12 bits, while a word turns negative
    // at 0x8000. A coded decimal keeps its exponent in the low four bits, so 0x0FAE splits into
    // 0x0FA = 250 and 0xE = -2.
    const struct {
        std::uint8_t size;
        std::uint16_t word;
        double number;
    } readings[] = {
        {SizeByte, 0x7F, 127},     {SizeByte, 0x80, -128},     {SizeByte, 0xFF, -1},
        {Size12Bit, 0x7FF, 2047},  {Size12Bit, 0x800, -2048},  {Size12Bit, 0xFFF, -1},
        {SizeWord, 0x7FFF, 32767}, {SizeWord, 0x8000, -32768}, {SizeWord, 0xFFFE, -2},
        {SizeCodedDecimal, 0x0FAE, 250 * 0.01}, // mantissa 250, exponent -2
        {SizeCodedDecimal, 0x8031, -30},        // sign, mantissa 3, exponent 1
    };
    for (const auto& r : readings)
        EXPECT_DOUBLE_EQ(MeasuredNumber(r.word, r.size), r.number) << int(r.size) << " " << r.word;

    // An upward 12-bit step keeps eleven bits of magnitude, which leaves the sign bit clear: 0x900
    // becomes 0x100. A coded decimal step puts the magnitude above the exponent's four bits, so 3
    // gives 0x0030.
    const struct {
        std::uint8_t size;
        int magnitude;
        bool down;
        std::uint16_t word;
    } steps[] = {
        {SizeByte, 3, false, 0x03},         {SizeByte, 3, true, 0xFD},         // two's complement of a byte
        {Size12Bit, 3, true, 0xFFD},        {Size12Bit, 0x900, false, 0x100},  // cut to the width
        {SizeWord, 3, true, 0x8003},        {SizeWord, 3, false, 0x0003},      // sign and magnitude
        {SizeCodedDecimal, 3, true, 0x8030}, {SizeCodedDecimal, 3, false, 0x0030},
    };
    for (const auto& s : steps)
        EXPECT_EQ(MeasuredStepWord(s.magnitude, s.down, s.size), s.word) << int(s.size) << " " << s.magnitude << " " << s.down;
}

} // namespace
