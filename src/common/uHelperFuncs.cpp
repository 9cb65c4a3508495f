/*
 * Packs numbers and texts into byte buffers, reads them back and renders bytes as text for people.
 * BuildFrame puts a four-byte header before the payload, the protocol and then the payload's
 * length, both high byte first, and ExtractPayload takes the same layout apart. The functions keep
 * no state, and those given a bare pointer rely on the caller for enough readable bytes.
 */
#include "common/uHelperFuncs.h"

#include <cstring>

void AppendBytes(TBuffer& buffer, const TBuffer& bytes) { buffer.insert(buffer.end(), bytes.begin(), bytes.end()); }

TBuffer WordToBytes(std::uint16_t value)
{
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
}

TBuffer ByteToBytes(std::uint8_t value) { return {value}; }

TBuffer StringToBytes(const std::string& text) { return TBuffer(text.begin(), text.end()); }

std::uint16_t BytesToWord(std::uint8_t b0, std::uint8_t b1) { return static_cast<std::uint16_t>(b0 * 256 + b1); }

std::uint32_t BytesToInt(const std::uint8_t* bytes, std::size_t count)
{
    // Shifting left by 8 each step drops the high bytes of longer values, never shifting by 32.
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

TBuffer WordToBytesLE(std::uint16_t value)
{
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
}

std::uint16_t BytesToWordLE(std::uint8_t b0, std::uint8_t b1) { return static_cast<std::uint16_t>(b0 + b1 * 256); }

std::uint32_t BytesToLongLE(const std::uint8_t* bytes)
{
    // The casts come before the shifts because a byte would otherwise widen to a signed int, where
    // a top byte of 0x80 or more reaches the sign bit.
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

TBuffer BuildFrame(std::uint16_t protocol, const TBuffer& payload)
{
    TBuffer frame;
    frame.reserve(FrameHeaderSize + payload.size());
    AppendBytes(frame, WordToBytes(protocol));
    // The length field has 16 bits, so a payload may hold at most 65535 bytes.
    AppendBytes(frame, WordToBytes(static_cast<std::uint16_t>(payload.size())));
    AppendBytes(frame, payload);
    return frame;
}

TBuffer ExtractPayload(std::uint16_t protocol, const std::uint8_t* frame, std::size_t frameSize)
{
    // The size test must come first, as the header bytes are read right after it. A protocol field
    // of 0x0105 matches protocol 5.
    if (frameSize < FrameHeaderSize || protocol != (BytesToWord(frame[0], frame[1]) & 0xFF))
        return {};
    const std::size_t length = BytesToWord(frame[2], frame[3]);
    // Bytes after the stated length are ignored: 10 bytes with a length field of 4 yield bytes 4
    // to 7.
    if (frameSize < FrameHeaderSize + length)
        return {};
    return TBuffer(frame + FrameHeaderSize, frame + FrameHeaderSize + length);
}

std::string BufferToHex(const std::uint8_t* bytes, std::size_t count, const std::string& separator)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(count * (2 + separator.size()));
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
        // The last byte gets a separator too, which BufferDump relies on to set its "..." apart.
        text += separator;
    }
    return text;
}

std::string BufferDump(const TBuffer& bytes)
{
    constexpr std::size_t Shown = 32;
    if (bytes.size() <= Shown)
        return BufferToHex(bytes.data(), bytes.size(), " ");
    return BufferToHex(bytes.data(), Shown, " ") + "... (" + std::to_string(bytes.size()) + " bytes)";
}

std::string BytesToString(const std::uint8_t* bytes, std::size_t count) { return std::string(bytes, bytes + count); }

std::string IpToString(const std::uint8_t* bytes)
{
    return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
           std::to_string(bytes[3]);
}

std::uint8_t CompareBuffers(const std::uint8_t* a, const std::uint8_t* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (a[i] != b[i])
            return a[i] > b[i] ? 1 : 255;
    }
    return 0;
}

void MoveBytes(const std::uint8_t* source, std::uint8_t* destination, std::uint16_t count)
{
    // memmove, unlike memcpy, allows the two ranges to overlap.
    std::memmove(destination, source, count);
}
