/*
 * Pins down the menu table: how many definitions it holds, which ids occur twice, which groups are
 * in use and what chosen entries contain. The tests walk the definitions in table order or look an
 * id up with FindMenuDefinition, and both ways have to end at the same objects, because one test
 * compares addresses. Chosen entries are held against Expected rows by ExpectDefinition.
 */
#include "model/uMenuTable.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string_view>
#include <vector>

namespace {

struct Expected {
    std::uint16_t Id;
    int Group;
    std::string_view Caption;
    std::string_view SubCaption;
    bool Switch;
    int Row;
    int Column;
};

// Uses EXPECT throughout, so one call reports each field that differs, and the id in the message
// tells which entry it was.
void ExpectDefinition(const TMenuDefinition& actual, const Expected& expected)
{
    EXPECT_EQ(actual.Id, expected.Id);
    EXPECT_EQ(actual.Group, expected.Group) << expected.Id;
    // Compared by length and characters, so captions that differ only in trailing spaces stay
    // distinct.
    EXPECT_EQ(std::string_view(actual.Caption), expected.Caption) << expected.Id;
    EXPECT_EQ(std::string_view(actual.SubCaption), expected.SubCaption) << expected.Id;
    EXPECT_EQ(actual.Switch, expected.Switch) << expected.Id;
    EXPECT_EQ(actual.Row, expected.Row) << expected.Id;
    EXPECT_EQ(actual.Column, expected.Column) << expected.Id;
}

} // namespace

TEST(MenuTable, CountsAndDuplicatesWithTheLaterDefinitionWinning)
{
    const auto definitions = MenuDefinitions();
    ASSERT_EQ(definitions.size(), 361u);

    std::map<std::uint16_t, std::vector<const TMenuDefinition*>> byId;
    for (const TMenuDefinition& definition : definitions)
        byId[definition.Id].push_back(&definition);
    // 361 definitions with 359 ids leave two extra definitions, so the two ids found duplicated
    // below occur exactly twice each.
    EXPECT_EQ(byId.size(), 359u);

    std::set<std::uint16_t> duplicated;
    for (const auto& [id, occurrences] : byId) {
        if (occurrences.size() > 1)
            duplicated.insert(id);
        // Compares addresses, not contents: the lookup has to return the table's own entry, and
        // for a repeated id the last one in table order.
        EXPECT_EQ(FindMenuDefinition(id), occurrences.back()) << id;
    }
    EXPECT_EQ(duplicated, (std::set<std::uint16_t>{839, 1058}));

    // "View" moves from row 4 to row 5 of its page; "Range Extender" from "Auto Iris" to "Lens".
    ExpectDefinition(*FindMenuDefinition(839), {839, 22, "View", "", true, 5, 2});
    ExpectDefinition(*FindMenuDefinition(1058), {1058, 15, "Range Extender", "", true, 1, 2});

    for (std::uint16_t unknown : {0, 1, 9999, 65535})
        EXPECT_EQ(FindMenuDefinition(unknown), nullptr) << unknown;
}

TEST(MenuTable, GroupNamesAndWhichGroupsHoldDefinitions)
{
    ASSERT_EQ(GroupNames.size(), 53u);
    const std::map<int, std::string_view> spotNames = {
        {0, "Gain"}, {19, "Color Corrector"}, {38, "Vek"}, {46, ""}, {48, "Fiber Transm."}, {51, "Quorsel"}, {52, "Files"},
    };
    for (const auto& [index, name] : spotNames)
        EXPECT_EQ(std::string_view(GroupNames[index]), name) << index;

    std::map<int, int> definitionsPerGroup;
    for (const TMenuDefinition& definition : MenuDefinitions()) {
        // The loop below visits groups only up to GroupCount, so a definition with a larger group
        // would go unnoticed there; it ends the test here.
        ASSERT_LT(definition.Group, GroupCount) << definition.Id;
        ++definitionsPerGroup[definition.Group];
    }
    const std::set<int> emptyGroups = {33, 37, 46, 52};
    // A group becomes a key of the map only when a definition names it, so the presence of the
    // key, not its count, tells whether the group is in use. A group can have a name and still be
    // empty, as 52 does.
    for (int group = 0; group < static_cast<int>(GroupCount); ++group)
        EXPECT_EQ(definitionsPerGroup.contains(group), !emptyGroups.contains(group)) << group;
}

TEST(MenuTable, SpotChecksAcrossTheTable)
{
    const auto definitions = MenuDefinitions();
    ExpectDefinition(definitions.front(), {1026, 0, "Gain", "", true, 1, 2});
    ExpectDefinition(definitions.back(), {2392, 51, "Quorsel IP", "", true, 1, 2});

    const Expected spots[] = {
        {540, 2, "Master Black", "", false, 3, 5},                 // the one control at the right edge
        {8373, 3, "4K Coarse/Fine", "Level", false, 3, 2},         // slash inside a caption
        {1087, 23, "Preset ", "", true, 2, 2},                     // trailing spaces keep pages' captions apart
        {1090, 24, "Preset  ", "", true, 2, 2},
        {606, 24, "Depth ", "Depth", false, 2, 2},
        {8319, 10, "Skin Detail", "Level 3", false, 1, 2},         // shares its knob with 524
        {2306, 38, "IPAddr.", ".", false, 2, 0},
        {2391, 38, "Temperature", "", true, 8, 2},
        {8458, 39, "Tally Brightness", "Level", true, 2, 2},       // left panel with a label
        {1032, 45, "Lens", "", false, 1, 2},
        {8204, 48, "Fiber A Cable", "", true, 1, 2},
    };
    for (const Expected& spot : spots) {
        const TMenuDefinition* found = FindMenuDefinition(spot.Id);
        // ASSERT, because the entry is dereferenced next and an unknown id gives nullptr.
        ASSERT_NE(found, nullptr) << spot.Id;
        ExpectDefinition(*found, spot);
    }
}

TEST(MenuTable, DiagnoseFunctionsAreMenuFunctionsWithTheirDevice)
{
    const std::pair<std::uint16_t, std::uint8_t> expected[] = {
        {1060, 1}, {830, 1},  {826, 1},  {2433, 2}, {2434, 1}, {2435, 4}, {739, 2},  {8281, 1},
        {8236, 1}, {8242, 1}, {8239, 1}, {8246, 1}, {8260, 1}, {8264, 1}, {8267, 1}, {8294, 1},
    };
    // Has to come first: the loop runs to the size of DiagnoseFunctions and uses the same index
    // for expected.
    ASSERT_EQ(DiagnoseFunctions.size(), std::size(expected));
    for (std::size_t i = 0; i < DiagnoseFunctions.size(); ++i) {
        EXPECT_EQ(DiagnoseFunctions[i].Id, expected[i].first) << i;
        EXPECT_EQ(DiagnoseFunctions[i].DeviceType, expected[i].second) << i;
        EXPECT_NE(FindMenuDefinition(DiagnoseFunctions[i].Id), nullptr) << DiagnoseFunctions[i].Id;
    }
}
