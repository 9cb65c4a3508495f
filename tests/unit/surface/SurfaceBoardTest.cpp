// The virtual surface's board: the knob reports it sends, what it shows of the panel's output
// reports, and the answers of its bridge.
#include "SurfaceBoard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using surface::Report;
using surface::SurfaceBoard;

// Every knob report the board sends until it has nothing more to send.
std::vector<Report> DrainKnobReports(SurfaceBoard& board)
{
    std::vector<Report> reports;
    // The loop tests whether a report is there, not what it holds, so an all-zero rest report is
    // collected too and only an empty optional ends it.
    while (std::optional<Report> report = board.NextKnobReport())
        reports.push_back(*report);
    return reports;
}

Report Knobs(std::array<std::uint8_t, surface::ControlCount> bytes)
{
    // The braces make a vector of one byte, the report number; in parentheses the same constant
    // would be taken as a length.
    Report report{surface::KnobReport};
    report.insert(report.end(), bytes.begin(), bytes.end());
    return report;
}

const Report Rest = Knobs({});

Report Padded(Report report, std::size_t length = surface::ReportLength)
{
    report.resize(length, 0);
    return report;
}

} // namespace

// The panel acts on changes of a byte: without the rest report between them, the second of two
// equal steps would be lost.
TEST(SurfaceBoardKnobs, TwoEqualStepsInARowEachChangeTheByte)
{
    SurfaceBoard board;
    board.Turn(0, 1);
    EXPECT_EQ(board.NextKnobReport(), Knobs({1, 0, 0, 0, 0, 0}));
    // This step comes while the first report still stands, so it is held back until the rest
    // report has gone out and then gets a report of its own.
    board.Turn(0, 1);
    EXPECT_EQ(board.NextKnobReport(), Rest);
    EXPECT_EQ(board.NextKnobReport(), Knobs({1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(board.NextKnobReport(), Rest);
    EXPECT_EQ(board.NextKnobReport(), std::nullopt);
}

TEST(SurfaceBoardKnobs, StepsSinceTheLastReportAreOneByteEachWay)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> turns; // control, steps
        std::vector<Report> reports;
    };
    // Steps are summed per control until a report is taken. 300 steps leave as 127 + 127 + 46,
    // with a rest report after each, and 3 steps down go out as 256 - 3 = 253. A sum of zero or a
    // control number outside 0 to 5 sends nothing, not even a rest report.
    const std::vector<Case> cases = {
        {"turns add up", {{2, 2}, {2, 1}, {3, -1}}, {Knobs({0, 0, 3, 255, 0, 0}), Rest}},
        {"down is 256 - n", {{surface::IrisControl, -3}, {surface::MasterBlackControl, -127}}, {Knobs({0, 0, 0, 0, 253, 129}), Rest}},
        {"more than a byte holds waits",
         {{0, 300}},
         {Knobs({127, 0, 0, 0, 0, 0}), Rest, Knobs({127, 0, 0, 0, 0, 0}), Rest, Knobs({46, 0, 0, 0, 0, 0}), Rest}},
        {"up and down cancel", {{1, 4}, {1, -4}}, {}},
        {"no such control", {{-1, 1}, {6, 1}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SurfaceBoard board;
        for (const auto& [control, steps] : c.turns)
            board.Turn(control, steps);
        EXPECT_EQ(DrainKnobReports(board), c.reports);
    }
}

TEST(SurfaceBoardOutputs, DisplaysShowTheCharactersFromByteOneAndTheLampItsByte)
{
    SurfaceBoard board;
    int changes = 0;
    // Two display texts, lamp on and lamp off make the 4 changes expected at the end; the repeated
    // lamp report must not add a fifth.
    board.OnDisplayChanged = [&] { ++changes; };
    EXPECT_EQ(board.DisplayText(0), "        ");

    Report iris(surface::ReportLength, '-');
    iris[0] = surface::Display0Report;
    iris[1] = 'F';
    std::copy_n("5.6", 3, iris.begin() + 2);
    EXPECT_EQ(board.HandleOutput(iris), std::nullopt);
    EXPECT_EQ(board.DisplayText(0), "F5.6----");
    EXPECT_EQ(board.HandleOutput(Report{surface::Display1Report, ' ', '0', '\n', '1'}), std::nullopt);
    EXPECT_EQ(board.DisplayText(1), " 0 1    "); // a control character shows blank, a short report ends in blanks
    EXPECT_EQ(board.DisplayText(0), "F5.6----");

    board.HandleOutput(Padded({surface::LampReport, 1}));
    EXPECT_TRUE(board.LampLit());
    board.HandleOutput(Padded({surface::LampReport, 1})); // the same again: no change
    board.HandleOutput(Padded({surface::LampReport, 0}));
    EXPECT_FALSE(board.LampLit());
    EXPECT_EQ(changes, 4);
}

TEST(SurfaceBoardBridge, AnswersTheSensorAndTheIdentityMemories)
{
    // One board serves all cases, because its chips keep the pointer set by an earlier request. A
    // request is the report number, the chip address, the count of bytes written, the count of
    // bytes to read and then the written bytes: 5, 0x52, 1, 6, 26 sets the pointer to 26 and reads
    // six bytes from there in one go.
    SurfaceBoard board({.Temperature = 25.5, .FirstIdentity = "VK3A01", .SecondIdentity = "B7"});
    struct Case {
        const char* name;
        Report request;
        Report replyStart;
    };
    // In order: each memory's pointer is set before it is read.
    const std::vector<Case> cases = {
        {"sensor register pointer", {5, 0x48, 1, 0, 0}, {6, 0}},
        {"sensor reading, half a degree in bit 7", {5, 0x48, 0, 2}, {6, 0, 25, 0x80}},
        {"first memory pointer", {5, 0x50, 1, 0, 26}, {6, 0}},
        {"first identity", {5, 0x50, 0, 6}, {6, 0, 'V', 'K', '3', 'A', '0', '1'}},
        {"second identity, padded with blanks", {5, 0x52, 1, 6, 26}, {6, 0, 'B', '7', ' ', ' ', ' ', ' ', 0}},
        {"no chip at the address", {5, 0x51, 0, 1}, {6, 1}},
        {"more written bytes claimed than sent", {5, 0x50, 3, 0, 26}, {6, 1}},
        {"more bytes asked than a reply holds", {5, 0x50, 0, 64}, {6, 1}},
        {"a request without its header", {5, 0x48}, {6, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Report> reply = board.HandleOutput(c.request);
        ASSERT_TRUE(reply.has_value());
        // The size is asserted first because the next line takes replyStart.size() bytes from the
        // reply; what follows that start is not compared.
        ASSERT_EQ(reply->size(), surface::ReportLength);
        EXPECT_EQ(Report(reply->begin(), reply->begin() + static_cast<std::ptrdiff_t>(c.replyStart.size())), c.replyStart);
    }
}

TEST(SurfaceBoardBridge, SensorReadingsOfTemperatures)
{
    // The first byte holds the whole degrees and bit 7 of the second the half. 22.4 gives 22 and
    // 0, although the nearest half degree is 22.5: the remainder is cut off, not rounded.
    const std::vector<std::pair<double, std::array<std::uint8_t, 2>>> cases = {
        {31.5, {31, 0x80}}, {25.0, {25, 0}}, {22.4, {22, 0}}, {0.5, {0, 0x80}}};
    for (const auto& [celsius, reading] : cases)
        EXPECT_EQ(surface::SensorReading(celsius), reading) << celsius;
}
