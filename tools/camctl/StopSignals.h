#pragma once
// SIGINT and SIGTERM as events of the Qt loop, so that a command waiting in the loop wakes at once
// and ends in order (output flushed, links closed) instead of dying mid-line. The handler only
// writes a byte to a socket pair; a notifier on the other end records the request.

#include <QSocketNotifier>

#include <csignal>
#include <memory>

class TStopSignals {
public:
    // Takes over SIGINT and SIGTERM until destroyed; one instance at a time.
    TStopSignals();
    ~TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    bool Requested() const { return FRequested; }

private:
    int FPair[2] = {-1, -1};
    struct sigaction FPreviousInt {};
    struct sigaction FPreviousTerm {};
    std::unique_ptr<QSocketNotifier> FNotifier;
    bool FRequested = false;
};
