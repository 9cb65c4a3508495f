/*
 * Runs one child process at a time: start ends the one before, and the destructor ends the last.
 */
#include "platform/ProgramRunner.h"

#include <QProcess>

namespace platform {

namespace {
constexpr int EndWaitMs = 1000;
}

// Defined here, where QProcess is a complete type.
ProcessRunner::ProcessRunner() = default;

ProcessRunner::~ProcessRunner() { end(); }

bool ProcessRunner::start(const std::string& program, const std::vector<std::string>& arguments)
{
    end();
    QStringList list;
    for (const auto& argument : arguments)
        list.append(QString::fromStdString(argument));
    FProcess = std::make_unique<QProcess>();
    // The child writes straight to the panel's own output.
    FProcess->setProcessChannelMode(QProcess::ForwardedChannels);
    FProcess->start(QString::fromStdString(program), list);
    return FProcess->waitForStarted();
}

void ProcessRunner::end()
{
    if (!running())
        return;
    // Blocks for up to 2 s: 1000 ms after terminate, 1000 more after kill.
    FProcess->terminate();
    if (!FProcess->waitForFinished(EndWaitMs)) {
        FProcess->kill();
        FProcess->waitForFinished(EndWaitMs);
    }
}

bool ProcessRunner::running() const { return FProcess && FProcess->state() != QProcess::NotRunning; }

} // namespace platform
