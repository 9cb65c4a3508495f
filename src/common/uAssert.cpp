/*
 * Builds exceptions that carry their text, module, line and raising call stack, and passes caught
 * ones to a replaceable recorder. ReportFailedCheck constructs an EAssertionFailed without
 * throwing it, since the constructor alone captures the stack, and gives it to LogCaughtException.
 */
#include "common/uAssert.h"

#include <QDebug>

#include <unwind.h>

#include <cstdarg>
#include <cstdio>

namespace {

CaughtExceptionRecorder recorder = nullptr;
constexpr std::size_t MaxRaisingFrames = 64;

struct TUnwindState {
    int skip;
    std::vector<void*>& frames;
};

_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* argument)
{
    auto& state = *static_cast<TUnwindState*>(argument);
    const _Unwind_Ptr address = _Unwind_GetIP(context);
    // A result other than _URC_NO_REASON ends the walk, here at an empty address and below once 64
    // frames are kept. Skipped frames do not count towards the 64.
    if (!address)
        return _URC_END_OF_STACK;
    if (state.skip > 0)
        --state.skip;
    else
        state.frames.push_back(reinterpret_cast<void*>(address));
    return state.frames.size() < MaxRaisingFrames ? _URC_NO_REASON : _URC_END_OF_STACK;
}

} // namespace

// Not inlined, so that the frames to leave out are exactly this constructor and the derived ones.
// The unwinder reports the function that asks first.
[[gnu::noinline]] TRaisingSite::TRaisingSite(int constructorFrames)
{
    // The 1 stands for this constructor's own frame. EAssertionFailed passes 1 more, so two frames
    // are skipped and the first one kept is the function that constructed the exception.
    TUnwindState state{1 + constructorFrames, FStack};
    _Unwind_Backtrace(CollectFrame, &state);
}

std::string ModuleName(const char* file)
{
    std::string path(file);
    const auto slash = path.find_last_of("/\\");
    if (slash != std::string::npos)
        path.erase(0, slash + 1);
    // The directory is cut off first, so a dot in a folder name is not taken for the extension:
    // "src/common/uAssert.cpp" becomes "uAssert.cpp", then "uAssert".
    const auto dot = path.find_last_of('.');
    if (dot != std::string::npos)
        path.erase(dot);
    return path;
}

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The measuring pass uses up its argument list, so it works on a copy and leaves args intact
    // for the pass that writes.
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // An empty result or a negative size, which reports a formatting error, gives an empty string.
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

[[gnu::noinline]] EAssertionFailed::EAssertionFailed(const std::string& text, const char* file, int line)
    : std::runtime_error(Format("%s (%s, line %d)", text.c_str(), ModuleName(file).c_str(), line)), TRaisingSite(1)
{
}

void ReportFailedCheck(const char* condition, const char* file, int line)
{
    LogCaughtException(EAssertionFailed(Format("Check failed: %s", condition), file, line), "broken invariant, recovered");
}

void LogCaughtException(const std::exception& e, const std::string& context)
{
    if (recorder)
        recorder(e, context);
    else
        qWarning("caught exception (%s): %s", context.c_str(), e.what());
}

void SetCaughtExceptionRecorder(CaughtExceptionRecorder r) { recorder = r; }
