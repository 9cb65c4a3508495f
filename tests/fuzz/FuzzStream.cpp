// Fuzz target of the stream reassembly: an input is a connection's byte stream, cut into arrivals
// of sizes the input chooses, starting wherever in the ring the input chooses.
//
// Input layout:
//   byte 0      ring start: 0 starts at the beginning, n > 0 starts n bytes before the end, so
//               short inputs already wrap around
//   byte 1      bits 0-2: number of arrival sizes that follow, less one (1 to 8)
//               bits 3-4: how many times the stream repeats, less one (1 to 4)
//   sizes       one byte each, used in turn: v < 0xF0 is v + 1 bytes, else (v - 0xEF) KiB,
//               so arrivals may be larger than the room left in the ring
//   the rest    the stream
//
// Every stored byte is also kept in a plain model of the connection, against which each frame
// handed out is compared. A fault closes the connection: the ring is cleared, the rest of that
// arrival is lost with it and the next arrival starts a new connection.
#include "common/uAssert.h"
#include "transport/uCircleBuffer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

std::size_t ArrivalSize(std::uint8_t v) { return v < 0xF0 ? v + 1u : (v - 0xEFu) * 1024u; }

// What the connection has stored and what of it was handed out as frames.
struct TModel {
    TBuffer Stored;
    std::size_t Delivered = 0;

    std::size_t Held() const { return Stored.size() - Delivered; }
    std::uint16_t Word(std::size_t at) const { return BytesToWord(Stored[Delivered + at], Stored[Delivered + at + 1]); }
    // Payload length announced by the next header; -1 while fewer than four bytes are held.
    std::int32_t NextLength() const { return Held() < FrameHeaderSize ? -1 : Word(2); }

    void Check(std::uint16_t protocol, const TBuffer& payload)
    {
        Require(Held() >= FrameHeaderSize);
        Require(protocol == Word(0));
        Require(payload.size() == Word(2));
        Require(payload.size() <= ReceiveAreaSize);
        Require(Held() >= FrameHeaderSize + payload.size()); // nothing handed out that was not stored
        const std::uint8_t* expected = Stored.data() + Delivered + FrameHeaderSize;
        Require(payload.empty() || std::memcmp(payload.data(), expected, payload.size()) == 0);
        Delivered += FrameHeaderSize + payload.size();
    }
};

void CheckRing(const TCircleBuffer& ring, const TModel& model)
{
    Require(ring.Fill() + ring.Free() == ring.Capacity());
    Require(ring.Fill() == model.Held());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t start = data[0];
    const std::size_t sizeCount = (data[1] & 7u) + 1;
    const std::size_t repeats = ((data[1] >> 3) & 3u) + 1;
    if (size < 2 + sizeCount)
        return 0;
    const std::uint8_t* sizes = data + 2;
    const std::uint8_t* body = sizes + sizeCount;
    const std::size_t bodySize = size - 2 - sizeCount;

    TBuffer stream;
    stream.reserve(bodySize * repeats);
    for (std::size_t i = 0; i < repeats; ++i)
        stream.insert(stream.end(), body, body + bodySize);

    TCircleBuffer ring(StreamRingSize);
    if (start > 0) {
        TBuffer filler(ring.Capacity() - start, 0xA5);
        ring.Write(filler.data(), filler.size());
        ring.Read(filler.data(), filler.size());
    }
    TStreamCounters counters;
    TModel model;
    const TFrameHandler handler = [&model](std::uint16_t protocol, const TBuffer& payload) { model.Check(protocol, payload); };

    std::size_t offset = 0;
    for (std::size_t turn = 0; offset < stream.size(); ++turn) {
        const std::size_t count = std::min(ArrivalSize(sizes[turn % sizeCount]), stream.size() - offset);
        // An arrival of its own, so reading past its end is caught.
        const TBuffer arrival(stream.begin() + offset, stream.begin() + offset + count);
        const std::size_t fits = std::min(count, ring.Free());
        Require(fits > 0); // a full ring would never take another byte
        model.Stored.insert(model.Stored.end(), arrival.begin(), arrival.begin() + fits);
        try {
            const std::size_t stored = ReassembleStream(ring, arrival.data(), count, counters, handler);
            Require(stored == fits);
            offset += stored;
        } catch (const EAssertionFailed&) {
            // Only a header announcing more than the receive area holds closes the link.
            Require(model.NextLength() > static_cast<std::int32_t>(ReceiveAreaSize));
            ring.Clear();
            model = TModel{};
            offset += count;
        }
        CheckRing(ring, model);
        // Every complete frame was handed out (an empty-payload frame alone waits for more bytes),
        // and a held oversized header would have closed the link.
        const std::int32_t next = model.NextLength();
        Require(next <= static_cast<std::int32_t>(ReceiveAreaSize));
        Require(model.Held() <= FrameHeaderSize || model.Held() < FrameHeaderSize + static_cast<std::size_t>(next));
    }
    return 0;
}
