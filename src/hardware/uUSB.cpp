/*
 * Finds the vendor's HID devices, turns their input reports into element values and runs the I2C
 * bridge that shares those reports. Each TUSBDevice has a read thread that takes reports and polls
 * the temperature; both results are posted to the scheduler, where values change and handlers run.
 * Bridge operations take the read semaphore, send a request and wait for its reply, passing on the
 * other reports they meet. TUSB releases and reopens its devices at every scan under FScanLock, so
 * a device pointer is good only until the next scan unless it is used inside WithPanelDevice.
 */
#include "hardware/uUSB.h"

#include "hardware/uCypressController.h"

#include "common/uAssert.h"

#include "platform/Platform.h"

#include <QLoggingCategory>

#include <algorithm>
#include <chrono>

namespace {

Q_LOGGING_CATEGORY(lcUsb, "tavrin.usb")

constexpr int TransferTimeoutMs = 500;
constexpr std::int64_t TemperaturePollIntervalMs = 1000;
constexpr int RescanDelayMs = 3000;
constexpr std::uint8_t TemperatureSensorAddress = 0x48;
constexpr std::uint8_t TemperatureRegister = 0;
// Readings from this byte on are no temperature the sensor can have.
constexpr std::uint8_t ImplausibleTemperature = 200;
constexpr std::uint8_t HalfDegreeBit = 0x80;
// Bridge request: [command id] [address] [bytes to write] [bytes to read] [data...];
// reply: [reply id] [status, 0 = success] [data...].
constexpr std::size_t RequestHeaderSize = 4;
constexpr std::size_t ReplyHeaderSize = 2;
// The kernel keeps no more reports than this for a reader.
constexpr int MaxWaitingReports = 64;

// A capability that covers a range of usages has no single usage to compare and is passed over.
// The first match wins, which for a capability with several elements is the one with index 0.
template <typename Element>
TUSBControl* FindElement(const std::vector<std::unique_ptr<Element>>& elements, std::uint16_t usagePage, std::uint16_t usage)
{
    const auto found = std::find_if(elements.begin(), elements.end(), [&](const auto& element) {
        const platform::HidValueCaps& caps = element->Caps();
        return !caps.IsRange && caps.UsagePage == usagePage && caps.Usage == usage;
    });
    return found == elements.end() ? nullptr : found->get();
}

// The steady clock does not jump when the system time is set, so deadlines and poll intervals
// hold.
std::int64_t TickCount()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

const char* ReportTitle(platform::HidReportType type)
{
    return type == platform::HidReportType::Input ? "**************INPUTS****************" : "**************OUTPUTS****************";
}

} // namespace

// --- Elements ------------------------------------------------------------------------------

TUSBControl::TUSBControl(TUSBDevice* device, const platform::HidValueCaps& caps, int index, const std::string& name, const char* nameFormat)
    : FByteSize(caps.BitSize / 8), FIndexedName(Format(nameFormat, name.c_str(), index)), FName(name), FReportId(caps.ReportID),
      FIndex(index), FDevice(device), FCaps(caps)
{
    // Moves the offset from the capability's first element to this one, in bytes: with DataIndex 4
    // and 16-bit elements, index 2 lies at 4 + 2 * 2 = 8.
    FCaps.DataIndex = static_cast<std::uint16_t>(caps.DataIndex + FByteSize * index);
}

void TUSBControl::SetValue(int value)
{
    if (value == FValue)
        return;
    FValue = value;
    // Calls a copy, so the handler may replace or clear OnValueChange while it runs. An unchanged
    // value never gets this far.
    if (auto handler = OnValueChange)
        handler(this);
}

// Inputs have a space before the index and outputs have none: "Knob" becomes "Knob 0" here and
// "Knob0" as an output.
TUSBInput::TUSBInput(TUSBDevice* device, const platform::HidValueCaps& caps, int index, const std::string& name)
    : TUSBControl(device, caps, index, name, "%s %d")
{
}

TUSBOutput::TUSBOutput(TUSBDevice* device, const platform::HidValueCaps& caps, int index, const std::string& name)
    : TUSBControl(device, caps, index, name, "%s%d")
{
}

// --- Read thread ---------------------------------------------------------------------------

TUSBReadThread::TUSBReadThread(TUSBDevice* device) : FDevice(device) {}

// The flag must be set before the join, or the loop would never end. A thread that was never
// started is not joinable, and the wait is skipped.
TUSBReadThread::~TUSBReadThread()
{
    Terminate();
    WaitFor();
}

void TUSBReadThread::Start()
{
    FThread = std::thread([this] { Execute(); });
}

void TUSBReadThread::Terminate() { FTerminated = true; }

void TUSBReadThread::WaitFor()
{
    if (FThread.joinable())
        FThread.join();
}

void TUSBReadThread::Execute()
{
    platform::IHidDevice& hid = *FDevice->FHidDevice;
    while (!FTerminated) {
        // The semaphore is held only for the read itself: a bridge operation waiting for its
        // reply holds it meanwhile, and this read then finds its reply already taken. The report
        // is handed over under it too, so that none a bridge operation hands over overtakes it.
        if (hid.waitForInput(TransferTimeoutMs)) {
            std::lock_guard lock(FSemaphore);
            if (const std::size_t length = hid.readInputReport(FReport, 0))
                FDevice->DeliverReport(std::span(FReport.data(), length));
        }
        const std::int64_t now = TickCount();
        if (now - FLastPoll >= TemperaturePollIntervalMs) {
            // Noted even when transfer mode suppresses the poll, so a skipped poll is not made up
            // for; the next chance comes a full interval later.
            FLastPoll = now;
            // The semaphore is free again here, and PollTemperature takes it itself.
            if (!FTransferMode && !FTerminated)
                FDevice->PollTemperature();
        }
    }
}

// --- Device --------------------------------------------------------------------------------

TUSBDevice::TUSBDevice(std::unique_ptr<platform::IHidDevice> hidDevice, TUSB* owner, platform::IScheduler& scheduler)
    : FOwner(owner), FReadThread(std::make_unique<TUSBReadThread>(this)), FHidDevice(std::move(hidDevice)), FScheduler(scheduler)
{
    const platform::HidCapabilities& caps = FHidDevice->capabilities();
    FProductName = FHidDevice->info().Product;
    FVendorName = FHidDevice->info().Manufacturer;
    FUsagePage = caps.UsagePage;
    BuildElements(platform::HidReportType::Input, FInputs);
    BuildElements(platform::HidReportType::Output, FOutputs);
    const TUSBControl* reply = FindElement(FInputs, BridgeUsagePage, BridgeReplyUsage);
    const TUSBControl* command = FindElement(FOutputs, BridgeUsagePage, BridgeCommandUsage);
    // The bridge needs both directions. Its report numbers are taken from the descriptor by usage,
    // not assumed.
    FHasI2CBridge = reply && command;
    if (FHasI2CBridge) {
        FI2CCommandId = command->ReportId();
        FI2CReplyId = reply->ReportId();
    }
    FInputReportLength = caps.ReportLength(platform::HidReportType::Input);
    FOutputReportLength = caps.ReportLength(platform::HidReportType::Output);
    // Stable, so that the elements of a report keep their capability order.
    std::stable_sort(FInputs.begin(), FInputs.end(), [](const auto& a, const auto& b) { return a->ReportId() < b->ReportId(); });
}

TUSBDevice::~TUSBDevice()
{
    // Order matters: the flag is set before the pending read is aborted, so that the thread, once
    // awake, leaves its loop. Resetting FReadThread then joins it while FHidDevice and the
    // elements it uses still exist.
    OnTemperature = nullptr;
    FReadThread->Terminate();
    FHidDevice->abortReads();
    FReadThread.reset();
}

// Kept out of the constructor because the thread uses FHidDevice, the report lengths and
// FReadThread itself from its first turn. CheckOutDevice calls this once the device is complete.
void TUSBDevice::StartReading() { FReadThread->Start(); }

template <typename Element>
void TUSBDevice::BuildElements(platform::HidReportType type, std::vector<std::unique_ptr<Element>>& elements)
{
    FCapabilityText.emplace_back(ReportTitle(type));
    const auto& capabilities = FHidDevice->capabilities().Values(type);
    for (std::size_t i = 0; i < capabilities.size(); ++i) {
        const platform::HidValueCaps& caps = capabilities[i];
        const std::string name = FHidDevice->deviceString(caps.StringIndex);
        DescribeCapability(i, caps, name);
        // A capability with ReportCount 8 stands for eight elements that share its description and
        // differ in index and offset.
        for (int k = 0; k < caps.ReportCount; ++k) {
            auto element = std::make_unique<Element>(this, caps, k, name);
            // Only inputs report their changes to the owner. Capturing this is sound because the
            // device owns the elements.
            if constexpr (std::is_same_v<Element, TUSBInput>) {
                element->OnValueChange = [this](TUSBControl* sender) {
                    if (FOwner)
                        FOwner->NotifyInputChange(static_cast<TUSBInput*>(sender));
                };
            }
            elements.push_back(std::move(element));
        }
    }
}

void TUSBDevice::DescribeCapability(std::size_t i, const platform::HidValueCaps& caps, const std::string& name)
{
    const int n = static_cast<int>(i);
    FCapabilityText.push_back(Format("ReportID (%d) : %d", n, caps.ReportID));
    FCapabilityText.push_back(Format("BitField (%d) : %d", n, caps.BitField));
    FCapabilityText.push_back(Format("BitSize  (%d) : %d", n, caps.BitSize));
    FCapabilityText.push_back(Format("ReportCount (%d) : %d", n, caps.ReportCount));
    FCapabilityText.push_back(Format("LogicalMin (%d) : %d", n, caps.LogicalMin));
    FCapabilityText.push_back(Format("LogicalMax (%d) : %d", n, caps.LogicalMax));
    FCapabilityText.push_back(Format("DataIndex (%d) : %d", n, caps.DataIndex));
    FCapabilityText.push_back(Format("Name (%d) : %s", n, name.c_str()));
    FCapabilityText.emplace_back();
}

// Inputs are searched first, so an output with the same usage is found only when no input has it.
TUSBControl* TUSBDevice::FindControl(std::uint16_t usagePage, std::uint16_t usage) const
{
    if (TUSBControl* input = FindElement(FInputs, usagePage, usage))
        return input;
    return FindElement(FOutputs, usagePage, usage);
}

bool TUSBDevice::IsBridgeReport(std::uint8_t reportId) const
{
    return FHasI2CBridge && (reportId == FI2CCommandId || reportId == FI2CReplyId);
}

void TUSBDevice::ParseReport(std::span<const std::uint8_t> report)
{
    // Bridge replies carry I2C data, not control values, and would otherwise be taken for
    // movements of the controls.
    if (report.empty() || IsBridgeReport(report[0]))
        return;
    const std::uint8_t reportId = report[0];
    for (const auto& input : FInputs) {
        // The constructor sorted the inputs by report number, so none further on can match.
        if (input->ReportId() > reportId)
            break;
        // Byte 0 of a report is its number, so an element with DataIndex 4 is read from byte 5.
        const std::size_t at = 1 + input->Caps().DataIndex;
        // A report shorter than described leaves the elements it does not reach alone.
        if (input->ReportId() == reportId && at < report.size())
            input->SetValue(report[at]);
    }
}

void TUSBDevice::DeliverReport(std::span<const std::uint8_t> report)
{
    // The bytes are copied because the caller reuses its buffer. The weak pointer makes the
    // delivery do nothing when the device has been released before the scheduler gets to it.
    FScheduler.post([self = std::weak_ptr<TUSBDevice*>(FSelf), copy = std::vector<std::uint8_t>(report.begin(), report.end())] {
        if (const auto device = self.lock())
            (*device)->ParseDelivered(copy);
    });
}

// A handler's error ends the device's input until the next scan.
void TUSBDevice::ParseDelivered(const std::vector<std::uint8_t>& report)
{
    if (FParseFailed)
        return;
    try {
        ParseReport(report);
    } catch (const std::exception& e) {
        FParseFailed = true;
        // Only sets the flag and does not wait; the join is left to the destructor. Reports
        // already posted are stopped by FParseFailed.
        FReadThread->Terminate();
        LogCaughtException(e, Format("USB input of %s", FHidDevice->info().Path.c_str()));
    }
}

bool TUSBDevice::WriteOutputReport(const TUSBReport& report)
{
    // A length of 0 means the device has no output report. Otherwise the whole report is sent,
    // with the bytes a request does not use left at zero.
    if (FOutputReportLength == 0)
        return false;
    return FHidDevice->writeOutputReport(std::span(report.data(), static_cast<std::size_t>(FOutputReportLength)), TransferTimeoutMs);
}

void TUSBDevice::SetTransferMode(bool on) { FReadThread->SetTransferMode(on); }

// --- I2C bridge ----------------------------------------------------------------------------

int TUSBDevice::I2CWrite(std::span<const std::uint8_t> data, std::uint8_t address)
{
    // Held from request to reply, so the read thread cannot take the reply. The Locked variants
    // expect the caller to hold it, which lets a pointer write and the read after it form one
    // unbroken operation.
    std::lock_guard lock(FReadThread->Semaphore());
    return I2CWriteLocked(data, address);
}

int TUSBDevice::I2CRead(std::span<std::uint8_t> buffer, std::uint8_t address)
{
    std::lock_guard lock(FReadThread->Semaphore());
    return I2CReadLocked(buffer, address);
}

int TUSBDevice::ReadMemory(std::span<std::uint8_t> buffer, std::uint8_t address, int offset)
{
    SetTransferMode(true);
    // Stays 1 when the read throws. The exception ends here, so transfer mode is switched off on
    // that path too.
    int result = 1;
    try {
        std::lock_guard lock(FReadThread->Semaphore());
        result = ReadMemoryLocked(buffer, address, offset);
    } catch (const std::exception& e) {
        LogCaughtException(e, Format("ReadMemory I2C:%d", address));
    }
    SetTransferMode(false);
    return result;
}

int TUSBDevice::I2CWriteLocked(std::span<const std::uint8_t> data, std::uint8_t address)
{
    // Header and data must fit one output report, as a write is not split: a report of 64 bytes
    // leaves room for 60.
    if (!FHasI2CBridge || data.size() + RequestHeaderSize > static_cast<std::size_t>(FOutputReportLength))
        return 1;
    TUSBReport request{static_cast<std::uint8_t>(FI2CCommandId), address, static_cast<std::uint8_t>(data.size()), 0};
    std::copy(data.begin(), data.end(), request.begin() + RequestHeaderSize);
    TUSBReport reply{};
    // Success needs a reply that arrived and a status byte of 0; everything else becomes 1.
    return Transact(request, reply) && reply[1] == 0 ? 0 : 1;
}

int TUSBDevice::I2CReadLocked(std::span<std::uint8_t> buffer, std::uint8_t address)
{
    const int chunk = FInputReportLength - static_cast<int>(ReplyHeaderSize);
    if (!FHasI2CBridge || buffer.empty() || chunk <= 0)
        return 1;
    const int count = static_cast<int>(buffer.size());
    // Rounded up: 100 bytes with reports of 64 give chunks of 62, so (100 + 61) / 62 = 2 attempts,
    // for 62 and 38 bytes.
    const int attempts = (count + chunk - 1) / chunk;
    int done = 0;
    int status = 1;
    // A failed attempt is no progress: the next one asks for the same bytes.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const int n = std::min(chunk, count - done);
        const TUSBReport request{static_cast<std::uint8_t>(FI2CCommandId), address, 0, static_cast<std::uint8_t>(n)};
        TUSBReport reply{};
        if (!Transact(request, reply)) {
            status = 1;
            continue;
        }
        status = reply[1];
        // The data counts only with status 0, so the buffer and the progress stay as they were.
        if (status != 0)
            continue;
        std::copy_n(reply.begin() + ReplyHeaderSize, n, buffer.begin() + done);
        done += n;
    }
    if (done == count)
        return 0;
    // The status is that of the last attempt. When an earlier one failed and the last succeeded it
    // is 0 although bytes are missing, so 1 is returned.
    return status != 0 ? status : 1;
}

int TUSBDevice::ReadMemoryLocked(std::span<std::uint8_t> buffer, std::uint8_t address, int offset)
{
    const int chunk = FInputReportLength - static_cast<int>(ReplyHeaderSize);
    if (chunk <= 0)
        return 1;
    // An empty buffer needs no attempt and gives 0, whereas I2CReadLocked refuses one.
    const int count = static_cast<int>(buffer.size());
    const int attempts = (count + chunk - 1) / chunk;
    int done = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const int n = std::min(chunk, count - done);
        // The memory is addressed by one byte, so the pointer wraps: offset 250 with 62 bytes done
        // gives 312 % 256 = 56. It is written anew for each chunk.
        const std::uint8_t pointer = static_cast<std::uint8_t>((offset + done) % 256);
        if (I2CWriteLocked(std::span(&pointer, 1), address) != 0)
            continue;
        // At most one chunk is asked for, so this is a single bridge transaction. A failure here
        // ends the whole read, while a failed pointer write above only uses up an attempt.
        if (I2CReadLocked(buffer.subspan(static_cast<std::size_t>(done), static_cast<std::size_t>(n)), address) != 0)
            break;
        done += n;
    }
    return done == count ? 0 : 1;
}

bool TUSBDevice::Transact(const TUSBReport& request, TUSBReport& reply)
{
    // Must come before the request, or an old reply still waiting could be taken for the answer.
    // The caller holds the semaphore.
    DrainInput();
    return WriteOutputReport(request) && ReadReply(reply);
}

// Reports that arrived before the request are no reply to it: knob reports go on to the main
// thread, a late reply to an earlier request is dropped.
void TUSBDevice::DrainInput()
{
    TUSBReport report{};
    // Bounded, so that a device which keeps sending cannot hold the caller here.
    for (int i = 0; i < MaxWaitingReports; ++i) {
        const std::size_t length = FHidDevice->readInputReport(report, 0);
        if (length == 0)
            return;
        // Late replies take this way as well; ParseReport drops them by their report number.
        DeliverReport(std::span(report.data(), length));
    }
}

// Input reports that come before the reply are handed on to the main thread, so no knob
// movement is lost to a bridge operation.
bool TUSBDevice::ReadReply(TUSBReport& reply)
{
    // One deadline covers the whole wait, so other reports do not prolong it: after one that
    // arrives at 200 ms, 300 ms are left.
    const std::int64_t deadline = TickCount() + TransferTimeoutMs;
    for (std::int64_t left = TransferTimeoutMs; left > 0; left = deadline - TickCount()) {
        // Cleared each time, so a short report is followed by zeros and not by bytes of the one
        // before.
        reply.fill(0);
        const std::size_t length = FHidDevice->readInputReport(reply, static_cast<int>(left));
        if (length == 0)
            return false;
        // A reply must hold at least its status byte; with the report number alone it counts as
        // failed.
        if (reply[0] == FI2CReplyId)
            return length > 1;
        DeliverReport(std::span(reply.data(), length));
    }
    return false;
}

void TUSBDevice::PollTemperature()
{
    if (!FHasI2CBridge)
        return;
    std::array<std::uint8_t, 2> value{};
    {
        // Held over both steps, because another transfer in between could move the sensor's
        // register pointer before the read.
        std::lock_guard lock(FReadThread->Semaphore());
        const std::uint8_t pointer = TemperatureRegister;
        if (I2CWriteLocked(std::span(&pointer, 1), TemperatureSensorAddress) != 0 || I2CReadLocked(value, TemperatureSensorAddress) != 0)
            return;
    }
    if (value[0] >= ImplausibleTemperature)
        return;
    // The first byte holds whole degrees and the top bit of the second adds a half: 23 and 0x80
    // give 23.5.
    const double temperature = value[0] + ((value[1] & HalfDegreeBit) ? 0.5 : 0.0);
    FScheduler.post([self = std::weak_ptr<TUSBDevice*>(FSelf), temperature] {
        if (const auto device = self.lock())
            (*device)->SetTemperature(temperature);
    });
}

void TUSBDevice::SetTemperature(double temperature)
{
    // Readings are multiples of 0.5, which a double holds exactly, so the plain comparison is
    // reliable.
    if (temperature == FTemperature)
        return;
    FTemperature = temperature;
    if (auto handler = OnTemperature)
        handler(this);
}

// --- Component -----------------------------------------------------------------------------

TUSB::TUSB()
    : FScheduler(platform::Scheduler()), FController(platform::Hid()), FWatcher(platform::DeviceWatcher()),
      FRescanTimer(FScheduler.createTimer(RescanDelayMs))
{
    // Switched off first, which makes the timer fire once for each time it is enabled.
    FRescanTimer->OnTimer = [this] {
        FRescanTimer->setEnabled(false);
        Refresh();
    };
    // Subscribed before the first scan, so a device that arrives meanwhile is not missed.
    FWatcher.Subscribe(this, [this] { Refresh(); });
    Refresh();
    // A controller without firmware is no HID device yet; loaded, it comes back as one.
    if (FDevices.empty() && BootstrapFirmware())
        FRescanTimer->setEnabled(true);
}

TUSB::~TUSB()
{
    // The watcher and the timer go first, since both can start a scan. The lock then waits for a
    // WithPanelDevice call still running in another thread before the devices are released.
    FWatcher.Unsubscribe(this);
    FRescanTimer.reset();
    OnEnumerating = nullptr;
    OnInputChange = nullptr;
    std::lock_guard lock(FScanLock);
    ReleaseAll();
}

TUSBDevice* TUSB::PanelDevice() const
{
    // Searched from the back, so of several panels the one opened last is used. No lock is taken
    // here.
    const auto panel =
        std::find_if(FDevices.rbegin(), FDevices.rend(), [](const auto& d) { return d->ProductName() == USBPanelProductName; });
    return panel == FDevices.rend() ? nullptr : panel->get();
}

void TUSB::WithPanelDevice(const std::function<void(TUSBDevice* device)>& call)
{
    // Held during the whole call, so a scan in another thread cannot release the device while it
    // is used. The callback gets null when there is no panel.
    std::lock_guard lock(FScanLock);
    call(PanelDevice());
}

void TUSB::Refresh()
{
    {
        std::lock_guard lock(FScanLock);
        // Everything is closed before the search, so devices that are still plugged in are
        // reopened as new objects and the old pointers end here.
        ReleaseAll();
        for (const platform::HidDeviceInfo& info : FController.enumerate())
            CheckOutDevice(info);
    }
    // Called after the lock is released, so a handler can use WithPanelDevice.
    if (auto handler = OnEnumerating)
        handler(this);
}

void TUSB::NotifyInputChange(TUSBInput* element)
{
    if (auto handler = OnInputChange)
        handler(element);
}

void TUSB::CheckOutDevice(const platform::HidDeviceInfo& info)
{
    // The list is emptied before a scan, so the path check only catches a path that is enumerated
    // twice.
    if (info.Manufacturer != USBVendorName || IsHeld(info.Path))
        return;
    std::unique_ptr<platform::IHidDevice> hid = FController.open(info.Path);
    if (!hid)
        return;
    const platform::HidCapabilities& caps = hid->capabilities();
    // Reports are exchanged through buffers of USBReportSize bytes, and WriteOutputReport relies
    // on this check when it sends the full output length.
    const int inputLength = caps.ReportLength(platform::HidReportType::Input);
    const int outputLength = caps.ReportLength(platform::HidReportType::Output);
    if (inputLength > static_cast<int>(USBReportSize) || outputLength > static_cast<int>(USBReportSize)) {
        qCWarning(lcUsb, "%s (%s) is not used: its reports (input %d, output %d bytes) are longer than %zu bytes", info.Path.c_str(),
                  info.Product.c_str(), inputLength, outputLength, USBReportSize);
        return;
    }
    FDevices.push_back(std::make_unique<TUSBDevice>(std::move(hid), this, FScheduler));
    FDevices.back()->StartReading();
}

bool TUSB::IsHeld(const std::string& path) const
{
    return std::any_of(FDevices.begin(), FDevices.end(), [&](const auto& d) { return d->HidDevice().info().Path == path; });
}

void TUSB::ReleaseAll()
{
    // Each erase runs a destructor that joins a read thread. That thread posts its results and
    // does not take FScanLock, so joining it under the lock does not block both.
    while (!FDevices.empty())
        FDevices.erase(FDevices.begin());
}
