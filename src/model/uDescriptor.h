#pragma once
// The descriptor word that comes with every value: how to show and edit the function. Its layout
// is known here only:
//   bits 0-3 kind, 4-5 availability, 6 relative, 7-8 size code, 9-10 read/write, 11 alarm.

#include <array>
#include <cstdint>

class TDescriptor {
public:
    enum TField : std::uint8_t { Kind, Availability, Relative, SizeCode, Access, Alarm };

    constexpr TDescriptor() = default;
    constexpr explicit TDescriptor(std::uint16_t word) : FWord(word) {}

    // A word from its fields; the alarm is never set by the panel.
    static constexpr TDescriptor Of(std::uint8_t kind, std::uint8_t availability = 0, std::uint8_t relative = 0,
                                    std::uint8_t sizeCode = 0, std::uint8_t access = 0)
    {
        return TDescriptor().With(Kind, kind).With(Availability, availability).With(Relative, relative).With(SizeCode, sizeCode)
            .With(Access, access);
    }

    constexpr std::uint8_t Get(TField field) const
    {
        const TPlace place = Places[field];
        return static_cast<std::uint8_t>((FWord >> place.Shift) & Mask(place));
    }

    // The same word with the field changed; a value wider than the field is cut to it.
    constexpr TDescriptor With(TField field, std::uint8_t value) const
    {
        const TPlace place = Places[field];
        const auto mask = static_cast<std::uint16_t>(Mask(place) << place.Shift);
        return TDescriptor(static_cast<std::uint16_t>((FWord & ~mask) | ((value << place.Shift) & mask)));
    }

    constexpr std::uint16_t Word() const { return FWord; }
    constexpr bool operator==(const TDescriptor&) const = default;

private:
    struct TPlace {
        int Shift;
        int Width;
    };
    static constexpr std::array<TPlace, 6> Places{{{0, 4}, {4, 2}, {6, 1}, {7, 2}, {9, 2}, {11, 1}}};
    static constexpr std::uint16_t Mask(TPlace place) { return static_cast<std::uint16_t>((1 << place.Width) - 1); }

    std::uint16_t FWord = 0;
};
