// Fuzz target of the camera groups file: an input is the content of "CameraGroups.dat". Whatever
// it holds, the reader ends, and a file written from the groups it kept reads back to the same
// groups without a fault.
#include "files/uCameraGroupsFile.h"

#include <cstddef>
#include <cstdint>

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TCameraGroupsRead read = ReadCameraGroups(bytes);
    const TCameraGroupsRead again = ReadCameraGroups(WriteCameraGroups(read.Groups));
    Require(again.Error.isEmpty());
    Require(again.Groups == read.Groups);
    return 0;
}
