#pragma once
// The functions of a simulated device: what it reports on its control link and how it takes
// writes. Each device type's set is derived from the built-in parameter menu by a few rules
// (SimFunctions.cpp), so it follows the menu without a list of its own; only the partners that
// the menu's controls show or drive are listed there.

#include "common/uHelperFuncs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Device types as they appear in name answers.
enum : std::uint8_t {
    SimBaseStation = 1,
    SimCameraHead = 2,
    SimOcp = 4,
};

// Descriptor word: kind in bits 0-3, relative bit 6, size code in bits 7-8, read/write state in
// bits 9-10 (1: read-only), alarm bit 11. Availability (bits 4-5) is always 0: shown and enabled.
enum : std::uint8_t {
    SimKindAnalog = 0,
    SimKindMode = 1,
    SimKindSwitch = 2,
    SimKindText = 4,
    SimKindMeasured = 5,
};
constexpr std::uint16_t SimDescriptorRelative = 1 << 6;
constexpr int SimDescriptorSizeShift = 7;
constexpr std::uint16_t SimDescriptorReadOnly = 1 << 9;
constexpr std::uint16_t SimDescriptorAlarm = 1 << 11;
// A service tool's fault switch: a write whose descriptor carries bit 15 (which no panel sends)
// raises the function's alarm when its value is not 0 and clears it otherwise.
constexpr std::uint16_t SimDescriptorFaultSwitch = 1 << 15;

// Size codes: 8, 12 and 16 bit values, and the coded decimal number of measured values.
enum : std::uint8_t {
    SimSize8Bit = 0,
    SimSize12Bit = 1,
    SimSize16Bit = 2,
    SimSizeCodedDecimal = 3,
};

struct SimUnit {
    std::uint8_t decimals = 0;
    std::uint16_t code = 0;
    std::string text; // Windows-1252 characters, as devices send them
};

struct SimFunction {
    std::uint16_t id = 0;
    std::uint16_t descriptor = 0;
    // Analog: the raw step; mode and switch: the item value; measured: the number times 10^decimals.
    std::int32_t value = 0;
    // Lowest and highest value a write or a step may reach; below 0 a written value is signed.
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    bool wraps = false; // a step past one end comes in at the other (an angle)
    std::string text;                // text: the characters reported
    std::vector<std::string> labels; // mode and switch: the label of item value i
    SimUnit unit;                    // measured value
    std::int32_t healthyValue = 0;   // with labels: the value it had before its alarm

    std::uint8_t Kind() const { return descriptor & 0x0F; }
    std::uint8_t SizeCode() const { return (descriptor >> SimDescriptorSizeShift) & 0x03; }
    bool Relative() const { return descriptor & SimDescriptorRelative; }
    bool ReadOnly() const { return ((descriptor >> 9) & 0x03) == 1; }

    // The value bytes of a value message.
    TBuffer ValueBytes() const;
    // Takes a written value: an absolute value, or for relative functions a signed step in two's
    // complement of the size code's width. Read-only functions keep their value.
    // asStep: the writer sends a signed step (its descriptor carries the relative bit), not a value.
    void Write(std::uint32_t written, bool asStep);
    // Moves the value by delta, clamped to minimum..maximum or wrapped round.
    void Step(std::int32_t delta);
    // Raises or clears the alarm bit; a function with value labels also goes to the label after
    // its own while the alarm lasts ("Locked" becomes "Unlocked", "OK" becomes "Low").
    void SetAlarm(bool raised);
};

struct SimFunctionOptions {
    bool full = false;  // every device carries every menu function
    bool alarm = false; // the generator lock reports "Unlocked" with the alarm bit
    bool noTally = false; // no tally state of its own, as older cameras: the panel shows the mixer's
    // Only analog and measured functions: a panel has no value labels to ask for, only units.
    bool analogAndUnitOnly = false;
    // Measured functions the camera head reports besides the menu's, or in place of those of the same id.
    std::vector<SimFunction> units;
};

// A measured function from "ID:SIZE:DECIMALS:VALUE:UNIT": SIZE is the size code (0-3), VALUE the
// signed reading (with size code 3 in steps of the last decimal) and UNIT the rest, in UTF-8.
// None when a field is out of range or the unit has a character that Windows-1252 lacks.
std::optional<SimFunction> ParseMeasuredFunction(const std::string& spec);

// The functions a device of the type in the system reports: in menu order, then the partners.
std::vector<SimFunction> BuildFunctions(int system, std::uint8_t deviceType, const SimFunctionOptions& options);
