#pragma once
// The parameter menu as the pages use it: one TFunctionGroup per function the operator can see
// (built once from the menu definitions), and function tables of 65536 slots, one per function
// id, that share those entries. The master table owns them; the active table is what the shown
// page displays; the selections are the operator's choices for the video adjust page, the
// settings overview and the scene file pages.

#include "common/uColors.h"
#include "model/uMenuTable.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

class TFunctionGroup {
public:
    std::uint8_t Group = 0;  // index of the page in GroupNames
    std::int32_t Row = 0;    // from 1
    std::string GroupName;   // the page's name, which identifies the page
    bool Switch = false;     // true: left panel (switch, mode); false: right panel (analog)
    std::string Caption;     // caption of the row
    std::int32_t Column = 0; // knob position: 0-3 knobs, 5 and 6 right edge, 4 stays put
    std::string SubCaption;  // label of the control, may be empty
};

constexpr std::size_t FunctionTableSize = 65536;
// An empty slot (nullptr) means the function is not in the table.
using TFunctionTable = std::array<const TFunctionGroup*, FunctionTableSize>;

// A set of group indices 0 to 55; a larger index is never a member.
using TGroupSet = std::bitset<56>;
bool InGroupSet(const TGroupSet& set, int group);

// The groups first to last as the bits of a set.
constexpr unsigned long long GroupRange(int first, int last)
{
    return ((1ULL << (last + 1)) - 1) & ~((1ULL << first) - 1);
}
inline constexpr TGroupSet DefaultCameraGroups{GroupRange(0, 32) | GroupRange(34, 36)};
inline constexpr TGroupSet SystemGroups{GroupRange(38, 51)};

// The master table, the diagnose table and FunctionIds are built on first use of any of them.
const TFunctionTable& MasterTable();
const TFunctionTable& DiagnoseTable();
TFunctionTable& ActiveTable();
TFunctionTable& VideoAdjustSelection();
TFunctionTable& OverviewSelection();
TFunctionTable& SceneFileSelection();
// Every definition's id in the order of definition, duplicates included: the order in which pages
// and rows are built.
const std::vector<std::uint16_t>& FunctionIds();

// The tint of each page, by group index.
using TPageColors = std::array<TColor, GroupCount>;
constexpr TColor DefaultPageColor = RgbColor(128, 128, 128);
const TPageColors& PageColors();
// Reloads PageColors from the active skin ("Generic" / "PageColor" / "Colors"); a list that does
// not hold exactly one colour per group is ignored and the defaults apply.
void LoadPageColors();

void ClearTable(TFunctionTable& table);
// Empties the destination, then copies every entry of the source.
void CopyTable(const TFunctionTable& source, TFunctionTable& destination);
// Copies the source's entries whose group is in the set; other destination slots stay as they are.
void FilterTable(const TFunctionTable& source, TFunctionTable& destination, const TGroupSet& groups);
// The master's entries whose group is in the set, and nothing else.
void FillFromMaster(TFunctionTable& destination, const TGroupSet& groups);
void CopyEntry(const TFunctionTable& source, TFunctionTable& destination, std::uint16_t id);
bool TablesEqual(const TFunctionTable& first, const TFunctionTable& second);

// The menu definition of the id while the active table holds it (what the widget factory labels
// its widgets with), else none.
const TMenuDefinition* ActiveMenuDefinition(std::uint16_t id);
