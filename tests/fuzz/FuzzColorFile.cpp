// Fuzz target of the skins' colour files: an input is the text of a "Colors.cfg". Whatever the
// file holds, every colour read from it is a 24-bit value and lists never store past their end.
#include "common/uAssert.h"
#include "common/uColorFile.h"
#include "common/uSkins.h"

#include <algorithm>
#include <array>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void IgnoreCaughtException(const std::exception&, const std::string&) {}

void ReadColours(const std::string& text)
{
    Require(ParseSkinColor(text) <= 0xFFFFFF);
    std::array<TColor, 3> colors{0x1000000, 0x1000000, 0x1000000};
    const std::size_t count = ParseSkinColorList(text, std::span(colors).first(2));
    Require(colors[2] == 0x1000000);
    for (std::size_t i = 0; i < std::min<std::size_t>(count, 2); ++i)
        Require(colors[i] <= 0xFFFFFF);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SetCaughtExceptionRecorder(&IgnoreCaughtException);
    const std::string text(reinterpret_cast<const char*>(data), size);
    ReadColours(text);
    const auto file = TColorFile::Parse(text);
    if (!file)
        return 0;
    for (const char* section : {"Form", "functions", "PageColor", ""}) {
        for (const char* key : {"Background", "colorseven", "Colors", ""}) {
            std::string value;
            if (file->Value(section, key, value))
                ReadColours(value);
        }
    }
    return 0;
}
