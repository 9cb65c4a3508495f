/*
 * Queues raw I2C transfers and works them off in order. Transfer appends a job under FLock and
 * wakes Execute, which takes the oldest, lets Run carry it out and posts the outcome through the
 * scheduler. Run reaches the device through WithPanelDevice, so a scan cannot release it before
 * the transfer has ended.
 */
#include "hardware/uDownloadUsb.h"

#include "hardware/uUSB.h"

#include "platform/Platform.h"

#include <QLoggingCategory>
#include <QScopeGuard>

namespace {

Q_LOGGING_CATEGORY(lcUsb, "tavrin.usb")

} // namespace

// FThread is the last member, so the lock, the queue and the stop flag exist before Execute uses
// them.
TDownloadUsb::TDownloadUsb(TUSB& usb) : FUSB(usb), FScheduler(platform::Scheduler()), FThread([this] { Execute(); }) {}

TDownloadUsb::~TDownloadUsb()
{
    {
        // Set under the lock, so Execute cannot test the flag, miss the change and then sleep
        // through the wake-up.
        std::lock_guard lock(FLock);
        FStopping = true;
    }
    FWake.notify_one();
    FThread.join();
}

void TDownloadUsb::Transfer(const TTransfer& transfer, TDone done)
{
    {
        std::lock_guard lock(FLock);
        FJobs.push_back({transfer, std::move(done)});
    }
    FWake.notify_one();
}

void TDownloadUsb::Execute()
{
    for (;;) {
        TJob job;
        {
            std::unique_lock lock(FLock);
            FWake.wait(lock, [this] { return FStopping || !FJobs.empty(); });
            if (FStopping)
                return;
            job = std::move(FJobs.front());
            FJobs.pop_front();
        }
        FScheduler.post([done = std::move(job.Done), outcome = Run(job.Transfer)] { done(outcome); });
    }
}

// The write and the read count apart: a failed write does not keep the read from being tried.
IUsbBridge::TOutcome TDownloadUsb::Run(const TTransfer& transfer)
{
    TOutcome outcome;
    FUSB.WithPanelDevice([&](TUSBDevice* device) {
        if (!device)
            return;
        // Keeps the read thread from starting a temperature poll between the write and the read.
        device->SetTransferMode(true);
        const auto normalMode = qScopeGuard([device] { device->SetTransferMode(false); });
        try {
            bool failed = !transfer.Write.empty() && device->I2CWrite(transfer.Write, transfer.Address) != 0;
            TBuffer read(transfer.ReadCount);
            if (!read.empty())
                failed = device->I2CRead(read, transfer.Address) != 0 || failed;
            outcome.Failed = failed;
            if (!failed)
                outcome.Read = std::move(read);
        } catch (const std::exception& e) {
            qCWarning(lcUsb, "raw transfer with I2C address 0x%02X: %s", transfer.Address, e.what());
        }
    });
    return outcome;
}
