#pragma once
// The USB control surface: the panel's HID devices ("Velmora"), their input elements (knobs,
// iris and master black controls) and output reports (displays, lamp), and the I2C bridge to the
// chips on the panel's boards (temperature sensor, identity memories).
//
// Threads: every device has a read thread that reads its input reports and polls the
// temperature; each report and each new temperature is handed to the main thread, where all
// events are raised, one report at a time. A bridge operation holds the device's semaphore from
// its request to its reply, so no other reader takes its reply away.

#include "platform/DeviceWatcher.h"
#include "platform/Hid.h"
#include "platform/Scheduler.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

class TUSB;
class TUSBDevice;

// Every report buffer: the report id, then 64 bytes. Devices with longer reports are not taken over.
constexpr std::size_t USBReportSize = 65;
using TUSBReport = std::array<std::uint8_t, USBReportSize>;

inline const std::string USBVendorName = "Velmora";
inline const std::string USBPanelProductName = "Vek3 i/o";

// The bridge's two reports: the request goes out as the output element of usage 2, the reply
// comes in as the input element of usage 1, both on this vendor page.
constexpr std::uint16_t BridgeUsagePage = 0xFFC0;
constexpr std::uint16_t BridgeReplyUsage = 1;
constexpr std::uint16_t BridgeCommandUsage = 2;

// One byte-wide element of a report: one entry of a value capability's report count.
class TUSBControl {
public:
    TUSBControl(TUSBDevice* device, const platform::HidValueCaps& caps, int index, const std::string& name, const char* nameFormat);
    virtual ~TUSBControl() = default;
    TUSBControl(const TUSBControl&) = delete;
    TUSBControl& operator=(const TUSBControl&) = delete;

    int ByteSize() const { return FByteSize; }
    const std::string& IndexedName() const { return FIndexedName; }
    const std::string& Name() const { return FName; }
    int Value() const { return FValue; }
    std::uint8_t ReportId() const { return FReportId; }
    // Position within its capability, from 0.
    int Index() const { return FIndex; }
    TUSBDevice* Device() const { return FDevice; }
    // The capability, its data index made the element's own byte position in the report (counted
    // after the report id byte).
    const platform::HidValueCaps& Caps() const { return FCaps; }

    // Stores the value; raises OnValueChange when it differs from the last one.
    void SetValue(int value);

    std::function<void(TUSBControl* sender)> OnValueChange;

private:
    int FByteSize;
    std::string FIndexedName;
    std::string FName;
    int FValue = 0;
    std::uint8_t FReportId;
    int FIndex;
    TUSBDevice* FDevice;
    platform::HidValueCaps FCaps;
};

class TUSBInput : public TUSBControl {
public:
    TUSBInput(TUSBDevice* device, const platform::HidValueCaps& caps, int index, const std::string& name);
};

class TUSBOutput : public TUSBControl {
public:
    TUSBOutput(TUSBDevice* device, const platform::HidValueCaps& caps, int index, const std::string& name);
};

// Reads a device's input reports and polls its temperature once a second (unless in transfer mode).
class TUSBReadThread {
public:
    explicit TUSBReadThread(TUSBDevice* device);
    ~TUSBReadThread();
    TUSBReadThread(const TUSBReadThread&) = delete;
    TUSBReadThread& operator=(const TUSBReadThread&) = delete;

    void Start();
    // Asks the thread to end after its current read cycle.
    void Terminate();
    void WaitFor();
    bool Terminated() const { return FTerminated; }

    bool TransferMode() const { return FTransferMode; }
    void SetTransferMode(bool on) { FTransferMode = on; }
    // Held around every read of the device's input: a report read and a whole bridge operation.
    std::mutex& Semaphore() { return FSemaphore; }

private:
    TUSBDevice* FDevice;
    TUSBReport FReport{};
    std::mutex FSemaphore;
    std::atomic<bool> FTransferMode{false};
    std::int64_t FLastPoll = 0;
    std::atomic<bool> FTerminated{false};
    std::thread FThread;

    void Execute();
};

class TUSBDevice {
public:
    // Takes the opened HID device over; the read thread starts with StartReading.
    TUSBDevice(std::unique_ptr<platform::IHidDevice> hidDevice, TUSB* owner, platform::IScheduler& scheduler);
    // Ends the read thread, then hands the HID device back (closes it).
    ~TUSBDevice();
    TUSBDevice(const TUSBDevice&) = delete;
    TUSBDevice& operator=(const TUSBDevice&) = delete;

    void StartReading();

    const std::string& ProductName() const { return FProductName; }
    const std::string& VendorName() const { return FVendorName; }
    std::uint16_t UsagePage() const { return FUsagePage; }
    TUSB* Owner() const { return FOwner; }
    // Sorted by report id; within a report in capability order.
    const std::vector<std::unique_ptr<TUSBInput>>& Inputs() const { return FInputs; }
    const std::vector<std::unique_ptr<TUSBOutput>>& Outputs() const { return FOutputs; }
    // The value capabilities described line by line, for diagnosis.
    const std::vector<std::string>& CapabilityText() const { return FCapabilityText; }
    int I2CCommandId() const { return FI2CCommandId; }
    int I2CReplyId() const { return FI2CReplyId; }
    int InputReportLength() const { return FInputReportLength; }
    int OutputReportLength() const { return FOutputReportLength; }
    // °C; 0 until the first reading.
    double Temperature() const { return FTemperature; }
    const platform::IHidDevice& HidDevice() const { return *FHidDevice; }

    // The first input element, else the first output element, with this usage page and
    // (non-range) usage; null when none.
    TUSBControl* FindControl(std::uint16_t usagePage, std::uint16_t usage) const;
    bool HasI2CBridge() const { return FHasI2CBridge; }

    // Writes the first OutputReportLength bytes as one output report; blocks up to 500 ms.
    bool WriteOutputReport(const TUSBReport& report);
    // Bridge operations; 0 on success. They may run in any thread and wait up to 500 ms for
    // every request and every reply.
    int I2CWrite(std::span<const std::uint8_t> data, std::uint8_t address);
    // Reads in chunks of InputReportLength − 2 bytes; on failure the last nonzero reply status, or 1.
    int I2CRead(std::span<std::uint8_t> buffer, std::uint8_t address);
    // Reads an I2C memory from the offset on (the offset wraps at 256), setting the memory's
    // address pointer before every chunk; in transfer mode for its duration. 0 on success, else 1.
    int ReadMemory(std::span<std::uint8_t> buffer, std::uint8_t address, int offset);
    // While on, the temperature is not polled (bridge transfers of others are running).
    void SetTransferMode(bool on);

    // Distributes one input report (report id first) to the input elements; main thread only.
    void ParseReport(std::span<const std::uint8_t> report);

    // Raised in the main thread when a new temperature differs from the last one.
    std::function<void(TUSBDevice* device)> OnTemperature;

private:
    friend class TUSBReadThread;

    std::string FProductName;
    std::string FVendorName;
    std::uint16_t FUsagePage = 0;
    TUSB* FOwner;
    std::vector<std::unique_ptr<TUSBInput>> FInputs;
    std::vector<std::unique_ptr<TUSBOutput>> FOutputs;
    std::vector<std::string> FCapabilityText;
    std::unique_ptr<TUSBReadThread> FReadThread;
    int FI2CCommandId = 0;
    int FI2CReplyId = 0;
    bool FHasI2CBridge = false;
    int FInputReportLength = 0;
    int FOutputReportLength = 0;
    double FTemperature = 0;
    std::unique_ptr<platform::IHidDevice> FHidDevice;
    platform::IScheduler& FScheduler;
    // Lets the calls the read thread hands to the main thread find out whether the device still exists.
    std::shared_ptr<TUSBDevice*> FSelf = std::make_shared<TUSBDevice*>(this);
    bool FParseFailed = false;

    template <typename Element>
    void BuildElements(platform::HidReportType type, std::vector<std::unique_ptr<Element>>& elements);
    void DescribeCapability(std::size_t i, const platform::HidValueCaps& caps, const std::string& name);
    bool IsBridgeReport(std::uint8_t reportId) const;

    // Called in the read thread (and by bridge operations in any thread): hands the report to
    // the main thread, where it is parsed after the reports handed over before it.
    void DeliverReport(std::span<const std::uint8_t> report);
    void ParseDelivered(const std::vector<std::uint8_t>& report);
    void PollTemperature();
    void SetTemperature(double temperature);

    // With the semaphore held: one request and its reply.
    bool Transact(const TUSBReport& request, TUSBReport& reply);
    void DrainInput();
    bool ReadReply(TUSBReport& reply);
    int I2CWriteLocked(std::span<const std::uint8_t> data, std::uint8_t address);
    int I2CReadLocked(std::span<std::uint8_t> buffer, std::uint8_t address);
    int ReadMemoryLocked(std::span<std::uint8_t> buffer, std::uint8_t address, int offset);
};

class TUSB {
public:
    // Takes over the devices plugged in now and follows arrivals and removals. Without any, loads
    // the controller's firmware into a bare controller and looks again 3 s later.
    TUSB();
    ~TUSB();
    TUSB(const TUSB&) = delete;
    TUSB& operator=(const TUSB&) = delete;

    int DeviceCount() const { return static_cast<int>(FDevices.size()); }
    // Devices in the order they were taken over.
    TUSBDevice* Device(int index) const { return FDevices.at(static_cast<std::size_t>(index)).get(); }
    // The last device taken over whose product is "Vek3 i/o"; null when none.
    TUSBDevice* PanelDevice() const;
    // Runs the call with PanelDevice (null when none) in the calling thread, whatever thread that
    // is; a scan waits until the call has returned, so the device lives while the call uses it.
    void WithPanelDevice(const std::function<void(TUSBDevice* device)>& call);
    // Releases every device and takes over those present. Elements and devices of before are gone.
    void Refresh();
    void NotifyInputChange(TUSBInput* element);

    // Raised after every scan.
    std::function<void(TUSB* sender)> OnEnumerating;
    // Raised in the main thread for every change of an input element's value. The handler must
    // not rescan (Refresh): the element's device is still distributing its report.
    std::function<void(TUSBInput* sender)> OnInputChange;

private:
    platform::IScheduler& FScheduler;
    platform::IHidController& FController;
    platform::IDeviceWatcher& FWatcher;
    std::vector<std::unique_ptr<TUSBDevice>> FDevices;
    std::unique_ptr<platform::ITimer> FRescanTimer;
    // Held while the devices change and while WithPanelDevice runs.
    std::mutex FScanLock;

    void CheckOutDevice(const platform::HidDeviceInfo& info);
    bool IsHeld(const std::string& path) const;
    void ReleaseAll();
};
