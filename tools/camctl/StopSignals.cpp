#include "StopSignals.h"

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalWriteEnd = -1; // the handler's only state: a signal may arrive on any thread

void OnStopSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, &byte, 1); // non-blocking: a full pair is stop enough
    errno = savedErrno;
}

} // namespace

TStopSignals::TStopSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, FPair) != 0)
        return; // without the pair the signals keep their default: they still end the program
    signalWriteEnd = FPair[1];
    FNotifier = std::make_unique<QSocketNotifier>(FPair[0], QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] {
        char bytes[16];
        while (::read(FPair[0], bytes, sizeof bytes) > 0) {
        }
        FRequested = true;
    });
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &FPreviousInt);
    sigaction(SIGTERM, &action, &FPreviousTerm);
}

TStopSignals::~TStopSignals()
{
    if (!FNotifier)
        return;
    sigaction(SIGINT, &FPreviousInt, nullptr);
    sigaction(SIGTERM, &FPreviousTerm, nullptr);
    FNotifier.reset();
    signalWriteEnd = -1;
    ::close(FPair[0]);
    ::close(FPair[1]);
}
