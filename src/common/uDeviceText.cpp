#include "common/uDeviceText.h"

#include <QString>

#include <algorithm>
#include <array>

namespace {

// 0x80 to 0x9F, where the code page differs from Latin-1; the five codes it leaves undefined map
// to the control characters of the same number, as the system's own conversion does.
constexpr std::array<char16_t, 32> HighControls{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t FromCodePage(std::uint8_t byte) { return byte >= 0x80 && byte < 0xA0 ? HighControls[byte - 0x80] : byte; }

std::uint8_t ToCodePage(char16_t character)
{
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return static_cast<std::uint8_t>(character);
    const auto found = std::find(HighControls.begin(), HighControls.end(), character);
    return found == HighControls.end() ? '?' : static_cast<std::uint8_t>(0x80 + (found - HighControls.begin()));
}

} // namespace

std::string DeviceTextToUtf8(const std::uint8_t* bytes, std::size_t count)
{
    QString text;
    text.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i)
        text.append(QChar(FromCodePage(bytes[i])));
    return text.toStdString();
}

TBuffer Utf8ToDeviceText(const std::string& text)
{
    TBuffer bytes;
    for (const QChar character : QString::fromStdString(text))
        bytes.push_back(ToCodePage(character.unicode()));
    return bytes;
}

std::size_t Utf8Length(const std::string& text)
{
    // Every byte but the continuation bytes (10xxxxxx) begins a character.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}
