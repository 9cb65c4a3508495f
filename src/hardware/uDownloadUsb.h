#pragma once
// The download server's raw transfers on the control surface's panel device. A bridge
// transfer waits for the device up to half a second per report, so the transfers run one after
// another in a thread of their own, never on the main thread; each answer is handed back to the
// main thread.

#include "device/uNSDownloadSrv.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class TUSB;

class TDownloadUsb : public IUsbBridge {
public:
    explicit TDownloadUsb(TUSB& usb);
    // Waits for the transfer under way; the ones still waiting are dropped unanswered.
    ~TDownloadUsb() override;
    TDownloadUsb(const TDownloadUsb&) = delete;
    TDownloadUsb& operator=(const TDownloadUsb&) = delete;

    void Transfer(const TTransfer& transfer, TDone done) override;

private:
    struct TJob {
        TTransfer Transfer;
        TDone Done;
    };

    TUSB& FUSB;
    platform::IScheduler& FScheduler;
    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TJob> FJobs;
    bool FStopping = false;
    std::thread FThread;

    void Execute();
    TOutcome Run(const TTransfer& transfer);
};
