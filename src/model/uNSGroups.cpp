/*
 * Builds the parameter menu once, on first use, and hands out tables that map function ids to its
 * entries. Those entries belong to the static menu, and the tables hold plain pointers to them, so
 * filling, filtering or copying a table moves no text and frees nothing. Pages choose what they
 * show by changing the working tables, which stay separate from the master.
 */
#include "model/uNSGroups.h"

#include "common/uSkins.h"

#include <memory>
#include <unordered_map>

namespace {

struct TMenu {
    std::vector<std::unique_ptr<TFunctionGroup>> Entries;
    TFunctionTable Master{};
    TFunctionTable Diagnose{};
    std::vector<std::uint16_t> Ids;

    TMenu()
    {
        std::unordered_map<std::uint16_t, TFunctionGroup*> entryOfId;
        for (const TMenuDefinition& definition : MenuDefinitions())
            AddItem(definition, entryOfId[definition.Id]);
        // Runs after all definitions are in Master; a diagnose id without a definition just copies
        // an empty slot.
        for (const TDiagnoseFunction& diagnose : DiagnoseFunctions)
            CopyEntry(Master, Diagnose, diagnose.Id);
    }

    // A later definition of an id overwrites the earlier one's entry; the id is listed every time.
    void AddItem(const TMenuDefinition& definition, TFunctionGroup*& entry)
    {
        if (!entry) {
            entry = Entries.emplace_back(std::make_unique<TFunctionGroup>()).get();
            // The entry lives on the heap, so this pointer stays valid as Entries grows. A
            // repeated id overwrites the object in place: two definitions of one id give one entry
            // but two items in Ids.
            Master[definition.Id] = entry;
        }
        *entry = TFunctionGroup{definition.Group, definition.Row, GroupNames[definition.Group], definition.Switch,
                                definition.Caption, definition.Column, definition.SubCaption};
        Ids.push_back(definition.Id);
    }
};

const TMenu& Menu()
{
    static const TMenu menu;
    return menu;
}

// The tables that the pages fill, empty at start.
enum class TWorkingTable { Active, VideoAdjust, Overview, SceneFile, Count };

TFunctionTable& WorkingTable(TWorkingTable which)
{
    static std::array<TFunctionTable, std::size_t(TWorkingTable::Count)> tables{};
    return tables[std::size_t(which)];
}

TPageColors& StoredPageColors()
{
    static TPageColors colors = [] {
        TPageColors defaults;
        defaults.fill(DefaultPageColor);
        return defaults;
    }();
    return colors;
}

} // namespace

bool InGroupSet(const TGroupSet& set, int group)
{
    // The range checks come first because test throws for a position outside the set, and a
    // negative group would become a huge index.
    return group >= 0 && std::size_t(group) < set.size() && set.test(std::size_t(group));
}

const TFunctionTable& MasterTable() { return Menu().Master; }
const TFunctionTable& DiagnoseTable() { return Menu().Diagnose; }
const std::vector<std::uint16_t>& FunctionIds() { return Menu().Ids; }

TFunctionTable& ActiveTable() { return WorkingTable(TWorkingTable::Active); }
TFunctionTable& VideoAdjustSelection() { return WorkingTable(TWorkingTable::VideoAdjust); }
TFunctionTable& OverviewSelection() { return WorkingTable(TWorkingTable::Overview); }
TFunctionTable& SceneFileSelection() { return WorkingTable(TWorkingTable::SceneFile); }

const TPageColors& PageColors() { return StoredPageColors(); }

void LoadPageColors()
{
    TPageColors colors;
    if (!ReadSkinColorList(colors, "Generic", "PageColor", "Colors"))
        colors.fill(DefaultPageColor);
    StoredPageColors() = colors;
}

void ClearTable(TFunctionTable& table) { table.fill(nullptr); }

void CopyTable(const TFunctionTable& source, TFunctionTable& destination) { destination = source; }

void FilterTable(const TFunctionTable& source, TFunctionTable& destination, const TGroupSet& groups)
{
    // Matches are added to what the destination already holds, so successive calls with different
    // sets build up a union.
    for (std::size_t id = 0; id < FunctionTableSize; ++id)
        if (source[id] && InGroupSet(groups, source[id]->Group))
            destination[id] = source[id];
}

void FillFromMaster(TFunctionTable& destination, const TGroupSet& groups)
{
    ClearTable(destination);
    FilterTable(MasterTable(), destination, groups);
}

void CopyEntry(const TFunctionTable& source, TFunctionTable& destination, std::uint16_t id)
{
    // Unlike FilterTable, an empty source slot empties the destination slot.
    destination[id] = source[id];
}

// Compares entry pointers, not their contents, which is enough while both tables take their
// entries from the master.
bool TablesEqual(const TFunctionTable& first, const TFunctionTable& second) { return first == second; }

const TMenuDefinition* ActiveMenuDefinition(std::uint16_t id)
{
    return ActiveTable()[id] ? FindMenuDefinition(id) : nullptr;
}
