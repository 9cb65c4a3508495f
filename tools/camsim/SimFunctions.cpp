// How a simulated device's functions come from the parameter menu.
//
// Which device carries a function (the first rule that matches decides):
//   | functions                                              | device                      |
//   |--------------------------------------------------------|-----------------------------|
//   | 2326 colour corrector config, 2433-2435 link status    | none: the panel makes them  |
//   | base station and converter versions, software, types   | base station                |
//   | OCP package, version, type                             | OCP                         |
//   | pages 32 Timing, 47 Diagnose, 48 Fiber, 49 Triax       | base station                |
//   | page 39 OCP                                            | OCP                         |
//   | pages 38 (the panel's own), 51 Quorsel                 | none                        |
//   | everything else: pages 0-36, 40-42, 50, camera config  | camera head                 |
// Beside the menu's functions a device carries their partners, each on the page of its partner:
// what a control shows or drives in place of its own function (iris reading 1039, zoom and focus
// drives 549 and 552, the auto white/black/skin triggers 8193, 8198, 8192, the scene file
// displays 8195 and 8196), the tally state 1809, and the ends of the fibre and triax bars. The
// camera head also carries the colour corrector's sector functions (SimColorCorrector.h).
// With --full every device carries every function except the four the panel makes.
// With --analog-unit-only a device keeps only its analog and measured functions; --unit adds a
// measured function to the camera head.
//
// What a function looks like (again the first rule that matches):
//   | functions                                   | kind, size                       | access     |
//   |---------------------------------------------|----------------------------------|------------|
//   | pages 43 Packages, 44 Software, 45 Config   | 4 text ("CAM-V3.2.1", "CX-90")   | read-only  |
//   | temperatures, cable lengths, signal levels  | 5 measured, unit and decimals    | read-only  |
//   | camera type 1055                            | 1 mode, 8 bit, models as labels  | read-only  |
//   | tally 1809                                  | 1 mode, 8 bit, the tally states  | writable   |
//   | modes with their own labels (table below)   | 1 mode, 8 bit                    | by page    |
//   | other left-panel (L) entries                | 2 switch "Off"/"On", 8 bit       | by page    |
//   | Master Black 540, Iris 542, drives 549, 552 | 0 analog, 12 bit, relative       | writable   |
//   | right-panel (R) entries of painting pages   | 0 analog, 12 bit                 | by page    |
//   | other right-panel (R) entries               | 0 analog, 8 bit                  | by page    |
// Read-only by page: pages 43-45 and 47-49, every diagnose function, and the readings 1039, 8195, 8196.
// Start values: the camera type and the tally state follow the system number; the call, the auto
// triggers and their displays are off; read-only modes are at their start item; the rest is
// scattered.
#include "SimFunctions.h"

#include "SimColorCorrector.h"
#include "model/uMenuTable.h"

#include <QStringEncoder>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <vector>

namespace {

constexpr std::uint8_t nobody = 0;
constexpr std::uint16_t cameraTypeId = 1055;
constexpr std::uint16_t cameraIdId = 8329;
constexpr std::uint16_t genLockId = 826; // the diagnose function that --alarm sets
constexpr std::uint16_t masterBlackId = 540;
constexpr std::uint16_t irisId = 542;
constexpr std::uint16_t zoomDriveId = 549;
constexpr std::uint16_t focusDriveId = 552;
constexpr std::uint16_t tallyId = 1809;

constexpr std::uint16_t relativeIds[] = {masterBlackId, irisId, zoomDriveId, focusDriveId};
// What a device reports of its own state: the iris reading and the last stored and recalled scene files.
constexpr std::uint16_t readingIds[] = {1039, 8195, 8196};
// The call, the auto white, black and skin triggers and what they show.
constexpr std::uint16_t offAtStartIds[] = {785, 776, 809, 820, 8192, 8193, 8198};
// Modes whose start item is the system number modulo their item count, so systems differ.
constexpr std::uint16_t perSystemIds[] = {cameraTypeId, tallyId};

// The partners of menu functions, on their partner's page (which decides the device and the access).
constexpr TMenuDefinition partnerDefinitions[] = {
    {1039, 30, "Iris", "F-stop", true, 0, 0},          // what the iris control shows
    {zoomDriveId, 41, "Lens", "Zoom", false, 0, 0},    // what the zoom control drives
    {focusDriveId, 41, "Lens", "Focus", false, 0, 0},
    {8192, 10, "Auto Skin", "", true, 0, 0},           // the triggers of the auto controls
    {8193, 17, "Auto White", "", true, 0, 0},
    {8198, 2, "Auto Black", "", true, 0, 0},
    {8195, 50, "Recall", "", true, 0, 0},              // what the scene file controls show
    {8196, 50, "Store", "", true, 0, 0},
    {tallyId, 40, "Tally", "", true, 0, 0},
    {8235, 48, "Fiber A Cable", "Empty", false, 0, 0}, // the ends of the bars
    {8237, 48, "Fiber A Cable", "Full", false, 0, 0},
    {8238, 48, "Fiber B Cable", "Empty", false, 0, 0},
    {8240, 48, "Fiber B Cable", "Full", false, 0, 0},
    {8241, 48, "Fiber A Signal", "Empty", false, 0, 0},
    {8243, 48, "Fiber A Signal", "Full", false, 0, 0},
    {8245, 48, "Fiber B Signal", "Empty", false, 0, 0},
    {8247, 48, "Fiber B Signal", "Full", false, 0, 0},
    {8258, 49, "Cable Length", "Empty", false, 0, 0},
    {8259, 49, "Cable Length", "Full", false, 0, 0},
    {8262, 49, "TrSignal", "Empty", false, 0, 0},
    {8263, 49, "TrSignal", "Full", false, 0, 0},
};

constexpr std::uint16_t panelMadeIds[] = {2326, 2433, 2434, 2435};

struct IdCarrier {
    std::uint16_t id;
    std::uint8_t device;
};
// Base station and OCP functions on pages the camera head also has.
constexpr IdCarrier idCarriers[] = {
    {8272, SimBaseStation}, {8273, SimBaseStation}, {8284, SimBaseStation}, {8285, SimBaseStation},
    {2563, SimBaseStation}, {2564, SimBaseStation}, {1071, SimBaseStation}, {8280, SimBaseStation},
    {8283, SimBaseStation}, {8462, SimOcp},         {8460, SimOcp},         {8463, SimOcp},
};

struct GroupCarrier {
    std::uint8_t group;
    std::uint8_t device;
};
constexpr GroupCarrier groupCarriers[] = {
    {32, SimBaseStation}, {47, SimBaseStation}, {48, SimBaseStation}, {49, SimBaseStation},
    {39, SimOcp},         {38, nobody},         {51, nobody},
};

constexpr std::uint8_t textGroups[] = {43, 44, 45};
constexpr std::uint8_t readOnlyGroups[] = {43, 44, 45, 47, 48, 49};
// Painting pages whose analog functions have 12-bit resolution: Gain, Black, Flare, Gamma, Matrix, Shading.
constexpr std::uint8_t fineGroups[] = {0, 2, 11, 12, 14, 34};

struct MeasuredRule {
    std::uint16_t id;
    const char* unit;
    std::uint16_t unitCode;
    std::uint8_t decimals; // only the coded decimal number carries decimals
    std::uint8_t sizeCode;
    std::int32_t reading; // number times 10^decimals
};
// A bar places its reading between its empty and its full end by their raw values, and takes the
// ends as they come, never as negative numbers: readings under bars and their ends are therefore
// plain non-negative 12-bit numbers (a coded decimal number's raw value means nothing on a scale).
constexpr MeasuredRule measuredRules[] = {
    {739, "\xB0" "C", 1, 1, SimSizeCodedDecimal, 415}, // camera temperature 41.5 degrees
    {8281, "\xB0" "C", 1, 0, SimSize8Bit, 38},          // converter temperature
    {8236, "m", 2, 0, SimSize12Bit, 1200},              // fiber cable lengths: the longer, the emptier
    {8239, "m", 2, 0, SimSize12Bit, 1200},
    {8235, "m", 2, 0, SimSize12Bit, 2000},
    {8237, "m", 2, 0, SimSize12Bit, 0},
    {8238, "m", 2, 0, SimSize12Bit, 2000},
    {8240, "m", 2, 0, SimSize12Bit, 0},
    {8260, "m", 2, 0, SimSize12Bit, 850},               // triax cable length
    {8258, "m", 2, 0, SimSize12Bit, 1500},
    {8259, "m", 2, 0, SimSize12Bit, 0},
    {8242, "dB", 3, 0, SimSize12Bit, 14},               // signal margins: the more, the fuller
    {8246, "dB", 3, 0, SimSize12Bit, 13},
    {8241, "dB", 3, 0, SimSize12Bit, 0},
    {8243, "dB", 3, 0, SimSize12Bit, 20},
    {8245, "dB", 3, 0, SimSize12Bit, 0},
    {8247, "dB", 3, 0, SimSize12Bit, 20},
    {8264, "dB", 3, 0, SimSize12Bit, 22},               // triax, both directions against one pair of ends
    {8267, "dB", 3, 0, SimSize12Bit, 24},
    {8262, "dB", 3, 0, SimSize12Bit, 0},
    {8263, "dB", 3, 0, SimSize12Bit, 30},
};

struct LabelRule {
    std::vector<std::uint16_t> ids;
    std::vector<std::string> labels; // of item values 0, 1, ...
    std::int32_t start = 0;          // where a read-only one starts: the healthy state
};
// Modes and their labels.
const std::vector<LabelRule>& LabelRules()
{
    static const std::vector<LabelRule> rules = {
        {{cameraTypeId}, {"CX-90", "CX-86", "CX-82 HS"}}, // the system's model
        {{tallyId}, {"Off", "On Air", "ISO", "On Air ISO"}},
        {{1039}, {"1.4", "2", "2.8", "4", "5.6", "8", "11", "16", "22", "Close"}, 4},
        {{1224}, {"-2", "-1", "0", "+1", "+2"}},
        {{1026}, {"-3 dB", "0 dB", "+3 dB", "+6 dB", "+9 dB", "+12 dB"}},
        {{1050}, {"3200K", "4700K", "5600K", "6500K", "Var"}},
        {{1028}, {"0.40", "0.45", "0.50", "Rec.709"}},
        {{1041}, {"Rec.709", "EBU", "Skin", "User 1", "User 2"}},
        {{1030}, {"Clear", "1/4", "1/16", "1/64"}},
        {{1225}, {"Clear", "Star 4", "Star 6", "Soft"}},
        {{1051}, {"Off", "1/100", "1/250", "1/500", "1/1000", "Clear Scan"}},
        {{1047}, {"1080i50", "1080p50", "720p50", "2160p50"}},
        {{804}, {"PAL", "NTSC"}},
        {{784, 8448}, {"Manual", "Auto"}},
        {{986}, {"Off", "Table 1", "Table 2", "Table 3"}},
        {{1245}, {"Off", "Low", "Mid", "High"}},
        {{1034, 8456}, {"Operator", "Advanced", "Service"}},
        {{1033}, {"Y", "R", "G", "B", "Sequence"}},
        {{2051}, {"Mic", "Line"}},
        {{1129, 1130}, {"-60 dB", "-50 dB", "-40 dB", "-30 dB", "-20 dB"}},
        {{1027, 1037, 1080, 1038, 1226, 1074, 8393}, {"1", "2", "3"}},
        {{4097, 4098, 8195, 8196}, {"1", "2", "3", "4", "5"}},
        {{770}, {"Factory", "User"}},
        {{8294, 8362}, {"Fiber", "Triax"}},
        {{830}, {"No", "Yes"}, 1},
        {{genLockId}, {"Unlocked", "Locked"}, 1},
        {{1060, 8257}, {"OK", "Short", "Open"}},
        {{8204, 8206, 8244, 8248, 8261, 8266}, {"OK", "Low", "Fail"}},
    };
    return rules;
}
const std::vector<std::string> switchLabels = {"Off", "On"};

struct TextRule {
    std::uint16_t id;
    const char* text;
};
constexpr TextRule textRules[] = {
    {8274, "CAM-PKG 3.2"}, {8275, "CAM-V3.2.1"},   {8276, "ADP-PKG 1.4"}, {8277, "ADP-V1.4.0"},
    {8272, "BS-PKG 5.0"},  {8273, "BS-V5.0.3"},    {8284, "CNV-PKG 2.1"}, {8285, "CNV-V2.1.7"},
    {8462, "OCP-PKG 4.1"}, {8460, "OCP-V4.1.2"},   {2561, "CAM-SW 3.2.1"}, {2562, "Running"},
    {2563, "BS-SW 5.0.3"}, {2564, "Running"},      {1032, "ZL 22x7.6"},   {8328, "3922 107 00412"},
    {8280, "Triax"},       {1071, "BX-90"},        {8463, "OX-40"},       {8278, "AD-9"},
    {8279, "VF-7 HD"},     {8283, "CV-2"},
};

template <typename Range, typename Value>
bool Contains(const Range& range, const Value& value)
{
    return std::find(std::begin(range), std::end(range), value) != std::end(range);
}

// The first rule whose field equals the key, or none.
template <typename Rule, std::size_t N, typename Key>
const Rule* FindRule(const Rule (&rules)[N], std::type_identity_t<Key> key, Key Rule::*field)
{
    for (const Rule& rule : rules) {
        if (rule.*field == key)
            return &rule;
    }
    return nullptr;
}

// The device that carries the function on a camera system; nobody when none does.
std::uint8_t Carrier(const TMenuDefinition& entry)
{
    if (const auto* rule = FindRule(idCarriers, entry.Id, &IdCarrier::id))
        return rule->device;
    if (const auto* rule = FindRule(groupCarriers, entry.Group, &GroupCarrier::group))
        return rule->device;
    return SimCameraHead;
}

bool IsDiagnoseFunction(std::uint16_t id)
{
    return std::any_of(DiagnoseFunctions.begin(), DiagnoseFunctions.end(), [id](const auto& d) { return d.Id == id; });
}

std::uint16_t Descriptor(std::uint8_t kind, std::uint8_t sizeCode, bool readOnly)
{
    const std::uint16_t access = readOnly ? SimDescriptorReadOnly : 0;
    return static_cast<std::uint16_t>(kind | sizeCode << SimDescriptorSizeShift | access);
}

// A well-mixed number from the function's place, so that devices and systems differ but every
// run starts alike.
std::uint32_t Scatter(int system, std::uint8_t deviceType, std::uint16_t id)
{
    std::uint32_t h = static_cast<std::uint32_t>(system) * 2654435761u ^ deviceType * 40503u ^ id * 2246822519u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

std::string TextOf(const TMenuDefinition& entry, int system)
{
    if (entry.Id == cameraIdId)
        return "CAM-" + std::to_string(system);
    if (const auto* rule = FindRule(textRules, entry.Id, &TextRule::id))
        return rule->text;
    return entry.Caption;
}

const LabelRule* LabelsOf(std::uint16_t id)
{
    for (const LabelRule& rule : LabelRules()) {
        if (Contains(rule.ids, id))
            return &rule;
    }
    return nullptr;
}

std::int32_t StartItem(std::uint16_t id, const LabelRule* rule, int system, std::uint32_t scatter, bool readOnly)
{
    const auto count = static_cast<std::int32_t>(rule ? rule->labels.size() : switchLabels.size());
    if (Contains(perSystemIds, id))
        return system % count;
    if (Contains(offAtStartIds, id))
        return 0;
    if (readOnly)
        return rule ? rule->start : 0;
    return static_cast<std::int32_t>(scatter % static_cast<std::uint32_t>(count));
}

SimFunction Shape(const TMenuDefinition& entry, int system, std::uint32_t scatter, bool readOnly)
{
    SimFunction f;
    f.id = entry.Id;
    const LabelRule* labels = LabelsOf(entry.Id);
    if (Contains(textGroups, entry.Group) && !labels) {
        f.descriptor = Descriptor(SimKindText, SimSize8Bit, readOnly);
        f.text = TextOf(entry, system).substr(0, 255);
    } else if (const auto* rule = FindRule(measuredRules, entry.Id, &MeasuredRule::id)) {
        f.descriptor = Descriptor(SimKindMeasured, rule->sizeCode, readOnly);
        f.value = rule->reading;
        f.unit = {rule->decimals, rule->unitCode, rule->unit};
    } else if (labels || entry.Switch) {
        f.descriptor = Descriptor(labels ? SimKindMode : SimKindSwitch, SimSize8Bit, readOnly);
        f.labels = labels ? labels->labels : switchLabels;
        f.maximum = static_cast<std::int32_t>(f.labels.size()) - 1;
        f.value = StartItem(entry.Id, labels, system, scatter, readOnly);
    } else {
        const bool relative = Contains(relativeIds, entry.Id);
        const bool fine = relative || Contains(fineGroups, entry.Group);
        f.descriptor = Descriptor(SimKindAnalog, fine ? SimSize12Bit : SimSize8Bit, readOnly);
        if (relative)
            f.descriptor |= SimDescriptorRelative;
        f.maximum = fine ? 4095 : 255;
        // Within the middle quarter of the range, as on a camera that has been set up.
        const auto quarter = static_cast<std::uint32_t>(f.maximum / 4);
        f.value = f.maximum / 2 - f.maximum / 8 + static_cast<std::int32_t>(scatter % quarter);
    }
    return f;
}

// Width in steps of the value of a size code: a relative step is a signed number of this width.
std::uint32_t StepsOf(std::uint8_t sizeCode)
{
    switch (sizeCode) {
    case SimSize8Bit:
        return 256;
    case SimSize12Bit:
        return 4096;
    default:
        return 65536;
    }
}

// Measured values: sign, 11-bit mantissa and signed 4-bit exponent (the decimals, negated).
std::uint16_t CodedDecimal(std::int32_t number, std::uint8_t decimals)
{
    const std::uint16_t sign = number < 0 ? 0x8000 : 0;
    const auto mantissa = static_cast<std::uint16_t>(std::min(number < 0 ? -number : number, 2047));
    const auto exponent = static_cast<std::uint16_t>(-static_cast<int>(decimals) & 0x0F);
    return static_cast<std::uint16_t>(sign | mantissa << 4 | exponent);
}

// The lowest and highest reading of a size code: two's complement of its width, or the coded
// decimal number's signed 11-bit mantissa.
std::int32_t HighestReading(std::uint8_t sizeCode)
{
    return sizeCode == SimSizeCodedDecimal ? 2047 : static_cast<std::int32_t>(StepsOf(sizeCode) / 2) - 1;
}
std::int32_t LowestReading(std::uint8_t sizeCode)
{
    return sizeCode == SimSizeCodedDecimal ? -2047 : -HighestReading(sizeCode) - 1;
}

// Reports the function in place of the one of the same id, or after all others.
void Place(std::vector<SimFunction>& functions, const SimFunction& f)
{
    const auto same = std::find_if(functions.begin(), functions.end(), [&f](const SimFunction& g) { return g.id == f.id; });
    if (same != functions.end())
        *same = f;
    else
        functions.push_back(f);
}

} // namespace

std::optional<SimFunction> ParseMeasuredFunction(const std::string& spec)
{
    const QString text = QString::fromStdString(spec);
    const QStringList fields = text.split(':');
    if (fields.size() < 5)
        return std::nullopt;
    auto number = [&fields](int field, int low, int high, int& value) {
        bool ok = false;
        value = fields[field].toInt(&ok);
        return ok && value >= low && value <= high;
    };
    int id = 0, sizeCode = 0, decimals = 0, reading = 0;
    // Up to 8 decimals: the coded decimal number's exponent goes down to -8.
    if (!number(0, 0, 65535, id) || !number(1, SimSize8Bit, SimSizeCodedDecimal, sizeCode) || !number(2, 0, 8, decimals))
        return std::nullopt;
    const auto size = static_cast<std::uint8_t>(sizeCode);
    if (!number(3, LowestReading(size), HighestReading(size), reading))
        return std::nullopt;
    QStringEncoder windows1252("windows-1252");
    const QByteArray unit = windows1252(text.section(':', 4)); // the rest, colons and all
    if (windows1252.hasError() || unit.size() > 255)
        return std::nullopt;
    SimFunction f;
    f.id = static_cast<std::uint16_t>(id);
    f.descriptor = Descriptor(SimKindMeasured, size, true);
    f.value = reading;
    f.unit = {static_cast<std::uint8_t>(decimals), 0, unit.toStdString()};
    return f;
}

TBuffer SimFunction::ValueBytes() const
{
    switch (Kind()) {
    case SimKindText:
        return StringToBytes(text);
    case SimKindMeasured:
        // Coded decimal, or the number in two's complement of the size code's width.
        if (SizeCode() == SimSizeCodedDecimal)
            return WordToBytes(CodedDecimal(value, unit.decimals));
        return WordToBytes(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & (StepsOf(SizeCode()) - 1)));
    case SimKindAnalog:
        if (SizeCode() != SimSize8Bit)
            return WordToBytes(static_cast<std::uint16_t>(value));
        [[fallthrough]];
    default:
        return ByteToBytes(static_cast<std::uint8_t>(value));
    }
}

void SimFunction::Write(std::uint32_t written, bool asStep)
{
    if (ReadOnly())
        return;
    const std::uint32_t steps = StepsOf(SizeCode());
    // A signed number in two's complement of the size code's width.
    const std::int64_t low = written & (steps - 1);
    const auto asSigned = static_cast<std::int32_t>(low >= steps / 2 ? low - steps : low);
    if (!asStep && !Relative()) {
        const std::int64_t absolute = minimum < 0 ? asSigned : static_cast<std::int64_t>(written);
        value = static_cast<std::int32_t>(std::clamp<std::int64_t>(absolute, minimum, maximum));
        return;
    }
    Step(asSigned);
}

void SimFunction::Step(std::int32_t delta)
{
    if (!wraps) {
        value = std::clamp(value + delta, minimum, maximum);
        return;
    }
    const std::int32_t span = maximum - minimum + 1;
    value = minimum + ((value - minimum + delta) % span + span) % span;
}

void SimFunction::SetAlarm(bool raised)
{
    if (raised == ((descriptor & SimDescriptorAlarm) != 0))
        return;
    descriptor = static_cast<std::uint16_t>(raised ? descriptor | SimDescriptorAlarm : descriptor & ~SimDescriptorAlarm);
    if (labels.empty())
        return;
    if (raised) {
        healthyValue = value;
        value = (value + 1) % static_cast<std::int32_t>(labels.size());
    } else {
        value = healthyValue;
    }
}

std::vector<SimFunction> BuildFunctions(int system, std::uint8_t deviceType, const SimFunctionOptions& options)
{
    std::vector<SimFunction> functions;
    std::vector<bool> seen(65536);
    auto add = [&](const TMenuDefinition& entry) {
        if (seen[entry.Id] || Contains(panelMadeIds, entry.Id) || (options.noTally && entry.Id == tallyId))
            return;
        seen[entry.Id] = true;
        const std::uint8_t carrier = Carrier(entry);
        if (!options.full && carrier != deviceType)
            return;
        const bool readOnly = Contains(readOnlyGroups, entry.Group) || IsDiagnoseFunction(entry.Id) || Contains(readingIds, entry.Id);
        SimFunction f = Shape(entry, system, Scatter(system, deviceType, entry.Id), readOnly);
        if (options.alarm && f.id == genLockId)
            f.SetAlarm(true); // "Unlocked"
        functions.push_back(std::move(f));
    };
    for (const TMenuDefinition& listed : MenuDefinitions())
        add(*FindMenuDefinition(listed.Id)); // the definition that counts
    for (const TMenuDefinition& partner : partnerDefinitions)
        add(partner);
    if (deviceType == SimCameraHead || options.full) {
        for (SimFunction& f : ColorCorrectorFunctions())
            functions.push_back(std::move(f));
    }
    if (options.analogAndUnitOnly)
        std::erase_if(functions, [](const SimFunction& f) { return f.Kind() != SimKindAnalog && f.Kind() != SimKindMeasured; });
    if (deviceType == SimCameraHead) {
        for (const SimFunction& unit : options.units)
            Place(functions, unit);
    }
    return functions;
}
