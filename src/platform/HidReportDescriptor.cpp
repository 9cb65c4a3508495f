/*
 * Turns the bytes of a HID report descriptor into a HidCapabilities in one forward pass. Each step
 * cuts one item off the front and hands it on by type: global and local items only change parser
 * state, while main items use that state to lay out report fields or to open and close
 * collections. A running bit count per report type and id gives each field its place, so items
 * must be handled in descriptor order. Report lengths are worked out last, from the final counts.
 * Malformed input throws internally, and the public function turns that into an empty result.
 */
#include "platform/HidReportDescriptor.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

namespace {

// The values are those of the two type bits in an item's prefix, because NextItem casts these bits
// straight to this enum.
enum class ItemType : std::uint8_t { Main = 0, Global = 1, Local = 2, Reserved = 3 };

enum MainTag : std::uint8_t { TagInput = 0x8, TagOutput = 0x9, TagCollection = 0xA, TagFeature = 0xB, TagEndCollection = 0xC };

// Tag numbers have a meaning only together with the item type: 0x8 is a report id here but an
// input field among the main tags.
enum GlobalTag : std::uint8_t {
    TagUsagePage = 0x0,
    TagLogicalMinimum = 0x1,
    TagLogicalMaximum = 0x2,
    TagReportSize = 0x7,
    TagReportId = 0x8,
    TagReportCount = 0x9,
    TagPush = 0xA,
    TagPop = 0xB,
};

enum LocalTag : std::uint8_t { TagUsage = 0x0, TagUsageMinimum = 0x1, TagUsageMaximum = 0x2, TagStringIndex = 0x7 };

constexpr std::uint8_t LongItemPrefix = 0xFE;
constexpr std::uint32_t ApplicationCollection = 0x01;
// Main item data bits.
constexpr std::uint32_t ConstantField = 0x01;
constexpr std::uint32_t VariableField = 0x02;
// The kernel refuses descriptors beyond these, so no device that reaches us has them.
constexpr std::uint32_t MaxReportSizeBits = 256;
constexpr std::uint32_t MaxReportCount = 12288;
constexpr std::size_t MaxPushDepth = 16;

// A type of its own lets ParseHidReportDescriptor catch malformed input alone; other exceptions,
// such as a failed allocation, pass through to the caller.
class DescriptorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Item {
    ItemType Type;
    std::uint8_t Tag;
    std::uint8_t Size; // data bytes: 0, 1, 2 or 4
    std::uint32_t Data;

    // Extends the sign from the item's own width: the single byte 0xFF gives -1, while the two
    // bytes FF 00 give 255. An item without data gives 0.
    std::int32_t Signed() const
    {
        switch (Size) {
        case 1:
            return static_cast<std::int8_t>(Data);
        case 2:
            return static_cast<std::int16_t>(Data);
        default:
            return static_cast<std::int32_t>(Data);
        }
    }
};

// Stays in force from one main item to the next until another global item or a pop changes it.
struct GlobalState {
    std::uint16_t UsagePage = 0;
    std::int32_t LogicalMin = 0;
    std::int32_t LogicalMax = 0;
    std::uint32_t ReportSize = 0;
    std::uint32_t ReportCount = 0;
    std::uint8_t ReportId = 0;
};

// Usages of four bytes carry their page in the upper half; shorter ones (page 0 here) take the
// usage page in force at the main item that uses them.
struct LocalState {
    std::vector<std::uint32_t> Usages;
    std::optional<std::uint32_t> UsageMin;
    std::optional<std::uint32_t> UsageMax;
    std::uint16_t StringIndex = 0;
};

class DescriptorParser {
public:
    explicit DescriptorParser(std::span<const std::uint8_t> bytes) : FBytes(bytes) {}

    // Can be called once per parser, since the result is moved out and the position is left at the
    // end.
    HidCapabilities Parse()
    {
        if (FBytes.size() > MaxHidDescriptorSize)
            throw DescriptorError("descriptor longer than " + std::to_string(MaxHidDescriptorSize) + " bytes");
        // NextItem consumes at least the prefix byte, so the loop ends on any input.
        while (FPos < FBytes.size())
            Handle(NextItem());
        if (FDepth != 0)
            throw DescriptorError("collection not closed at the end");
        SetReportLengths();
        return std::move(FCaps);
    }

private:
    std::span<const std::uint8_t> FBytes;
    std::size_t FPos = 0;
    HidCapabilities FCaps;
    GlobalState FGlobal;
    std::vector<GlobalState> FPushed;
    LocalState FLocal;
    std::size_t FDepth = 0;
    bool FTopLevelSeen = false;
    // Bits so far of every report, by report type and report id.
    std::array<std::array<std::uint32_t, 256>, 3> FReportBits{};

    Item NextItem()
    {
        const std::size_t start = FPos;
        const std::uint8_t prefix = FBytes[FPos++];
        if (prefix == LongItemPrefix)
            throw DescriptorError("long item at byte " + std::to_string(start));
        static constexpr std::uint8_t DataSizes[] = {0, 1, 2, 4};
        // Prefix 0x75 splits into tag 7, type 1 (global) and size code 1: a report size with one
        // data byte. Size code 3 stands for four bytes, hence the table.
        Item item{static_cast<ItemType>((prefix >> 2) & 3), static_cast<std::uint8_t>(prefix >> 4), DataSizes[prefix & 3], 0};
        // Comparing with the bytes left cannot wrap, as FPos never passes the end.
        if (FBytes.size() - FPos < item.Size)
            throw DescriptorError("item at byte " + std::to_string(start) + " is cut short");
        // Data is little-endian: FF 03 becomes 0x03FF.
        for (std::uint8_t i = 0; i < item.Size; ++i)
            item.Data |= static_cast<std::uint32_t>(FBytes[FPos++]) << (8 * i);
        return item;
    }

    // Items of reserved types and unknown tags are skipped: later HID revisions may add them.
    void Handle(const Item& item)
    {
        switch (item.Type) {
        case ItemType::Main:
            Main(item);
            break;
        case ItemType::Global:
            Global(item);
            break;
        case ItemType::Local:
            Local(item);
            break;
        case ItemType::Reserved:
            break;
        }
    }

    void Main(const Item& item)
    {
        switch (item.Tag) {
        case TagInput:
            Field(HidReportType::Input, item.Data);
            break;
        case TagOutput:
            Field(HidReportType::Output, item.Data);
            break;
        case TagFeature:
            Field(HidReportType::Feature, item.Data);
            break;
        case TagCollection:
            OpenCollection(item.Data);
            break;
        case TagEndCollection:
            if (FDepth == 0)
                throw DescriptorError("end of a collection that was not opened");
            --FDepth;
            break;
        default:
            break;
        }
        // Local items apply to one main item only. Clearing them after any main item, collections
        // included, keeps a collection's usage from leaking into the first field inside it.
        FLocal = LocalState();
    }

    void Global(const Item& item)
    {
        switch (item.Tag) {
        case TagUsagePage:
            FGlobal.UsagePage = static_cast<std::uint16_t>(item.Data);
            break;
        case TagLogicalMinimum:
            FGlobal.LogicalMin = item.Signed();
            break;
        // The minimum has to be set already, since its sign decides how this item is read: the
        // byte 0xFF is 255 after a minimum of 0, but -1 after a minimum of -127.
        case TagLogicalMaximum:
            // Unsigned unless the minimum is negative, as devices write it.
            FGlobal.LogicalMax = FGlobal.LogicalMin < 0 ? item.Signed() : static_cast<std::int32_t>(item.Data);
            break;
        case TagReportSize:
            if (item.Data > MaxReportSizeBits)
                throw DescriptorError("report size of " + std::to_string(item.Data) + " bits");
            FGlobal.ReportSize = item.Data;
            break;
        case TagReportId:
            if (item.Data == 0 || item.Data > 255)
                throw DescriptorError("report id " + std::to_string(item.Data));
            FGlobal.ReportId = static_cast<std::uint8_t>(item.Data);
            // Not part of the pushed state, so a later pop restores the old id but leaves this
            // set.
            FCaps.NumberedReports = true;
            break;
        case TagReportCount:
            if (item.Data > MaxReportCount)
                throw DescriptorError("report count of " + std::to_string(item.Data));
            FGlobal.ReportCount = item.Data;
            break;
        case TagPush:
            if (FPushed.size() == MaxPushDepth)
                throw DescriptorError("more than " + std::to_string(MaxPushDepth) + " pushes");
            // Saves a copy; the current values stay in force after the push.
            FPushed.push_back(FGlobal);
            break;
        case TagPop:
            if (FPushed.empty())
                throw DescriptorError("pop without push");
            FGlobal = FPushed.back();
            FPushed.pop_back();
            break;
        default:
            break;
        }
    }

    void Local(const Item& item)
    {
        const std::uint32_t usage = item.Size == 4 ? item.Data : (item.Data & 0xFFFF);
        switch (item.Tag) {
        case TagUsage:
            FLocal.Usages.push_back(usage);
            break;
        case TagUsageMinimum:
            FLocal.UsageMin = usage;
            break;
        case TagUsageMaximum:
            FLocal.UsageMax = usage;
            break;
        case TagStringIndex:
            FLocal.StringIndex = static_cast<std::uint16_t>(item.Data);
            break;
        default:
            break;
        }
    }

    // For example, 0x00010030 names page 1 itself, while 0x0030 takes the current global page.
    std::uint16_t PageOf(std::uint32_t usage) const { return usage > 0xFFFF ? static_cast<std::uint16_t>(usage >> 16) : FGlobal.UsagePage; }

    void OpenCollection(std::uint32_t kind)
    {
        // The increment stands first so that it runs for each collection, nested or of another
        // kind; otherwise the end items would not balance.
        if (FDepth++ == 0 && kind == ApplicationCollection && !FTopLevelSeen) {
            FTopLevelSeen = true;
            const std::uint32_t usage = FLocal.Usages.empty() ? 0 : FLocal.Usages.front();
            FCaps.UsagePage = PageOf(usage);
            FCaps.Usage = static_cast<std::uint16_t>(usage);
        }
    }

    void Field(HidReportType type, std::uint32_t data)
    {
        // A reference into the table: fields of one report may be scattered between those of
        // others, and each continues where its own report stopped.
        std::uint32_t& bits = FReportBits[static_cast<std::size_t>(type)][FGlobal.ReportId];
        // Cannot overflow: both factors are capped when their items are read, giving at most 256 *
        // 12288 = 3145728.
        const std::uint32_t fieldBits = FGlobal.ReportSize * FGlobal.ReportCount;
        if (bits + fieldBits > MaxHidReportSize * 8)
            throw DescriptorError("report " + std::to_string(FGlobal.ReportId) + " longer than " + std::to_string(MaxHidReportSize) +
                                  " bytes");
        const bool value = !(data & ConstantField) && (data & VariableField) && FGlobal.ReportSize > 1 && FGlobal.ReportCount > 0;
        if (value)
            AddValueCaps(FCaps.ValueCaps[static_cast<std::size_t>(type)], data, bits);
        // Buttons and padding advance the count too. Three 1-bit buttons and 5 bits of padding
        // give no capability, but put the next field at byte 1.
        bits += fieldBits;
    }

    HidValueCaps CapsAt(std::uint32_t data, std::uint32_t bitOffset, std::uint32_t usage, std::uint32_t count) const
    {
        HidValueCaps caps;
        caps.UsagePage = PageOf(usage);
        caps.ReportID = FGlobal.ReportId;
        caps.BitField = static_cast<std::uint16_t>(data);
        caps.BitSize = static_cast<std::uint16_t>(FGlobal.ReportSize);
        caps.ReportCount = static_cast<std::uint16_t>(count);
        caps.LogicalMin = FGlobal.LogicalMin;
        caps.LogicalMax = FGlobal.LogicalMax;
        caps.Usage = static_cast<std::uint16_t>(usage);
        caps.StringIndex = FLocal.StringIndex;
        // Rounds down to the byte that holds the first bit: offset 12 gives byte 1.
        caps.DataIndex = static_cast<std::uint16_t>(bitOffset / 8);
        return caps;
    }

    void AddValueCaps(std::vector<HidValueCaps>& list, std::uint32_t data, std::uint32_t bitOffset) const
    {
        const std::uint32_t count = FGlobal.ReportCount;
        // Single usages take precedence; a range is looked at only when none was listed. It gives
        // one entry for the whole count, and a minimum without a maximum is treated as a plain
        // usage.
        if (FLocal.Usages.empty()) {
            HidValueCaps caps = CapsAt(data, bitOffset, FLocal.UsageMin.value_or(0), count);
            if (FLocal.UsageMin && FLocal.UsageMax) {
                caps.IsRange = true;
                caps.UsageMax = static_cast<std::uint16_t>(*FLocal.UsageMax);
            }
            list.push_back(caps);
            return;
        }
        // Usages beyond the report count have no field and are dropped.
        const std::uint32_t used = std::min<std::uint32_t>(static_cast<std::uint32_t>(FLocal.Usages.size()), count);
        for (std::uint32_t i = 0; i < used; ++i) {
            // With a count of 4, two usages and 8-bit fields starting at bit 16, the first entry
            // gets count 1 at byte 2 and the second gets count 3 at byte 3.
            const std::uint32_t fieldCount = i + 1 == used ? count - i : 1;
            list.push_back(CapsAt(data, bitOffset + i * FGlobal.ReportSize, FLocal.Usages[i], fieldCount));
        }
    }

    void SetReportLengths()
    {
        for (std::size_t type = 0; type < FReportBits.size(); ++type) {
            // The longest report over all ids decides, so one buffer of this length holds any
            // report of the type.
            const std::uint32_t longest = *std::max_element(FReportBits[type].begin(), FReportBits[type].end());
            // Rounds up to whole bytes and adds the id byte: 12 bits give 2 + 1 = 3. The largest
            // report gives 16385, which fits 16 bits.
            FCaps.ReportByteLength[type] = longest == 0 ? 0 : static_cast<std::uint16_t>((longest + 7) / 8 + 1);
        }
    }
};

} // namespace

// The error text is written only on failure; on success the caller's string keeps what it held.
std::optional<HidCapabilities> ParseHidReportDescriptor(std::span<const std::uint8_t> descriptor, std::string* error)
{
    try {
        return DescriptorParser(descriptor).Parse();
    } catch (const DescriptorError& e) {
        if (error)
            *error = e.what();
        return std::nullopt;
    }
}

} // namespace platform
