// The socket HID backend against the virtual surface's board served on a real local socket in a
// temporary folder, and against scripted surfaces that break the protocol.
#include "SurfaceBackends.h"
#include "SurfaceBoard.h"

#include "hardware/uUSB.h"
#include "platform/Platform.h"
#include "platform/SocketHid.h"
#include "platform/UniqueFd.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Waits, running the main thread's queued calls, until done holds; false after a generous limit.
bool WaitUntil(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the limit, so one that already holds returns at once without
    // running any events.
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The kind is cast unchecked, so tests can also build frames that a surface must not send.
Bytes Frame(char kind, const Bytes& payload)
{
    return platform::EncodeSurfaceFrame(static_cast<platform::SurfaceFrameKind>(kind), payload);
}

Bytes BoardHello()
{
    return platform::EncodeSurfaceHello({surface::VendorId, surface::ProductId, surface::Manufacturer, surface::Product,
                                         surface::ReportDescriptor(), surface::DeviceStrings()});
}

// The parts go out as one script, so a good frame and a bad one behind it can arrive together.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes joined;
    for (const Bytes& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// The text starts behind the report id and the rest stays filled with dashes. It must fit in
// ReportLength - 1 bytes, as the copy has no bound of its own.
Bytes DisplayReport(std::uint8_t reportId, const std::string& text)
{
    Bytes report(surface::ReportLength, '-');
    report[0] = reportId;
    std::copy(text.begin(), text.end(), report.begin() + 1);
    return report;
}

// A surface that sends the same bytes on every connection and then only listens.
class ScriptedSurface {
public:
    // The socket is bound and listening before the constructor returns, so a client may connect at
    // once. The thread starts last, when all that it uses is ready.
    ScriptedSurface(const std::string& path, Bytes script)
        : FScript(std::move(script)), FListener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)), FStop(::eventfd(0, EFD_CLOEXEC))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::copy(path.begin(), path.end(), address.sun_path);
        if (::bind(FListener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(FListener.get(), 4) != 0)
            throw std::runtime_error("scripted surface: no socket");
        FThread = std::thread([this] { Serve(); });
    }
    ~ScriptedSurface()
    {
        // Makes the event descriptor readable, which ends the poll in Serve. The join has to
        // follow before the descriptors and peers are destroyed.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(FStop.get(), &one, sizeof one);
        FThread.join();
    }

private:
    Bytes FScript;
    platform::UniqueFd FListener;
    platform::UniqueFd FStop;
    // Keeps accepted connections open. Closing them would look like a surface that quit and would
    // hide how the client takes the script itself.
    std::vector<platform::UniqueFd> FPeers;
    std::thread FThread;

    void Serve()
    {
        pollfd fds[] = {{FStop.get(), POLLIN, 0}, {FListener.get(), POLLIN, 0}};
        // Waits without a timeout, so only a connection or the stop event wakes it. With the stop
        // ruled out, the listener is the one that is ready.
        while (::poll(fds, 2, -1) > 0 && !fds[0].revents) {
            FPeers.emplace_back(::accept4(FListener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            // A client that has already hung up gives an error here and not a SIGPIPE that would
            // end the test program.
            [[maybe_unused]] const ssize_t n = ::send(FPeers.back().get(), FScript.data(), FScript.size(), MSG_NOSIGNAL);
        }
    }
};

// The order of the members matters: the paths are built from Folder and the controller from
// SocketPath. Server uses Board and is declared after it, so it is destroyed first.
class SocketHid : public ::testing::Test {
protected:
    QTemporaryDir Folder;
    const std::string SocketPath = Folder.filePath("surface.socket").toStdString();
    const std::string DevicePath = "surface:" + SocketPath;
    platform::SocketHidController Controller{SocketPath};
    surface::SurfaceBoard Board;
    std::unique_ptr<surface::SurfaceSocketServer> Server;
    std::array<std::uint8_t, USBReportSize> Buffer{};

    // Not part of the setup, because some tests look at the path before anyone listens, and others
    // put a ScriptedSurface there.
    void Serve()
    {
        Server = std::make_unique<surface::SurfaceSocketServer>(Board, SocketPath);
        std::string error;
        ASSERT_TRUE(Server->Start(error)) << error;
    }

    std::unique_ptr<platform::IHidDevice> Open()
    {
        auto device = Controller.open(DevicePath);
        EXPECT_NE(device, nullptr);
        return device;
    }

    // Returns just the bytes that arrived, so comparisons also check the report's length. A
    // timeout gives an empty result.
    Bytes Read(platform::IHidDevice& device)
    {
        const std::size_t length = device.readInputReport(Buffer, 5000);
        return Bytes(Buffer.begin(), Buffer.begin() + static_cast<std::ptrdiff_t>(length));
    }

    // A device whose connection ended fails every transfer; one still connected takes a write.
    static bool Ended(platform::IHidDevice& device)
    {
        std::array<std::uint8_t, USBReportSize> buffer{};
        return WaitUntil([&] {
            // Reading first takes reports that are still waiting, such as the good one ahead of
            // junk, so that none is left when the test reads again.
            device.readInputReport(buffer, 20);
            return !device.writeOutputReport(DisplayReport(surface::Display0Report, "x"), 100);
        });
    }
};

} // namespace

TEST_F(SocketHid, ListsAndOpensTheBoardWithItsCapabilities)
{
    EXPECT_TRUE(Controller.enumerate().empty());
    Serve();

    EXPECT_EQ(Controller.enumerate(), (std::vector<platform::HidDeviceInfo>{{DevicePath, "Velmora", "Vek3 i/o", 0x0547, 0x1002}}));
    const auto device = Open();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->info().Path, DevicePath);
    const auto caps = platform::ParseHidReportDescriptor(surface::ReportDescriptor());
    ASSERT_TRUE(caps.has_value());
    // The expected values come from parsing the board's own descriptor, so this shows that it
    // crossed the socket intact.
    EXPECT_EQ(device->capabilities().Values(platform::HidReportType::Input), caps->Values(platform::HidReportType::Input));
    EXPECT_EQ(device->capabilities().Values(platform::HidReportType::Output), caps->Values(platform::HidReportType::Output));
    EXPECT_EQ(device->capabilities().ReportLength(platform::HidReportType::Input), surface::ReportLength);
    EXPECT_EQ(device->deviceString(4), "Knob");
    EXPECT_EQ(device->deviceString(9), "");
    EXPECT_EQ(Controller.open("surface:" + SocketPath + ".other"), nullptr);
}

TEST_F(SocketHid, KnobStepsArriveAsInputReportsEachFollowedByARest)
{
    Serve();
    const auto device = Open();
    ASSERT_NE(device, nullptr);
    // Control n sits in byte n + 1 behind the report id, so two steps of control 1 show as a 2 in
    // byte 2.
    Board.Turn(1, 2);
    EXPECT_EQ(Read(*device), (Bytes{1, 0, 2, 0, 0, 0, 0}));
    Board.Turn(surface::IrisControl, -1);
    // The rest of the first turn still comes ahead of the iris step, so the two movements do not
    // merge.
    EXPECT_EQ(Read(*device), (Bytes{1, 0, 0, 0, 0, 0, 0}));
    // A step of -1 is sent as a signed byte, which reads as 255.
    EXPECT_EQ(Read(*device), (Bytes{1, 0, 0, 0, 0, 255, 0}));
}

TEST_F(SocketHid, OutputReportsReachTheBoard)
{
    Serve();
    const auto device = Open();
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->writeOutputReport(DisplayReport(surface::Display0Report, "F5.6"), 500));
    EXPECT_TRUE(device->writeOutputReport(DisplayReport(surface::Display1Report, " 1.5"), 500));
    Bytes lamp(surface::ReportLength, 0);
    lamp[0] = surface::LampReport;
    lamp[1] = 1;
    EXPECT_TRUE(device->writeOutputReport(lamp, 500));
    // The lamp report was written last on an ordered stream, so once the lamp is lit both display
    // texts have arrived too.
    EXPECT_TRUE(WaitUntil([&] { return Board.LampLit(); }));
    EXPECT_EQ(Board.DisplayText(0), "F5.6----");
    EXPECT_EQ(Board.DisplayText(1), " 1.5----");
}

// The panel's own USB component over the socket: it takes the surface over, reads the identity
// memories and the temperature through the bridge, and sees each knob step.
TEST_F(SocketHid, ThePanelsUsbComponentWorksTheSurface)
{
    Serve();
    platform::ManualDeviceWatcher watcher;
    // Must exist before the TUSB, which finds its controller and watcher through it, and is
    // destroyed after it.
    platform::ScopedPlatform scope({.devices = &watcher, .hid = &Controller});
    TUSB usb;
    std::vector<std::pair<int, int>> knobEvents;
    usb.OnInputChange = [&](TUSBInput* input) { knobEvents.emplace_back(input->Index(), input->Value()); };
    TUSBDevice* panel = usb.PanelDevice();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->HasI2CBridge());

    std::array<std::uint8_t, surface::IdentityLength> identity{};
    EXPECT_EQ(panel->ReadMemory(identity, surface::SecondIdentityMemory, surface::IdentityOffset), 0);
    EXPECT_EQ(std::string(identity.begin(), identity.end()), "VK3B01");
    // The temperature is not there at once. The exact comparison works because 31.5 has an exact
    // binary form.
    EXPECT_TRUE(WaitUntil([&] { return panel->Temperature() == 31.5; }));

    Board.Turn(3, 1);
    // One turn makes two events, the step and the return to 0. Waiting for both keeps the second
    // turn from running into the first.
    ASSERT_TRUE(WaitUntil([&] { return knobEvents.size() == 2; }));
    Board.Turn(3, 1);
    ASSERT_TRUE(WaitUntil([&] { return knobEvents.size() == 4; }));
    EXPECT_EQ(knobEvents, (std::vector<std::pair<int, int>>{{3, 1}, {3, 0}, {3, 1}, {3, 0}}));
}

TEST_F(SocketHid, ASurfaceThatQuitsFailsEveryTransferAndIsNoLongerListed)
{
    Serve();
    const auto device = Open();
    ASSERT_NE(device, nullptr);
    Server.reset();

    EXPECT_TRUE(Ended(*device));
    EXPECT_EQ(device->readInputReport(Buffer, 0), 0u);
    EXPECT_TRUE(Controller.enumerate().empty());
    // The server takes its socket file with it when it goes.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(SocketPath)));
}

TEST_F(SocketHid, AReportLongerThanTheBufferIsCut)
{
    Bytes longReport(100, 7);
    longReport[0] = surface::KnobReport;
    ScriptedSurface surface(SocketPath, Join({BoardHello(), Frame('I', longReport), Frame('I', {1, 9})}));
    const auto device = Open();
    ASSERT_NE(device, nullptr);
    // The report has 100 bytes, but the returned length is what was put in the buffer.
    EXPECT_EQ(device->readInputReport(Buffer, 5000), USBReportSize);
    EXPECT_EQ(Buffer[0], surface::KnobReport);
    EXPECT_EQ(Buffer[64], 7);
    // The cut part is dropped and does not show up as a report of its own: the next read starts at
    // the next frame.
    EXPECT_EQ(Read(*device), (Bytes{1, 9}));
}

TEST_F(SocketHid, AMalformedFrameEndsTheDevice)
{
    const Bytes knobs{1, 1, 0, 0, 0, 0, 0};
    // A header is the kind and a length with the high byte first, so 0x20 0x01 announces 8193
    // bytes. None follow, so the header alone must end the device.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"unknown kind", {'X', 0, 1, 1}},
        {"longer than a frame may be", {'I', 0x20, 0x01}},
        {"an empty report", {'I', 0, 0}},
        {"a second hello", BoardHello()},
        {"an output report from the surface", Frame('O', knobs)},
        {"junk behind a good report", Join({Frame('I', knobs), {'?', 0, 0}})},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // The valid hello comes first, so opening succeeds and the fault is met on a device in
        // use.
        ScriptedSurface surface(SocketPath, Join({BoardHello(), bytes}));
        const auto device = Open();
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(Ended(*device));
        EXPECT_EQ(device->readInputReport(Buffer, 0), 0u);
        // Binding fails on a path that already exists and ScriptedSurface leaves its file behind,
        // so it is removed before the next case.
        std::filesystem::remove(SocketPath);
    }
}

TEST_F(SocketHid, ASurfaceWithoutAWellFormedHelloIsNeitherListedNorOpened)
{
    Bytes hello = BoardHello();
    Bytes wrongVersion = hello;
    // The version is the first byte behind the frame header.
    wrongVersion[platform::SurfaceFrameHeaderSize] = 9;
    Bytes truncated(hello.begin(), hello.end() - 1);
    // Lowers only the low byte of the length, for example 0x0130 to 0x012F. A low byte of 0 would
    // wrap to 255 and break the agreement.
    truncated[2] = static_cast<std::uint8_t>(truncated[2] - 1); // the length agrees, the strings are cut
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"nothing", {}},
        {"a report first", Frame('I', {1, 0, 0, 0, 0, 0, 0})},
        {"another protocol version", wrongVersion},
        {"a cut hello", truncated},
        {"a malformed report descriptor",
         platform::EncodeSurfaceHello({surface::VendorId, surface::ProductId, surface::Manufacturer, surface::Product, {0xA1, 0x01}, {}})},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        ScriptedSurface surface(SocketPath, bytes);
        // In the first case the surface accepts and stays silent, so the listing has to give up
        // waiting for a hello by itself.
        EXPECT_TRUE(Controller.enumerate().empty());
        EXPECT_EQ(Controller.open(DevicePath), nullptr);
        std::filesystem::remove(SocketPath);
    }
}
