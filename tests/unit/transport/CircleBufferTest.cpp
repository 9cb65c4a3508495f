/*
 * Feeds byte streams cut at awkward places through the ring and checks which frames come out and
 * what stays behind. A frame is two bytes of protocol, two of payload length, high byte first, and
 * the payload. Feed passes one arrival to ReassembleStream, which keeps unfinished bytes in the
 * ring for the next call, updates the counters and hands complete frames to the handler, where
 * Collected stores them.
 */
#include "common/uAssert.h"
#include "transport/uCircleBuffer.h"

#include <gtest/gtest.h>

namespace {

struct Collected {
    std::vector<std::pair<std::uint16_t, TBuffer>> frames;
    TFrameHandler handler()
    {
        // The handler holds a pointer to this object, which must outlive it; the payload is
        // copied, so the frames stay valid after the call.
        return [this](std::uint16_t protocol, const TBuffer& payload) { frames.emplace_back(protocol, payload); };
    }
};

std::size_t Feed(TCircleBuffer& ring, const TBuffer& bytes, TStreamCounters& counters, Collected& out)
{
    return ReassembleStream(ring, bytes.data(), bytes.size(), counters, out.handler());
}

} // namespace

TEST(CircleBuffer, WriteDropsWhatDoesNotFit)
{
    TCircleBuffer ring(StreamRingSize);
    const TBuffer big(20000, 0x55);
    EXPECT_EQ(ring.Write(big.data(), big.size()), 16383u);
    EXPECT_EQ(ring.Free(), 0u);
    EXPECT_EQ(ring.Write(big.data(), 1), 0u);
    TBuffer out(10);
    EXPECT_EQ(ring.Read(out.data(), 10), 10u);
    EXPECT_EQ(ring.Fill() + ring.Free(), ring.Capacity());
}

TEST(CircleBuffer, FramesSplitJoinedAndWrapped)
{
    TCircleBuffer ring(20);
    TStreamCounters counters;
    Collected out;
    const TBuffer a = BuildFrame(2, {1, 2, 3, 4, 5, 6, 7});
    const TBuffer b = BuildFrame(6, {9});

    // Split over two arrivals: delivered once, when the last byte arrives.
    Feed(ring, TBuffer(a.begin(), a.begin() + 6), counters, out);
    EXPECT_TRUE(out.frames.empty());
    EXPECT_EQ(counters.FIncomplete, 1);
    Feed(ring, TBuffer(a.begin() + 6, a.end()), counters, out);
    ASSERT_EQ(out.frames.size(), 1u);

    // Two frames in one arrival, whose first one wraps past the end of the 20-byte ring.
    TBuffer both = a;
    AppendBytes(both, b);
    // The first frame moved the ring's position to 11, so the next 11 bytes run over the end after
    // 9; all 16 fit because the ring is empty again.
    Feed(ring, both, counters, out);
    ASSERT_EQ(out.frames.size(), 3u);
    EXPECT_EQ(out.frames[1], out.frames[0]);
    EXPECT_EQ(out.frames[2], (std::pair<std::uint16_t, TBuffer>{6, {9}}));
    // The largest frame is measured by its payload, 7, not by its 11 bytes.
    EXPECT_EQ(counters.FMaxFrame, 7);
    EXPECT_EQ(counters.FMaxChunk, static_cast<std::int32_t>(both.size()));
}

TEST(CircleBuffer, HeaderAloneAndEmptyPayloadWait)
{
    TCircleBuffer ring(64);
    TStreamCounters counters;
    Collected out;
    // Exactly four bytes are never examined, and an empty-payload frame at the end stays buffered.
    Feed(ring, BuildFrame(2, {}), counters, out);
    EXPECT_TRUE(out.frames.empty());
    EXPECT_EQ(ring.Fill(), 4u);
    EXPECT_EQ(counters.FIncomplete, 0);
    // Five more bytes make nine, enough to deliver the empty frame and then the one behind it.
    Feed(ring, BuildFrame(2, {1}), counters, out);
    ASSERT_EQ(out.frames.size(), 2u);
    EXPECT_TRUE(out.frames[0].second.empty());
    EXPECT_EQ(out.frames[1].second, TBuffer{1});
}

TEST(CircleBuffer, OversizedFrameIsAFault)
{
    TCircleBuffer ring(StreamRingSize);
    TStreamCounters counters;
    Collected out;
    // The one byte behind the header matters: four bytes alone would wait unexamined and raise
    // nothing.
    const TBuffer header = {0x00, 0x02, 0x20, 0x01, 0x00}; // 8193 payload bytes announced
    EXPECT_THROW(Feed(ring, header, counters, out), EAssertionFailed);
    // The largest frame the receive area takes is still delivered.
    ring.Clear();
    const TBuffer largest = BuildFrame(2, TBuffer(ReceiveAreaSize, 7));
    EXPECT_NO_THROW(Feed(ring, largest, counters, out));
    ASSERT_EQ(out.frames.size(), 1u);
    EXPECT_EQ(out.frames[0].second.size(), ReceiveAreaSize);
}

TEST(CircleBuffer, ReadFrameWithUnexpectedLengthKeepsPayload)
{
    TCircleBuffer ring(64);
    const TBuffer frame = BuildFrame(2, {1, 2, 3});
    ring.Write(frame.data(), frame.size());
    std::uint16_t protocol = 0;
    // The buffer has room for all three bytes, so it is the expected length of 2 that makes the
    // read fail.
    TBuffer destination(8);
    EXPECT_FALSE(ring.ReadFrame(2, destination.data(), protocol));
    EXPECT_EQ(ring.Fill(), 3u); // header consumed, payload not
}
