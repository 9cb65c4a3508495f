#pragma once
// Splits a fuzz input into messages: each is a length byte followed by that many bytes (fewer at
// the end of the input). A message that trips the link's own checks is what the fuzzer may find;
// only a crash or an overrun is a fault.

#include "common/uAssert.h"
#include "common/uHelperFuncs.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

template <typename Handle>
void ForEachMessage(const std::uint8_t* data, std::size_t size, Handle handle)
{
    std::size_t offset = 0;
    while (offset < size) {
        const std::size_t length = std::min<std::size_t>(data[offset], size - offset - 1);
        const TBuffer payload(data + offset + 1, data + offset + 1 + length);
        offset += 1 + length;
        try {
            handle(payload);
        } catch (const EAssertionFailed&) {
        }
    }
}
