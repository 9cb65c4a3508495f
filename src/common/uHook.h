#pragma once
// A hook is how a lower layer reaches the program above it: an event that the program wires at
// start-up (see shell/uProgramHooks.h for the map of all hooks). A hook that nobody wired does
// nothing and gives an empty result, as before, but says so once in the log ("tavrin.wiring"), so a
// button that leads nowhere is found in the log instead of failing silently.

#include <functional>
#include <utility>

// Logs, once per hook name, that the hook was called unwired.
void ReportUnwiredHook(const char* name);

template <typename Signature>
class THook;

template <typename Result, typename... Args>
class THook<Result(Args...)> {
public:
    using TFunction = std::function<Result(Args...)>;

    explicit THook(const char* name) : FName(name) {}
    THook& operator=(TFunction function)
    {
        FFunction = std::move(function);
        return *this;
    }

    // Whether the program wired the hook; a caller with a fallback of its own asks first.
    explicit operator bool() const { return static_cast<bool>(FFunction); }

    Result operator()(Args... args) const
    {
        if (!FFunction) {
            ReportUnwiredHook(FName);
            return Result();
        }
        return FFunction(std::forward<Args>(args)...);
    }

private:
    const char* FName;
    TFunction FFunction;
};
