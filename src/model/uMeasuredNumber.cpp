/*
 * Converts measured values between device words and numbers, choosing the format by size code.
 * MeasuredNumber decodes readings and MeasuredStepWord encodes steps. For words the two formats
 * differ, so a step must not be decoded as a reading.
 */
#include "model/uMeasuredNumber.h"

#include "model/uNSFunctions.h"

#include <cmath>

namespace {

// Two's complement in the width whose sign bit is given.
double SignedOfWidth(std::uint16_t word, std::uint16_t signBit)
{
    // Bits above the sign bit are ignored. As a byte, 0xFE leaves 126 here and gives -(128 - 126)
    // = -2.
    const int magnitude = word & (signBit - 1);
    return (word & signBit) ? -(signBit - magnitude) : magnitude;
}

std::uint16_t TwosComplementStep(std::int32_t magnitude, bool down, std::uint16_t signBit)
{
    const std::uint16_t mask = signBit - 1;
    // Three steps down as a byte: (128 - 3) with the sign bit set is 0xFD.
    return down ? static_cast<std::uint16_t>(((signBit - magnitude) & mask) | signBit) : static_cast<std::uint16_t>(magnitude & mask);
}

} // namespace

double MeasuredNumber(std::uint16_t word, std::uint8_t sizeCode)
{
    switch (sizeCode) {
    case SizeByte:
        return SignedOfWidth(word, 0x80);
    case Size12Bit:
        return SignedOfWidth(word, 0x800);
    case SizeWord:
        return SignedOfWidth(word, 0x8000);
    default: {
        // For 0x00FF the mantissa is 15 and the code 15 means the power -1, so the result is 1.5;
        // 0x80FF gives -1.5.
        const int mantissa = (word >> 4) & 0x7FF;
        const int code = word & 0x0F;
        const int exponent = code >= 8 ? code - 16 : code;
        const double number = mantissa * std::pow(10.0, exponent);
        return (word & 0x8000) ? -number : number;
    }
    }
}

std::uint16_t MeasuredStepWord(std::int32_t magnitude, bool down, std::uint8_t sizeCode)
{
    const std::uint16_t sign = down ? 0x8000 : 0;
    switch (sizeCode) {
    case SizeByte:
        return TwosComplementStep(magnitude, down, 0x80);
    case Size12Bit:
        return TwosComplementStep(magnitude, down, 0x800);
    case SizeWord:
        return static_cast<std::uint16_t>((magnitude & 0x7FFF) | sign);
    default:
        // The power of ten stays 0, so three steps down become 0x8030.
        return static_cast<std::uint16_t>(((magnitude << 4) & 0x7FF0) | sign);
    }
}
