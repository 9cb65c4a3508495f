// Fuzz target of the name answer parser: an input is one datagram received on the name port.
// Beyond staying inside the datagram, every answer handed out must have come from a frame of its
// own that holds its whole name, address and port.
#include "model/uNSName.h"

#include <algorithm>

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Header, [2] [type] [name length], address and port: an answer frame without its name.
constexpr std::size_t AnswerFrameWithoutName = FrameHeaderSize + 3 + 4 + 2;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::size_t answers = 0;
    std::size_t nameBytes = 0;
    ParseNameDatagram(data, size, [&](const TNameAnswer& answer) {
        ++answers;
        nameBytes += answer.Name.size();
        Require(answer.Name.size() <= 255);
        Require(std::count(answer.Host.begin(), answer.Host.end(), '.') == 3);
    });
    Require(answers * AnswerFrameWithoutName + nameBytes <= size);
    return 0;
}
