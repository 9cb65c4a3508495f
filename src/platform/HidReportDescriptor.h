#pragma once
// Reads a HID report descriptor (the bytes a HID device describes its reports with) into what
// the control surface needs of it: the value fields of every report type and the report lengths.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

enum class HidReportType : std::uint8_t { Input = 0, Output = 1, Feature = 2 };

// One value field of a report: a main item whose fields are variables of more than one bit (single
// bits and arrays are buttons, constants are padding). A field listing several usages gives one
// capability per usage; the last one takes the remaining count.
struct HidValueCaps {
    std::uint16_t UsagePage = 0;
    std::uint8_t ReportID = 0;
    std::uint16_t BitField = 0; // the main item's data bits (data/constant, variable, relative ...)
    std::uint16_t BitSize = 0;
    std::uint16_t ReportCount = 0;
    std::int32_t LogicalMin = 0;
    std::int32_t LogicalMax = 0;
    bool IsRange = false;
    std::uint16_t Usage = 0; // the usage, or the first of the range
    std::uint16_t UsageMax = 0;
    std::uint16_t StringIndex = 0;
    // The byte of the report, counted after the report id byte, where the first field starts: the
    // place the control surface reads each element from.
    std::uint16_t DataIndex = 0;

    bool operator==(const HidValueCaps&) const = default;
};

struct HidCapabilities {
    // Usage page and usage of the first top-level application collection.
    std::uint16_t UsagePage = 0;
    std::uint16_t Usage = 0;
    // Whether the reports start with a report id; when not, the id byte of a report buffer is 0.
    bool NumberedReports = false;
    std::array<std::vector<HidValueCaps>, 3> ValueCaps;
    // Bytes of the longest report of each type, the report id byte included; 0 without reports.
    std::array<std::uint16_t, 3> ReportByteLength{};

    const std::vector<HidValueCaps>& Values(HidReportType type) const { return ValueCaps[static_cast<std::size_t>(type)]; }
    std::uint16_t ReportLength(HidReportType type) const { return ReportByteLength[static_cast<std::size_t>(type)]; }
};

// The largest descriptor and report a device may have (the kernel's limits).
constexpr std::size_t MaxHidDescriptorSize = 4096;
constexpr std::size_t MaxHidReportSize = 16384;

// Malformed descriptors (truncated or long items, unbalanced push/pop or collections, report id 0,
// reports longer than MaxHidReportSize) give no capabilities and, when asked, the reason.
std::optional<HidCapabilities> ParseHidReportDescriptor(std::span<const std::uint8_t> descriptor, std::string* error = nullptr);

} // namespace platform
