/*
 * Keeps a byte stream in a fixed ring and cuts it back into frames of a four-byte header (protocol
 * word, length word) plus payload. ReassembleStream writes an arrival, then peeks and reads frame
 * by frame until what remains is incomplete; that remainder waits in the ring for the next call.
 * Read and write positions wrap at the end of the store. Equal positions mean empty or full, so
 * the fill count decides, and fill plus free stays equal to the capacity.
 */
#include "transport/uCircleBuffer.h"

#include "common/uAssert.h"

#include <algorithm>
#include <cstring>

TCircleBuffer::TCircleBuffer(std::size_t capacity) : FStore(capacity, 0), FFree(capacity) {}

std::size_t TCircleBuffer::Write(const std::uint8_t* bytes, std::size_t count)
{
    const std::size_t k = std::min(count, FFree);
    // Leaving here also keeps a ring of capacity 0 away from the modulo below.
    if (k == 0)
        return 0;
    // The copy splits where the store ends: with capacity 10, write position 8 and 5 bytes, 2 go
    // to the end, 3 to the start, and the position becomes 3.
    const std::size_t first = std::min(k, FStore.size() - FWritePos);
    std::memcpy(FStore.data() + FWritePos, bytes, first);
    std::memcpy(FStore.data(), bytes + first, k - first);
    FFill += k;
    FFree -= k;
    FWritePos = (FWritePos + k) % FStore.size();
    return k;
}

std::size_t TCircleBuffer::Read(std::uint8_t* destination, std::size_t count)
{
    const std::size_t k = std::min(count, FFill);
    if (k == 0)
        return 0;
    const std::size_t first = std::min(k, FStore.size() - FReadPos);
    std::memcpy(destination, FStore.data() + FReadPos, first);
    std::memcpy(destination + first, FStore.data(), k - first);
    FFill -= k;
    FFree += k;
    FReadPos = (FReadPos + k) % FStore.size();
    return k;
}

// Does not look at the fill count, so callers must first make sure that four bytes are held. The
// index wraps per byte because a header may straddle the end of the store.
void TCircleBuffer::PeekHeader(std::uint8_t header[FrameHeaderSize]) const
{
    for (std::size_t i = 0; i < FrameHeaderSize; ++i)
        header[i] = FStore[(FReadPos + i) % FStore.size()];
}

bool TCircleBuffer::PeekFrameHeader(std::uint16_t& protocol, std::int32_t& length) const
{
    // Four bytes held are a header at most; a frame is only looked at once more has arrived.
    if (FFill <= FrameHeaderSize) {
        protocol = 0;
        length = 0;
        return false;
    }
    std::uint8_t header[FrameHeaderSize];
    PeekHeader(header);
    protocol = BytesToWord(header[0], header[1]);
    length = BytesToWord(header[2], header[3]);
    // A length of 6 needs 10 bytes held; with 9 the result is -1, which ReassembleStream counts as
    // incomplete, unlike the 0 given above.
    if (static_cast<std::size_t>(length) + FrameHeaderSize > FFill) {
        length = -1;
        return false;
    }
    return true;
}

bool TCircleBuffer::ReadFrame(std::int32_t expectedLength, std::uint8_t* destination, std::uint16_t& protocol)
{
    std::uint8_t header[FrameHeaderSize];
    if (Read(header, FrameHeaderSize) < FrameHeaderSize)
        return false;
    protocol = BytesToWord(header[0], header[1]);
    const std::int32_t length = BytesToWord(header[2], header[3]);
    if (length != expectedLength)
        return false;
    return Read(destination, static_cast<std::size_t>(length)) == static_cast<std::size_t>(length);
}

std::int32_t TCircleBuffer::PendingFrameLength() const
{
    if (FFill < FrameHeaderSize)
        return -1;
    std::uint8_t header[FrameHeaderSize];
    PeekHeader(header);
    return BytesToWord(header[2], header[3]);
}

void TCircleBuffer::Clear()
{
    std::fill(FStore.begin(), FStore.end(), 0);
    FReadPos = FWritePos = FFill = 0;
    FFree = FStore.size();
}

std::size_t ReassembleStream(TCircleBuffer& ring, const std::uint8_t* bytes, std::size_t count, TStreamCounters& counters,
                             const TFrameHandler& handler)
{
    counters.FMaxChunk = std::max(counters.FMaxChunk, static_cast<std::int32_t>(count));
    const std::size_t stored = ring.Write(bytes, count);
    for (;;) {
        // Checked on the header alone, before the payload has arrived. A permitted frame takes at
        // most 8192 + 4 bytes and so fits a ring of StreamRingSize.
        if (const std::int32_t pending = ring.PendingFrameLength(); pending > static_cast<std::int32_t>(ReceiveAreaSize))
            NS_FAULT("Frame of %d bytes exceeds the receive area of %zu bytes", pending, ReceiveAreaSize);
        std::uint16_t peeked = 0;
        std::int32_t length = 0;
        if (!ring.PeekFrameHeader(peeked, length)) {
            if (length < 0)
                ++counters.FIncomplete;
            break;
        }
        counters.FMaxFrame = std::max(counters.FMaxFrame, length);
        // The oversize check above keeps every frame read here within the receive area.
        TBuffer payload(static_cast<std::size_t>(length));
        std::uint16_t protocol = 0;
        if (ring.ReadFrame(length, payload.data(), protocol) && protocol == peeked)
            handler(protocol, payload);
        else
            ++counters.FMismatch;
    }
    // Counted before the frames were taken out, so a result below count tells the caller which
    // tail of the arrival is still to be offered.
    return stored;
}
