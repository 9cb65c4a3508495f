#pragma once
// The built-in parameter menu as plain data: every function the operator can see, with the page
// (group) it belongs to, its row, caption, label and knob position. The model takes function names
// from it; the pages build their parameter areas from it; the simulator builds its devices from it.

#include <array>
#include <cstdint>
#include <span>

struct TMenuDefinition {
    std::uint16_t Id;
    std::uint8_t Group;      // index into GroupNames
    const char* Caption;     // caption of the row
    const char* SubCaption;  // label of the control, "" when none; also the function's name
    bool Switch;             // true: switch or mode, left panel; false: analog, right panel
    std::int32_t Row;        // from 1
    std::int32_t Column;     // knob 0 to 3; 5, 6 right edge without knob; 4 stays put
};

struct TDiagnoseFunction {
    std::uint16_t Id;
    std::uint8_t DeviceType; // 1 base station, 2 camera head, 4 OCP
};

constexpr std::size_t GroupCount = 53;

// Every definition in the order of definition, duplicates included (a later one replaces an earlier one).
std::span<const TMenuDefinition> MenuDefinitions();
// Page names by group index; empty for the reserved group 46.
extern const std::array<const char*, GroupCount> GroupNames;
extern const std::array<TDiagnoseFunction, 16> DiagnoseFunctions;

// The last definition of the id, or none.
const TMenuDefinition* FindMenuDefinition(std::uint16_t id);
