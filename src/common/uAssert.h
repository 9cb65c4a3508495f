#pragma once
// Protocol faults: code that meets a message it cannot handle raises EAssertionFailed with the
// fault text followed by the module and line. Links, servers and the message loop decide what a
// fault ends; the protocol code never catches its own.
//
// Our own slips are another matter: a broken invariant is not bad input, and must not end a camera
// link as a fault would. NS_CHECK(condition, action) records a failed condition with its module and
// line, as a caught exception, and then runs the action that recovers (return, continue, ...).

#include <stdexcept>
#include <string>
#include <vector>

// An exception that keeps the call stack of the place that raised it, so that whoever logs it
// later (the message loop, a catcher) can say where the fault arose and not only where it ended.
class TRaisingSite {
public:
    // The return addresses of the raising call stack, innermost first.
    const std::vector<void*>& RaisingStack() const { return FStack; }

protected:
    // constructorFrames: how many constructors of the exception lie between this one and the
    // raising function; their frames are left out.
    explicit TRaisingSite(int constructorFrames);

private:
    std::vector<void*> FStack;
};

class EAssertionFailed : public std::runtime_error, public TRaisingSite {
public:
    EAssertionFailed(const std::string& text, const char* file, int line);
};

// The module name of a source path: its base name without extension.
std::string ModuleName(const char* file);

// Formats printf-style into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define NS_FAULT(...) throw EAssertionFailed(Format(__VA_ARGS__), __FILE__, __LINE__)

// Records that the condition did not hold at file and line.
void ReportFailedCheck(const char* condition, const char* file, int line);

// The empty branch and the trailing statement let the action be "continue" or "break" of the
// caller's loop and the macro stand where a statement stands.
#define NS_CHECK(condition, action)                                                                                                        \
    if (condition) {                                                                                                                       \
    } else {                                                                                                                               \
        ReportFailedCheck(#condition, __FILE__, __LINE__);                                                                                 \
        action;                                                                                                                            \
    }                                                                                                                                      \
    do {                                                                                                                                   \
    } while (0)

// Exceptions that a module catches itself are recorded here; the error log installs the recorder
// when it starts, until then they go to the diagnostic output.
using CaughtExceptionRecorder = void (*)(const std::exception& e, const std::string& context);
void LogCaughtException(const std::exception& e, const std::string& context);
void SetCaughtExceptionRecorder(CaughtExceptionRecorder recorder);
