#pragma once
// HID devices for tests: each board answers with scripted input reports, records the output
// reports written to it and, behind the panel's bridge reports, plays the I2C bus of the virtual
// surface (tools/surface) with a temperature sensor and memories. Boards are thread-safe: a read
// thread and the test may use one at the same time.

#include "platform/Hid.h"

#include "SurfaceBoard.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using TReportBytes = std::vector<std::uint8_t>;

// The control surface's reports: knobs 1, display 0 2, display 1 3, lamp 4, bridge request 5,
// bridge reply 6.
namespace panel {
constexpr std::uint8_t KnobReport = surface::KnobReport;
constexpr std::uint8_t Display0Report = surface::Display0Report;
constexpr std::uint8_t Display1Report = surface::Display1Report;
constexpr std::uint8_t LampReport = surface::LampReport;
constexpr std::uint8_t BridgeRequestReport = surface::BridgeRequestReport;
constexpr std::uint8_t BridgeReplyReport = surface::BridgeReplyReport;
constexpr std::uint8_t TemperatureSensor = surface::TemperatureSensor;

// The board's report descriptor, as the virtual surface presents it.
inline const TReportBytes Descriptor = surface::ReportDescriptor();

inline TReportBytes KnobReportOf(std::array<std::uint8_t, 6> knobs)
{
    TReportBytes report{KnobReport};
    report.insert(report.end(), knobs.begin(), knobs.end());
    return report;
}
} // namespace panel

inline platform::HidCapabilities ParsedOrThrow(const TReportBytes& descriptor)
{
    std::string error;
    auto caps = platform::ParseHidReportDescriptor(descriptor, &error);
    if (!caps)
        throw std::invalid_argument("fake HID descriptor: " + error);
    return *caps;
}

class FakeHidBoard {
public:
    FakeHidBoard(platform::HidDeviceInfo info, const TReportBytes& descriptor) : Info(std::move(info)), Caps(ParsedOrThrow(descriptor)) {}

    // A control surface at the node.
    static std::shared_ptr<FakeHidBoard> Panel(const std::string& path = "/dev/hidraw0", const std::string& product = "Vek3 i/o")
    {
        auto board = std::make_shared<FakeHidBoard>(platform::HidDeviceInfo{path, "Velmora", product, 0x0547, 0x1002}, panel::Descriptor);
        board->Strings = surface::DeviceStrings();
        return board;
    }

    const platform::HidDeviceInfo Info;
    const platform::HidCapabilities Caps;
    // The device's strings by index; set before the board is opened.
    std::map<int, std::string> Strings;

    void QueueInput(TReportBytes report)
    {
        {
            std::lock_guard lock(FLock);
            FInput.push_back(std::move(report));
        }
        FChanged.notify_all();
    }

    // The output reports written so far with this report id, in order.
    std::vector<TReportBytes> Outputs(std::uint8_t reportId) const
    {
        std::lock_guard lock(FLock);
        std::vector<TReportBytes> found;
        std::copy_if(FOutputs.begin(), FOutputs.end(), std::back_inserter(found), [&](const auto& r) { return r[0] == reportId; });
        return found;
    }
    std::size_t OutputCount() const
    {
        std::lock_guard lock(FLock);
        return FOutputs.size();
    }

    // The sensor's readings (first byte: whole degrees, bit 7 of the second: half a degree), in
    // turn; the last one stays.
    void SetTemperatures(std::vector<std::array<std::uint8_t, 2>> readings)
    {
        std::lock_guard lock(FLock);
        FBus.SetTemperatures(std::move(readings));
    }
    int TemperatureReads() const
    {
        std::lock_guard lock(FLock);
        return FBus.TemperatureReads();
    }
    // A memory at the address (up to 256 bytes, its pointer wraps there), whose pointer a write
    // of one byte sets; a read past its end is not acknowledged.
    void SetMemory(std::uint8_t address, std::vector<std::uint8_t> bytes)
    {
        std::lock_guard lock(FLock);
        FBus.SetMemory(address, std::move(bytes));
    }
    // Sent ahead of the next bridge reply, as a knob turned during a transfer.
    void QueueBeforeNextReply(TReportBytes report)
    {
        std::lock_guard lock(FLock);
        FBeforeReply = std::move(report);
    }
    // Whether the bridge answers requests at all.
    std::atomic<bool> AnswerBridge{true};
    std::atomic<int> Opened{0};

    // The device side of an open handle.
    std::size_t Read(std::span<std::uint8_t> buffer, int timeoutMs, const std::atomic<bool>& aborted)
    {
        std::unique_lock lock(FLock);
        if (!WaitLocked(lock, timeoutMs, aborted) || buffer.empty())
            return 0;
        const TReportBytes report = std::move(FInput.front());
        FInput.pop_front();
        const std::size_t length = std::min(report.size(), buffer.size());
        std::copy_n(report.begin(), length, buffer.begin());
        return length;
    }
    bool Wait(int timeoutMs, const std::atomic<bool>& aborted)
    {
        std::unique_lock lock(FLock);
        return WaitLocked(lock, timeoutMs, aborted);
    }
    bool Write(std::span<const std::uint8_t> report)
    {
        {
            std::lock_guard lock(FLock);
            FOutputs.emplace_back(report.begin(), report.end());
            if (report[0] == panel::BridgeRequestReport && AnswerBridge)
                AnswerLocked(report);
        }
        FChanged.notify_all();
        return true;
    }
    void Wake() { FChanged.notify_all(); }

private:
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TReportBytes> FInput;
    std::vector<TReportBytes> FOutputs;
    surface::I2CBus FBus;
    std::optional<TReportBytes> FBeforeReply;

    bool WaitLocked(std::unique_lock<std::mutex>& lock, int timeoutMs, const std::atomic<bool>& aborted)
    {
        FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return aborted || !FInput.empty(); });
        return !aborted && !FInput.empty();
    }

    void AnswerLocked(std::span<const std::uint8_t> request)
    {
        TReportBytes reply = FBus.Answer(request, Caps.ReportLength(platform::HidReportType::Input));
        if (FBeforeReply)
            FInput.push_back(*std::exchange(FBeforeReply, std::nullopt));
        FInput.push_back(std::move(reply));
    }
};

class FakeHidHandle : public platform::IHidDevice {
public:
    explicit FakeHidHandle(std::shared_ptr<FakeHidBoard> board) : FBoard(std::move(board)) { ++FBoard->Opened; }
    ~FakeHidHandle() override { --FBoard->Opened; }

    const platform::HidDeviceInfo& info() const override { return FBoard->Info; }
    const platform::HidCapabilities& capabilities() const override { return FBoard->Caps; }
    std::string deviceString(int index) const override
    {
        const auto text = FBoard->Strings.find(index);
        return text == FBoard->Strings.end() ? std::string() : text->second;
    }
    bool waitForInput(int timeoutMs) override { return FBoard->Wait(timeoutMs, FAborted); }
    std::size_t readInputReport(std::span<std::uint8_t> report, int timeoutMs) override
    {
        return FBoard->Read(report, timeoutMs, FAborted);
    }
    bool writeOutputReport(std::span<const std::uint8_t> report, int) override { return !report.empty() && FBoard->Write(report); }
    void abortReads() override
    {
        FAborted = true;
        FBoard->Wake();
    }

private:
    std::shared_ptr<FakeHidBoard> FBoard;
    std::atomic<bool> FAborted{false};
};

class FakeHidController : public platform::IHidController {
public:
    void Plug(std::shared_ptr<FakeHidBoard> board) { FBoards.push_back(std::move(board)); }
    void Unplug(const std::string& path)
    {
        std::erase_if(FBoards, [&](const auto& board) { return board->Info.Path == path; });
    }

    std::vector<platform::HidDeviceInfo> enumerate() override
    {
        std::vector<platform::HidDeviceInfo> infos;
        for (const auto& board : FBoards)
            infos.push_back(board->Info);
        return infos;
    }
    std::unique_ptr<platform::IHidDevice> open(const std::string& path) override
    {
        const auto board = std::find_if(FBoards.begin(), FBoards.end(), [&](const auto& b) { return b->Info.Path == path; });
        if (board == FBoards.end())
            return nullptr;
        return std::make_unique<FakeHidHandle>(*board);
    }

private:
    std::vector<std::shared_ptr<FakeHidBoard>> FBoards;
};
