#pragma once
// The number formats of measured values (function kind 5), by the function's size code: how a
// device reports a reading, and how a step towards a new value is written to it.
//
//   size code       reading (decoded)                         step (encoded)
//   0  byte         8-bit two's complement                    8-bit two's complement
//   1  12 bits      12-bit two's complement                   12-bit two's complement
//   2  word         16-bit two's complement                   bit 15 sign, bits 0-14 magnitude
//   3  coded        bit 15 sign, bits 4-14 mantissa,          bit 15 sign, bits 4-14 magnitude
//      decimal      bits 0-3 signed power of ten

#include <cstdint>

double MeasuredNumber(std::uint16_t word, std::uint8_t sizeCode);
// The step word for a step of the magnitude (cut to the format's width) in the direction.
std::uint16_t MeasuredStepWord(std::int32_t magnitude, bool down, std::uint8_t sizeCode);
