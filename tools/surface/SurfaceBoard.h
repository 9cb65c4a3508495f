#pragma once
// The control surface board as the panel sees it through its reports: its report descriptor and
// strings, the knob reports, the displays and the lamp it is told to show, and the I2C bus behind
// the bridge reports (a temperature sensor and the identity memories of two boards). No Qt here:
// the window, the transports and the tests all use it.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace surface {

using Report = std::vector<std::uint8_t>;

// Reports: knobs in 1, display 0 out 2, display 1 out 3, lamp out 4, bridge request out 5,
// bridge reply in 6.
constexpr std::uint8_t KnobReport = 1;
constexpr std::uint8_t Display0Report = 2;
constexpr std::uint8_t Display1Report = 3;
constexpr std::uint8_t LampReport = 4;
constexpr std::uint8_t BridgeRequestReport = 5;
constexpr std::uint8_t BridgeReplyReport = 6;

// The six controls of the knob report: four knobs (the last the master knob), iris, master black.
constexpr std::size_t ControlCount = 6;
constexpr int IrisControl = 4;
constexpr int MasterBlackControl = 5;
constexpr int MaxStepsPerReport = 127;

constexpr std::uint8_t TemperatureSensor = 0x48;
constexpr std::uint8_t FirstIdentityMemory = 0x50;
constexpr std::uint8_t SecondIdentityMemory = 0x52;
constexpr std::size_t IdentityOffset = 26;
constexpr std::size_t IdentityLength = 6;
constexpr std::size_t DisplayWidth = 8;

constexpr std::uint16_t VendorId = 0x0547;
constexpr std::uint16_t ProductId = 0x1002;
inline const std::string Manufacturer = "Velmora";
inline const std::string Product = "Vek3 i/o";

// Vendor page 0xFF00: six knob bytes in (named by string 4), two four-character displays (string
// 5) and a lamp byte out; the bridge on page 0xFFC0: 64 request bytes out (usage 2), 64 reply
// bytes in (usage 1).
const std::vector<std::uint8_t>& ReportDescriptor();
// The device strings by index.
const std::map<int, std::string>& DeviceStrings();
// Bytes of input and output reports, the report id included.
constexpr std::size_t ReportLength = 65;

// The sensor's reading of a temperature: whole degrees, then bit 7 for the half degree.
std::array<std::uint8_t, 2> SensorReading(double celsius);

// The chips behind the bridge. Requests: [id] [address] [bytes to write] [bytes to read] [data...];
// replies: [reply id] [status, 0 = acknowledged] [data read...]. Not thread-safe.
class I2CBus {
public:
    // The sensor's readings, in turn; the last one stays.
    void SetTemperatures(std::vector<std::array<std::uint8_t, 2>> readings) { FTemperatures = std::move(readings); }
    int TemperatureReads() const { return FTemperatureReads; }
    // A memory at the address (up to 256 bytes, its pointer wraps there), whose pointer a write of
    // one byte sets; a read past its end is not acknowledged.
    void SetMemory(std::uint8_t address, std::vector<std::uint8_t> bytes) { FMemories[address] = std::move(bytes); }
    // The reply, replyLength bytes long, to one request.
    Report Answer(std::span<const std::uint8_t> request, std::size_t replyLength);

private:
    std::vector<std::array<std::uint8_t, 2>> FTemperatures{{0, 0}};
    int FTemperatureReads = 0;
    std::map<std::uint8_t, std::vector<std::uint8_t>> FMemories;
    std::map<std::uint8_t, std::uint8_t> FPointers;

    bool ReadSensor(std::size_t count, Report& reply);
    bool AccessMemory(std::uint8_t address, std::span<const std::uint8_t> written, std::size_t count, Report& reply);
};

// The whole board; every member may be called from any thread.
class SurfaceBoard {
public:
    struct Options {
        double Temperature = 31.5;
        std::string FirstIdentity = "VK3A01";
        std::string SecondIdentity = "VK3B01";
    };

    explicit SurfaceBoard(const Options& options);
    SurfaceBoard() : SurfaceBoard(Options{}) {}

    // Turns a control (see ControlCount) by steps, negative ones down.
    void Turn(int control, int steps);
    // The knob report to send now: each control's steps since the last report (1 to 127 up,
    // 256 - n for n down; more wait for the next report), else, after a report with steps, a rest
    // report of zeros (the panel acts on changes of a byte only, so two equal steps in a row need
    // one between them), else none. Asked at most every KnobReportIntervalMs.
    std::optional<Report> NextKnobReport();

    // Takes an output report of the panel; the reply to send back for a bridge request.
    std::optional<Report> HandleOutput(std::span<const std::uint8_t> report);
    // Display 0 or 1 as the panel last wrote it, DisplayWidth characters; blanks at first.
    std::string DisplayText(int display) const;
    bool LampLit() const;
    // Raised, in the thread that handled it, after an output report changed a display or the lamp.
    // Set it before the board is served.
    std::function<void()> OnDisplayChanged;

private:
    mutable std::mutex FLock;
    std::array<int, ControlCount> FPendingSteps{};
    bool FRestDue = false;
    std::array<std::string, 2> FDisplays;
    bool FLamp = false;
    I2CBus FBus;

    bool ShowLocked(std::span<const std::uint8_t> report);
};

constexpr int KnobReportIntervalMs = 10;

// An identity as the memories hold it: at most IdentityLength printable characters.
bool IsValidIdentity(const std::string& identity);

} // namespace surface
