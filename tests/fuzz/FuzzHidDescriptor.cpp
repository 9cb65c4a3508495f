// Fuzz target of the HID report descriptor reader: an input is the descriptor a device hands
// over. Whatever it holds, a parsed descriptor describes fields that lie inside reports of the
// lengths it gives, and no report is longer than the kernel allows.
#include "platform/HidReportDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void CheckFieldsFit(const platform::HidCapabilities& caps, platform::HidReportType type)
{
    const std::size_t length = caps.ReportLength(type);
    Require(length <= platform::MaxHidReportSize + 1);
    for (const platform::HidValueCaps& field : caps.Values(type)) {
        Require(field.BitSize > 1 && field.ReportCount > 0);
        // The id byte comes first; the field ends within the report.
        Require(length > 1);
        Require(std::size_t(field.DataIndex) * 8 + std::size_t(field.BitSize) * field.ReportCount <= (length - 1) * 8);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string error;
    const auto caps = platform::ParseHidReportDescriptor(std::span(data, size), &error);
    Require(caps.has_value() == error.empty());
    if (!caps)
        return 0;
    for (auto type : {platform::HidReportType::Input, platform::HidReportType::Output, platform::HidReportType::Feature})
        CheckFieldsFit(*caps, type);
    return 0;
}
