// Fuzz target of scene and filter files: an input is a file's content. Whatever it holds, the reader
// ends without reading past a block, an entry or a record; a file it accepts saves again, and what it
// saves reads back and saves to the same bytes.
#include "model/uNSSceneFile.h"

#include <cstddef>
#include <cstdint>

namespace {

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The load message is built whole within one frame, or refused.
void RequireLoadMessage(const TNSSceneFile& file, bool selective)
{
    TBuffer message;
    std::string error;
    const bool built = BuildLoadMessage(file, 1, selective, "name", message, error);
    Require(built ? message.size() <= MaxBlockLength : message.empty() && !error.empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A load starts from an empty object, so the objects (each with its 512 KB selection table)
    // serve every input.
    static TNSSceneFile file(nullptr, SceneFileKind);
    static TNSSceneFile again(nullptr, SceneFileKind);
    if (!file.LoadFromBytes({data, size}))
        return 0;
    RequireLoadMessage(file, true);
    RequireLoadMessage(file, false);
    TBuffer saved;
    Require(file.SaveToBytes(saved));
    Require(again.LoadFromBytes(saved));
    TBuffer savedAgain;
    Require(again.SaveToBytes(savedAgain));
    Require(savedAgain == saved);
    return 0;
}
