/*
 * Compares byte order, framing, text formatting, buffer comparison and fault texts with fixed
 * expected values, without any shared state between the tests. The frame that BuildFrame makes is
 * handed to ExtractPayload, so the two have to agree on the header.
 */
#include "common/uAssert.h"
#include "common/uHelperFuncs.h"

#include <gtest/gtest.h>

TEST(HelperFuncs, WordAndIntegerConversions)
{
    EXPECT_EQ(WordToBytes(0x1234), (TBuffer{0x12, 0x34}));
    EXPECT_EQ(WordToBytesLE(0x1234), (TBuffer{0x34, 0x12}));
    EXPECT_EQ(BytesToWord(0x12, 0x34), 0x1234);
    EXPECT_EQ(BytesToWordLE(0x34, 0x12), 0x1234);
    const std::uint8_t le[] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(BytesToLongLE(le), 0x12345678u);

    struct Case {
        TBuffer bytes;
        std::size_t count;
        // The first byte is the most significant: 1*65536 + 2*256 + 3 = 66051. A count of 0 reads
        // nothing and gives 0.
        std::uint32_t value;
    } cases[] = {
        {{0x01, 0x02, 0x03}, 3, 66051},
        {{0x01, 0x02, 0x03}, 0, 0},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 4, 0xFFFFFFFFu},
        {{0xAA, 0x01, 0x02, 0x03, 0x04}, 5, 0x01020304u}, // longer values keep their low 32 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(BytesToInt(c.bytes.data(), c.count), c.value) << c.count;
}

TEST(HelperFuncs, FrameBuildAndExtract)
{
    // The header is the protocol number and then the payload length, two bytes each with the high
    // byte first.
    const TBuffer frame = BuildFrame(2, {0xAB, 0xCD});
    EXPECT_EQ(frame, (TBuffer{0x00, 0x02, 0x00, 0x02, 0xAB, 0xCD}));

    // Only the low byte of the frame's protocol number takes part.
    const TBuffer high = {0x01, 0x02, 0x00, 0x01, 0x7F};
    EXPECT_EQ(ExtractPayload(2, high.data(), high.size()), TBuffer{0x7F});
    // The number asked for is not cut down: 0x0102 is compared with the frame's low byte 2 and
    // does not match.
    EXPECT_TRUE(ExtractPayload(0x0102, high.data(), high.size()).empty());
    EXPECT_TRUE(ExtractPayload(3, frame.data(), frame.size()).empty());
    // A frame shorter than its header announces yields nothing rather than reading past it.
    EXPECT_TRUE(ExtractPayload(2, frame.data(), frame.size() - 1).empty());
}

TEST(HelperFuncs, TextsAndComparison)
{
    const std::uint8_t bytes[] = {0x0A, 0xFF};
    // The separator follows the last byte too.
    EXPECT_EQ(BufferToHex(bytes, 2, " "), "0A FF ");
    EXPECT_EQ(BufferToHex(bytes, 0, " "), "");
    const std::uint8_t ip[] = {192, 168, 0, 1};
    EXPECT_EQ(IpToString(ip), "192.168.0.1");
    EXPECT_EQ(BytesToString(reinterpret_cast<const std::uint8_t*>("abc"), 2), "ab");

    const std::uint8_t a[] = {1, 2, 3}, b[] = {1, 2, 4};
    EXPECT_EQ(CompareBuffers(a, b, 2), 0);
    // A smaller first buffer gives 255, which is -1 in an unsigned byte, so a test for a negative
    // result would not catch it.
    EXPECT_EQ(CompareBuffers(a, b, 3), 255);
    EXPECT_EQ(CompareBuffers(b, a, 3), 1);
}

TEST(HelperFuncs, FaultTextNamesModuleAndLine)
{
    // The expected text takes its number three lines below the NS_FAULT call, so no line may be
    // added between the two.
    try {
        NS_FAULT("Unknown cmdid %u in nsconnect", 9u);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(std::string(e.what()), "Unknown cmdid 9 in nsconnect (HelperFuncsTest, line " + std::to_string(__LINE__ - 3) + ")");
    }
}
