#pragma once
// Byte buffers and the conversions every protocol uses to build and read its messages.
// Integers on the wire are most significant byte first, except in the download protocol (LE forms).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using TBuffer = std::vector<std::uint8_t>;
using TBuffers = std::vector<TBuffer>;

// Protocol numbers of the frame header.
enum : std::uint16_t {
    ProtocolConnect = 1,
    ProtocolControl = 2,
    ProtocolDownload = 5,
    ProtocolFile = 6,
    ProtocolName = 8,
};

constexpr std::size_t FrameHeaderSize = 4;

void AppendBytes(TBuffer& buffer, const TBuffer& bytes);
TBuffer WordToBytes(std::uint16_t value);
TBuffer ByteToBytes(std::uint8_t value);
TBuffer StringToBytes(const std::string& text);
std::uint16_t BytesToWord(std::uint8_t b0, std::uint8_t b1);
// Unsigned big-endian integer of the first count bytes (0 to 4; more keeps the low 32 bits).
std::uint32_t BytesToInt(const std::uint8_t* bytes, std::size_t count);
TBuffer WordToBytesLE(std::uint16_t value);
std::uint16_t BytesToWordLE(std::uint8_t b0, std::uint8_t b1);
std::uint32_t BytesToLongLE(const std::uint8_t* bytes);

TBuffer BuildFrame(std::uint16_t protocol, const TBuffer& payload);
// The payload of the complete frame at frame (of frameSize bytes) when its protocol's low byte
// equals the given protocol; otherwise, or when the frame is not complete, an empty buffer.
TBuffer ExtractPayload(std::uint16_t protocol, const std::uint8_t* frame, std::size_t frameSize);

std::string BufferToHex(const std::uint8_t* bytes, std::size_t count, const std::string& separator);
// Bad input as a log or fault text shows it: the first bytes in hex, and the length when there is
// more ("00 01 FF ... (65535 bytes)"), so a long frame cannot flood the log.
std::string BufferDump(const TBuffer& bytes);
std::string BytesToString(const std::uint8_t* bytes, std::size_t count);
std::string IpToString(const std::uint8_t* bytes);
// 0 when the first count bytes are equal, else 1 when a's first differing byte is greater, 255 when smaller.
std::uint8_t CompareBuffers(const std::uint8_t* a, const std::uint8_t* b, std::size_t count);
void MoveBytes(const std::uint8_t* source, std::uint8_t* destination, std::uint16_t count);

template <typename T>
void FreeListObjects(std::vector<std::unique_ptr<T>>& list)
{
    for (auto& object : list)
        object.reset();
    list.clear();
}
