/*
 * Builds the colour corrector's function set and exchanges the values of its sectors. There is one
 * set of sector functions for all six sectors: SectorFunctions yields their start values for a
 * given sector, and SimSectorBank::Switch stores the shown values before it loads another
 * sector's. The same list thus serves both as the initial content and as the list of ids that
 * belong to a sector.
 */
#include "SimColorCorrector.h"

#include <string>

namespace {

constexpr std::uint16_t colorId = 741;
constexpr std::uint16_t widthId = 742;
constexpr std::uint16_t hueId = 743;
constexpr std::uint16_t saturationId = 744;
constexpr std::uint16_t luminanceId = 745;
constexpr std::uint16_t sectorOnId = 985;
constexpr std::uint16_t viewId = 987;
constexpr std::uint16_t resetId = 988;
constexpr std::uint16_t smoothingId = 1241;
constexpr std::uint16_t sectorNameId = 1242;

// The sectors start on the primary and secondary colours, 60 degrees apart, 40 degrees wide.
const std::vector<std::string> sectorNames = {"Red", "Yellow", "Green", "Cyan", "Blue", "Magenta"};
constexpr std::int32_t sectorSpacing = 60;
constexpr std::int32_t startWidth = 40;
constexpr std::int32_t levelMiddle = 128;
const std::vector<std::string> offOn = {"Off", "On"};

// The kind fills the low bits and the size code sits above it; the shift binds tighter than the
// bitwise or.
std::uint16_t Descriptor(std::uint8_t kind, std::uint8_t sizeCode)
{
    return static_cast<std::uint16_t>(kind | sizeCode << SimDescriptorSizeShift);
}

// Degrees as a measured value; an angle wraps round the circle.
SimFunction Degrees(std::uint16_t id, std::int32_t value, std::int32_t minimum, std::int32_t maximum, bool wraps)
{
    SimFunction f;
    f.id = id;
    f.descriptor = Descriptor(SimKindMeasured, SimSize12Bit);
    f.value = value;
    f.minimum = minimum;
    f.maximum = maximum;
    f.wraps = wraps;
    f.unit = {0, 0, "\xB0"}; // the degree sign in Windows-1252
    return f;
}

SimFunction Level(std::uint16_t id)
{
    SimFunction f;
    f.id = id;
    f.descriptor = Descriptor(SimKindAnalog, SimSize8Bit);
    f.value = levelMiddle;
    f.maximum = 255;
    return f;
}

// Values count the labels from 0, so the four smoothing labels give a maximum of 3 and the start
// value 1 means "Low". The labels must not be empty, or the maximum would be -1.
SimFunction Choice(std::uint8_t kind, std::uint16_t id, const std::vector<std::string>& labels, std::int32_t value)
{
    SimFunction f;
    f.id = id;
    f.descriptor = Descriptor(kind, SimSize8Bit);
    f.labels = labels;
    f.maximum = static_cast<std::int32_t>(labels.size()) - 1;
    f.value = value;
    return f;
}

std::vector<SimFunction> SectorFunctions(std::int32_t sector)
{
    // The remainder keeps the index inside the table: sector 7 gives 7 % 6 = 1, "Yellow".
    const auto index = static_cast<std::size_t>(sector) % sectorNames.size();
    SimFunction name;
    name.id = sectorNameId;
    name.descriptor = static_cast<std::uint16_t>(Descriptor(SimKindText, SimSize8Bit) | SimDescriptorReadOnly);
    name.text = sectorNames[index];
    // The centre follows from the index, so sector 2 (Green) starts at 2 * 60 = 120 degrees. The
    // first two sectors start switched on, the others off.
    return {
        Degrees(colorId, static_cast<std::int32_t>(index) * sectorSpacing, 0, 359, true),
        Degrees(widthId, startWidth, 0, 180, false),
        Degrees(hueId, 0, -180, 179, true),
        Level(saturationId),
        Level(luminanceId),
        Choice(SimKindSwitch, sectorOnId, offOn, index < 2 ? 1 : 0),
        name,
    };
}

} // namespace

std::vector<SimFunction> ColorCorrectorFunctions()
{
    std::vector<std::string> sets;
    // Labels count from 1 but values from 0: "Set 1" is value 0, the sector passed to
    // SectorFunctions below.
    for (std::size_t i = 1; i <= sectorNames.size(); ++i)
        sets.push_back("Set " + std::to_string(i));
    // The functions appended after these are not in SectorFunctions, so Switch leaves them alone
    // and they hold for all sectors.
    std::vector<SimFunction> functions = SectorFunctions(0);
    functions.push_back(Choice(SimKindMode, SimSetSelectId, sets, 0));
    functions.push_back(Choice(SimKindMode, smoothingId, {"Off", "Low", "Mid", "High"}, 1));
    functions.push_back(Choice(SimKindSwitch, viewId, offOn, 0));
    functions.push_back(Choice(SimKindSwitch, resetId, offOn, 0));
    return functions;
}

void SimSectorBank::Switch(std::int32_t from, std::int32_t to, const TLookup& function, const TReport& report)
{
    std::vector<SimFunction>& kept = FKept[from];
    // An earlier visit's copy is dropped, or the vector would grow with each switch and hold old
    // values ahead of the new.
    kept.clear();
    for (const SimFunction& shape : SectorFunctions(from)) {
        // Only the id of the shape is used here; an id the device lacks is skipped.
        if (const SimFunction* shown = function(shape.id))
            kept.push_back(*shown);
    }
    const auto stored = FKept.find(to);
    // A sector that has not been left before has nothing stored and begins with its start values.
    const std::vector<SimFunction> next = stored != FKept.end() ? stored->second : SectorFunctions(to);
    for (const SimFunction& values : next) {
        if (SimFunction* shown = function(values.id)) {
            // Only value and text move between sectors; range, labels and descriptor stay those of
            // the shown function. Each one is reported even if its value happens to be the same.
            shown->value = values.value;
            shown->text = values.text;
            report(*shown);
        }
    }
}
