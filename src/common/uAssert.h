#pragma once
// Protocol faults: code that meets a message it cannot handle raises EAssertionFailed with the
// fault text followed by the module and line. Links, servers and the message loop decide what a
// fault ends; the protocol code never catches its own.

#include <stdexcept>
#include <string>

class EAssertionFailed : public std::runtime_error {
public:
    EAssertionFailed(const std::string& text, const char* file, int line);
};

// The module name of a source path: its base name without extension.
std::string ModuleName(const char* file);

// Formats printf-style into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

#define NS_FAULT(...) throw EAssertionFailed(Format(__VA_ARGS__), __FILE__, __LINE__)

// Exceptions that a module catches itself are recorded here; the error log installs the recorder
// when it starts, until then they go to the diagnostic output.
using CaughtExceptionRecorder = void (*)(const std::exception& e, const std::string& context);
void LogCaughtException(const std::exception& e, const std::string& context);
void SetCaughtExceptionRecorder(CaughtExceptionRecorder recorder);
