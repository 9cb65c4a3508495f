// Fuzz target of the virtual surface's socket protocol as the panel reads it: an input is the byte
// stream a surface sends, delivered in two pieces. Whatever it holds, frames come out whole and
// within the size a frame may have, reports are never empty, and every hello that decodes encodes
// to one that decodes the same.
#include "platform/SocketHid.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void CheckFrames(platform::SurfaceFrameReader& reader)
{
    while (const auto frame = reader.Next()) {
        Require(frame->Payload.size() <= platform::MaxSurfaceFramePayload);
        if (frame->Kind != platform::SurfaceFrameKind::Hello) {
            Require(!frame->Payload.empty());
            continue;
        }
        if (const auto hello = platform::DecodeSurfaceHello(frame->Payload)) {
            const auto again = platform::EncodeSurfaceHello(*hello);
            Require(platform::DecodeSurfaceHello(std::span(again).subspan(platform::SurfaceFrameHeaderSize)) == hello);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span input(data, size);
    const std::size_t split = size == 0 ? 0 : data[0] % (size + 1);
    platform::SurfaceFrameReader reader;
    reader.Append(input.first(split));
    CheckFrames(reader);
    reader.Append(input.subspan(split));
    CheckFrames(reader);
    return 0;
}
