#pragma once
// A program the panel starts and ends itself (the screen saver): one at a time.

#include <memory>
#include <string>
#include <vector>

class QProcess;

namespace platform {

class IProgramRunner {
public:
    virtual ~IProgramRunner() = default;
    // Starts the program with the arguments (no shell); false when it cannot be started.
    virtual bool start(const std::string& program, const std::vector<std::string>& arguments) = 0;
    // Ends the program started last, when it still runs.
    virtual void end() = 0;
    virtual bool running() const = 0;
};

// A child process, asked to end (SIGTERM) and killed when it does not within a second.
class ProcessRunner : public IProgramRunner {
public:
    ProcessRunner();
    ~ProcessRunner() override;
    bool start(const std::string& program, const std::vector<std::string>& arguments) override;
    void end() override;
    bool running() const override;

private:
    std::unique_ptr<QProcess> FProcess;
};

// Records what it would have started; a program "runs" from its start to its end.
class RecordingRunner : public IProgramRunner {
public:
    bool start(const std::string& program, const std::vector<std::string>&) override
    {
        Started.push_back(program);
        FRunning = StartSucceeds;
        return StartSucceeds;
    }
    void end() override
    {
        if (FRunning)
            ++Ended;
        FRunning = false;
    }
    bool running() const override { return FRunning; }

    std::vector<std::string> Started;
    int Ended = 0;
    bool StartSucceeds = true;

private:
    bool FRunning = false;
};

} // namespace platform
