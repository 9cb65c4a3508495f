#pragma once
// The ring in which a stream connection reassembles frames, and the reassembly itself.

#include "common/uHelperFuncs.h"

#include <cstdint>
#include <functional>

class TCircleBuffer {
public:
    explicit TCircleBuffer(std::size_t capacity);

    // Stores up to count bytes; those that do not fit are dropped. Returns the number stored.
    std::size_t Write(const std::uint8_t* bytes, std::size_t count);
    // Delivers up to count bytes. Returns the number delivered.
    std::size_t Read(std::uint8_t* destination, std::size_t count);
    // Found when a complete frame waits; an incomplete one gives length -1, four bytes or fewer
    // held give protocol and length 0.
    bool PeekFrameHeader(std::uint16_t& protocol, std::int32_t& length) const;
    // Consumes the frame header and, when its length is the expected one, the payload.
    bool ReadFrame(std::int32_t expectedLength, std::uint8_t* destination, std::uint16_t& protocol);
    // The payload length announced by the next header, or -1 when fewer than four bytes are held.
    std::int32_t PendingFrameLength() const;
    // Forgets everything held, as at creation.
    void Clear();

    std::size_t Capacity() const { return FStore.size(); }
    std::size_t Fill() const { return FFill; }
    std::size_t Free() const { return FFree; }

private:
    TBuffer FStore;
    std::size_t FReadPos = 0;
    std::size_t FWritePos = 0;
    std::size_t FFill = 0;
    std::size_t FFree;

    void PeekHeader(std::uint8_t header[FrameHeaderSize]) const;
};

// Ring capacity of every stream connection.
constexpr std::size_t StreamRingSize = 16383;
// Largest payload a stream connection accepts; a longer frame closes the link.
constexpr std::size_t ReceiveAreaSize = 8192;

// Diagnostic counters of a stream; no behaviour depends on them.
struct TStreamCounters {
    std::int32_t FMaxChunk = 0;
    std::int32_t FMaxFrame = 0;
    std::int32_t FIncomplete = 0;
    std::int32_t FMismatch = 0;
};

using TFrameHandler = std::function<void(std::uint16_t protocol, const TBuffer& payload)>;

// Stores an arrival in the ring and hands every complete frame to the handler, in order.
// Bytes that do not fit in the ring are left in the arrival: the result is the number stored.
// A frame announcing more than ReceiveAreaSize payload bytes is a protocol fault.
std::size_t ReassembleStream(TCircleBuffer& ring, const std::uint8_t* bytes, std::size_t count, TStreamCounters& counters,
                             const TFrameHandler& handler);
