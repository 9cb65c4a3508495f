/*
 * Imitates a board with knobs, two text displays, a lamp and an I2C bus that holds a temperature
 * sensor and identity memories. Turn adds up steps per control, and NextKnobReport drains them
 * into reports, following each report of movement with one of zeros. HandleOutput chooses by the
 * first byte of a report: a bridge request is answered from the bus, while lamp and display
 * reports change the stored state and may call OnDisplayChanged. One lock guards the steps,
 * displays, lamp and bus, so turning, serving and reading can happen on different threads.
 */
#include "SurfaceBoard.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace surface {

namespace {

constexpr std::size_t RequestHeaderSize = 4; // id, address, bytes to write, bytes to read
constexpr std::size_t ReplyHeaderSize = 2;   // id, status
constexpr std::uint8_t Acknowledged = 0;
constexpr std::uint8_t NotAcknowledged = 1;
constexpr std::uint8_t HalfDegreeBit = 0x80;
constexpr std::size_t MemorySize = 256;
constexpr std::uint8_t ErasedByte = 0xFF;
// Far beyond any turn, small enough that adding a turn never overflows.
constexpr int MaxPendingSteps = 1 << 20;

std::vector<std::uint8_t> IdentityMemory(const std::string& identity)
{
    // Bytes outside the identity field read as erased. The field itself is padded with spaces, or
    // cut, to IdentityLength, and has to lie within the 256 bytes.
    std::vector<std::uint8_t> memory(MemorySize, ErasedByte);
    std::string padded = identity;
    padded.resize(IdentityLength, ' ');
    std::copy(padded.begin(), padded.end(), memory.begin() + IdentityOffset);
    return memory;
}

// Two's complement in one byte: 3 stays 3, and -3 becomes 256 - 3 = 253 (0xFD).
std::uint8_t StepByte(int steps) { return static_cast<std::uint8_t>(steps < 0 ? 256 + steps : steps); }

// Control characters and DEL become spaces; bytes from 0x80 up pass unchanged.
char Printable(std::uint8_t byte) { return byte < 0x20 || byte == 0x7F ? ' ' : static_cast<char>(byte); }

} // namespace

const std::vector<std::uint8_t>& ReportDescriptor()
{
    // Report Size and Report Count hold until they are set again, so report 3, which names no
    // count, has 4 bytes like report 2. Inserting or moving an item can therefore change the
    // reports after it. The counts leave out the id byte: report 5 is 1 + 64 = 65 bytes long.
    static const std::vector<std::uint8_t> descriptor = {
        0x06, 0x00, 0xFF, // Usage Page (0xFF00)
        0x09, 0x01,       // Usage (1)
        0xA1, 0x01,       // Collection (Application)
        0x15, 0x00,       //   Logical Minimum (0)
        0x26, 0xFF, 0x00, //   Logical Maximum (255)
        0x75, 0x08,       //   Report Size (8)
        0x85, 0x01,       //   Report ID (1)
        0x09, 0x02,       //   Usage (2)
        0x79, 0x04,       //   String Index (4)
        0x95, 0x06,       //   Report Count (6)
        0x81, 0x02,       //   Input (Data, Variable, Absolute)
        0x85, 0x02,       //   Report ID (2)
        0x09, 0x03,       //   Usage (3)
        0x79, 0x05,       //   String Index (5)
        0x95, 0x04,       //   Report Count (4)
        0x91, 0x02,       //   Output (Data, Variable, Absolute)
        0x85, 0x03,       //   Report ID (3)
        0x09, 0x04,       //   Usage (4)
        0x79, 0x05,       //   String Index (5)
        0x91, 0x02,       //   Output (Data, Variable, Absolute)
        0x85, 0x04,       //   Report ID (4)
        0x09, 0x05,       //   Usage (5)
        0x95, 0x01,       //   Report Count (1)
        0x91, 0x02,       //   Output (Data, Variable, Absolute)
        0x06, 0xC0, 0xFF, //   Usage Page (0xFFC0)
        0x95, 0x40,       //   Report Count (64)
        0x85, 0x05,       //   Report ID (5)
        0x09, 0x02,       //   Usage (2)
        0x91, 0x02,       //   Output (Data, Variable, Absolute)
        0x85, 0x06,       //   Report ID (6)
        0x09, 0x01,       //   Usage (1)
        0x81, 0x02,       //   Input (Data, Variable, Absolute)
        0xC0,             // End Collection
    };
    return descriptor;
}

const std::map<int, std::string>& DeviceStrings()
{
    // The keys are the String Index numbers used in the descriptor above and must change with
    // them.
    static const std::map<int, std::string> strings = {{4, "Knob"}, {5, "Display"}};
    return strings;
}

std::array<std::uint8_t, 2> SensorReading(double celsius)
{
    // The first byte holds whole degrees, the second only the half-degree bit: 36.7 gives 36 and
    // 0x80, 36.4 gives 36 and 0. The whole part has to fit 0 to 255.
    const double whole = std::floor(celsius);
    return {static_cast<std::uint8_t>(whole), static_cast<std::uint8_t>(celsius - whole >= 0.5 ? HalfDegreeBit : 0)};
}

bool IsValidIdentity(const std::string& identity)
{
    // Spaces are refused because the memory pads with them, so one at the end could not be told
    // from padding.
    return !identity.empty() && identity.size() <= IdentityLength &&
           std::all_of(identity.begin(), identity.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// --- I2C bus ----------------------------------------------------------------------------------

Report I2CBus::Answer(std::span<const std::uint8_t> request, std::size_t replyLength)
{
    // At least the two header bytes exist whatever length is asked for. The zeros remain wherever
    // a device supplies no data.
    Report reply(std::max(replyLength, ReplyHeaderSize), 0);
    reply[0] = BridgeReplyReport;
    // Stays false for a request that is too short, does not fit or names an address where nothing
    // sits; the caller still gets a reply, with the status saying so.
    bool acknowledged = false;
    if (request.size() >= RequestHeaderSize) {
        const std::uint8_t address = request[1];
        const std::size_t writeCount = request[2];
        const std::size_t readCount = request[3];
        // A request claiming more bytes than it carries, or asking for more than a reply holds,
        // is not acknowledged.
        if (RequestHeaderSize + writeCount <= request.size() && ReplyHeaderSize + readCount <= reply.size()) {
            // The check above keeps this within the request: 5 bytes with a write count of 1 pass
            // (4 + 1), with a count of 2 they do not. Bytes after the counted ones are ignored.
            const auto written = request.subspan(RequestHeaderSize, writeCount);
            if (address == TemperatureSensor)
                acknowledged = ReadSensor(readCount, reply);
            else if (FMemories.contains(address))
                acknowledged = AccessMemory(address, written, readCount, reply);
        }
    }
    reply[1] = acknowledged ? Acknowledged : NotAcknowledged;
    return reply;
}

bool I2CBus::ReadSensor(std::size_t count, Report& reply)
{
    if (count == 0) // setting the register pointer
        return true;
    // Each read takes the next reading and the last one repeats: with three readings the indexes
    // run 0, 1, 2, 2. The list must hold at least one, or size() - 1 would wrap round.
    const std::size_t next = std::min<std::size_t>(static_cast<std::size_t>(FTemperatureReads++), FTemperatures.size() - 1);
    std::copy_n(FTemperatures[next].begin(), std::min(count, FTemperatures[next].size()), reply.begin() + ReplyHeaderSize);
    return true;
}

bool I2CBus::AccessMemory(std::uint8_t address, std::span<const std::uint8_t> written, std::size_t count, Report& reply)
{
    const std::vector<std::uint8_t>& memory = FMemories.at(address);
    // A reference, so the position lasts from one request to the next and a read without a written
    // byte goes on where the last one ended. A memory not used before starts at 0.
    std::uint8_t& pointer = FPointers[address];
    // Only the first written byte matters, as the position; the memory's contents are not changed.
    if (!written.empty())
        pointer = written[0];
    // A full 256-byte memory needs no limit because the one-byte pointer wraps: 10 bytes from 250
    // come from 250 to 255 and then 0 to 3. A shorter one refuses a read past its end, which would
    // index outside it.
    if (pointer + count > memory.size() && memory.size() < MemorySize)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        reply[ReplyHeaderSize + i] = memory[pointer++];
    return true;
}

// --- Board ------------------------------------------------------------------------------------

SurfaceBoard::SurfaceBoard(const Options& options)
{
    // With a single reading in the list, every sensor read returns the same temperature.
    FBus.SetTemperatures({SensorReading(options.Temperature)});
    FBus.SetMemory(FirstIdentityMemory, IdentityMemory(options.FirstIdentity));
    FBus.SetMemory(SecondIdentityMemory, IdentityMemory(options.SecondIdentity));
    FDisplays.fill(std::string(DisplayWidth, ' '));
}

void SurfaceBoard::Turn(int control, int steps)
{
    if (control < 0 || control >= static_cast<int>(ControlCount))
        return;
    std::lock_guard lock(FLock);
    int& pending = FPendingSteps[static_cast<std::size_t>(control)];
    // The steps are limited before the addition as well as after it, so the sum stays within twice
    // the limit and cannot overflow even for an extreme argument.
    pending = std::clamp(pending + std::clamp(steps, -MaxPendingSteps, MaxPendingSteps), -MaxPendingSteps, MaxPendingSteps);
}

std::optional<Report> SurfaceBoard::NextKnobReport()
{
    std::lock_guard lock(FLock);
    Report report(1 + ControlCount, 0);
    report[0] = KnobReport;
    // A report of movement is followed by this one, still all zeros, before any further steps go
    // out.
    if (std::exchange(FRestDue, false))
        return report;
    if (std::all_of(FPendingSteps.begin(), FPendingSteps.end(), [](int steps) { return steps == 0; }))
        return std::nullopt;
    for (std::size_t i = 0; i < ControlCount; ++i) {
        // What exceeds the limit waits for later reports. Were the limit 7, a turn of 10 would
        // give 7, zeros, 3, zeros and then nothing.
        const int steps = std::clamp(FPendingSteps[i], -MaxStepsPerReport, MaxStepsPerReport);
        FPendingSteps[i] -= steps;
        report[1 + i] = StepByte(steps);
    }
    FRestDue = true;
    return report;
}

std::optional<Report> SurfaceBoard::HandleOutput(std::span<const std::uint8_t> report)
{
    if (report.empty())
        return std::nullopt;
    bool changed = false;
    {
        std::lock_guard lock(FLock);
        // Answered under the lock, because even a read moves the bus's memory pointers and its
        // count of temperature reads.
        if (report[0] == BridgeRequestReport)
            return FBus.Answer(report, ReportLength);
        changed = ShowLocked(report);
    }
    // Called after the lock is released, since a handler that reads DisplayText or LampLit takes
    // the same lock. It runs on the thread that delivered the report.
    if (changed && OnDisplayChanged)
        OnDisplayChanged();
    return std::nullopt;
}

// The caller holds FLock and has checked that the report is not empty. The result is true only if
// the visible state differs from before, so a repeated report causes no notification.
bool SurfaceBoard::ShowLocked(std::span<const std::uint8_t> report)
{
    if (report[0] == LampReport) {
        // A lamp report without a value byte switches the lamp off.
        const bool lit = report.size() > 1 && report[1] != 0;
        return std::exchange(FLamp, lit) != lit;
    }
    if (report[0] != Display0Report && report[0] != Display1Report)
        return false;
    // Starting from spaces clears what a longer earlier text left behind; text beyond the
    // display's width is cut.
    std::string text(DisplayWidth, ' ');
    for (std::size_t i = 0; i < DisplayWidth && 1 + i < report.size(); ++i)
        text[i] = Printable(report[1 + i]);
    std::string& display = FDisplays[report[0] == Display0Report ? 0 : 1];
    return std::exchange(display, text) != text;
}

std::string SurfaceBoard::DisplayText(int display) const
{
    std::lock_guard lock(FLock);
    // Returns a copy made under the lock. An index without a display, a negative one included,
    // throws std::out_of_range.
    return FDisplays.at(static_cast<std::size_t>(display));
}

bool SurfaceBoard::LampLit() const
{
    std::lock_guard lock(FLock);
    return FLamp;
}

} // namespace surface
