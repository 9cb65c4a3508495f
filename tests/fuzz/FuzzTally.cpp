// Fuzz target of the vision mixer's tally messages: an input is one UDP datagram and, as well, the
// bytes of a TCP stream. Every tally found is a panel tally state, a datagram gives no more
// tallies than its messages can hold, and the stream gives the same tallies however its bytes are
// split into reads.
#include "automation/uTallyListener.h"

#include <algorithm>

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

constexpr std::size_t Tsl31Message = 18;
constexpr std::size_t Tsl5Header = 6;
constexpr std::size_t Tsl5MessageHead = 6;

bool StatesValid(const std::vector<TTslTally>& tallies)
{
    for (const TTslTally& tally : tallies)
        if (tally.State > 3)
            return false;
    return true;
}

std::vector<TTslTally> FedInReads(const std::uint8_t* data, std::size_t size, std::size_t read)
{
    TTsl5Stream stream;
    std::vector<TTslTally> tallies;
    for (std::size_t at = 0; at < size; at += read) {
        const std::vector<TTslTally> found = stream.Feed(data + at, std::min(read, size - at));
        tallies.insert(tallies.end(), found.begin(), found.end());
    }
    return tallies;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<TTslTally> datagram = ParseTslDatagram(data, size);
    Require(StatesValid(datagram));
    Require(datagram.empty() || datagram.size() * Tsl31Message == size || Tsl5Header + datagram.size() * Tsl5MessageHead <= size);

    const std::vector<TTslTally> stream = FedInReads(data, size, size ? size : 1);
    Require(StatesValid(stream));
    Require(stream.size() * Tsl5MessageHead <= size);
    Require(FedInReads(data, size, 1) == stream);
    Require(FedInReads(data, size, 7) == stream);
    return 0;
}
