/*
 * Carries a SurfaceBoard's reports to and from its peer, over a Unix stream socket or a kernel
 * uhid device. Start opens the transport and then launches a thread that alternates between
 * waiting for traffic and sending the knob report when one is due. Incoming output reports go to
 * the board's HandleOutput, and a reply, if there is one, goes back as an input report. Stop sets
 * a flag, wakes the waiting poll through an event descriptor, joins the thread and only then
 * closes the transport, so the client list and the descriptors need no lock.
 */
#include "SurfaceBackends.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <linux/input.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace surface {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ListenBacklog = 8;
constexpr std::size_t ReceiveChunk = 4096;

int RemainingMs(Clock::time_point deadline)
{
    // The cast drops fractions, so 0.4 ms left counts as 0 and the poll returns at once. A
    // deadline already past must not give a negative number, which poll takes as "wait for ever".
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<std::int64_t>(left, 0));
}

std::string ErrorText(const std::string& what) { return what + ": " + std::strerror(errno); }

bool ToAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    address.sun_family = AF_UNIX;
    // The path must be shorter than sun_path, so that the zeros set above leave a terminator
    // behind it.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::copy(path.begin(), path.end(), address.sun_path);
    return true;
}

// Whether a surface already listens there.
bool Answers(const sockaddr_un& address)
{
    // Only a connection that succeeds counts as an answer. The probe closes on return, so a live
    // server sees a client that connects and hangs up.
    const platform::UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return probe.valid() && ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

std::vector<std::uint8_t> SurfaceHelloFrame()
{
    return platform::EncodeSurfaceHello({VendorId, ProductId, Manufacturer, Product, ReportDescriptor(), DeviceStrings()});
}

// One write carries one whole event, so a short count is a failure just like -1.
bool WriteEvent(int device, const uhid_event& event) { return ::write(device, &event, sizeof event) == static_cast<ssize_t>(sizeof event); }

} // namespace

// --- Serving thread -------------------------------------------------------------------------

SurfaceBackend::SurfaceBackend(SurfaceBoard& board) : FBoard(board), FStop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

// The derived destructors call Stop themselves: by the time this one runs, the overrides that the
// thread and Close need are gone.
SurfaceBackend::~SurfaceBackend() = default;

bool SurfaceBackend::Start(std::string& error)
{
    // The constructor makes the event descriptor but cannot report a failure, so it is checked
    // here.
    if (!FStop.valid()) {
        error = ErrorText("no event file");
        return false;
    }
    // Opening comes before the thread, so that the caller gets the error directly and the thread
    // finds its descriptors ready.
    if (!Open(error))
        return false;
    FThread = std::thread([this] { Run(); });
    return true;
}

void SurfaceBackend::Stop()
{
    // Not joinable means that Start never got as far as the thread, or that an earlier Stop has
    // finished; the destructors rely on this when Stop was already called.
    if (!FThread.joinable())
        return;
    // Set before the wake-up, so that the thread sees it when its poll returns. Nothing reads the
    // event back, so it stays readable and a poll that begins later returns at once too.
    FStopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(FStop.get(), &one, sizeof one);
    // Close frees descriptors and clients that the thread uses, so it has to wait for the join.
    FThread.join();
    Close();
}

void SurfaceBackend::Run()
{
    const auto interval = std::chrono::milliseconds(KnobReportIntervalMs);
    Clock::time_point nextReport = Clock::now() + interval;
    while (!FStopping) {
        // Serve may return early after handling traffic; the loop then calls it again with what is
        // left of the interval, so busy traffic does not bring the knob report forward.
        Serve(FStop.get(), RemainingMs(nextReport));
        if (Clock::now() < nextReport)
            continue;
        if (const std::optional<Report> report = FBoard.NextKnobReport())
            SendInput(*report);
        // Counted from now, not from the missed deadline: with a 10 ms interval and a report 3 ms
        // late, the next one is due 10 ms later, not 7, so a delay is not made up by a burst.
        nextReport = Clock::now() + interval;
    }
}

// --- Local socket ---------------------------------------------------------------------------

SurfaceSocketServer::SurfaceSocketServer(SurfaceBoard& board, std::string path)
    : SurfaceBackend(board), FPath(std::move(path)), FHello(SurfaceHelloFrame())
{
}

SurfaceSocketServer::~SurfaceSocketServer() { Stop(); }

// The socket is bound under a name of its own and renamed into place once it listens, so a panel
// that sees the file appear always finds a surface behind it.
bool SurfaceSocketServer::Open(std::string& error)
{
    // For a path "/tmp/s" and process 1234 this is "/tmp/s.1234". It is the longer of the two
    // names, so if it fits an address, FPath does too.
    const std::string building = FPath + "." + std::to_string(::getpid());
    sockaddr_un address{};
    if (!ToAddress(building, address)) {
        error = FPath + ": the socket path is too long";
        return false;
    }
    if (!ClearStaleSocket(error))
        return false;
    // Non-blocking, because AcceptAll calls accept until it fails and would otherwise hang once
    // the queue is empty.
    FListener = platform::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    ::unlink(building.c_str());
    struct stat st {};
    // The steps stop at the first failure. The mode is narrowed to the owner before listen makes
    // connecting possible, and rename replaces a stale socket file in one step.
    if (!FListener.valid() || ::bind(FListener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(building.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(FListener.get(), ListenBacklog) != 0 ||
        ::rename(building.c_str(), FPath.c_str()) != 0 || ::stat(FPath.c_str(), &st) != 0) {
        // The text is built before the unlink, which could overwrite errno.
        error = ErrorText(FPath);
        ::unlink(building.c_str());
        FListener.reset();
        return false;
    }
    // Close compares this number to tell whether the file at the path is still the one made here.
    FInode = st.st_ino;
    return true;
}

// A socket left by a surface that ended without cleaning up is replaced; a live one, or a file
// that is no socket, is left alone.
bool SurfaceSocketServer::ClearStaleSocket(std::string& error)
{
    // lstat judges a symbolic link itself instead of its target, so a link at the path is refused
    // as no socket.
    struct stat st {};
    if (::lstat(FPath.c_str(), &st) != 0)
        return true;
    sockaddr_un address{};
    if (!S_ISSOCK(st.st_mode) || !ToAddress(FPath, address)) {
        error = FPath + " exists and is no socket";
        return false;
    }
    if (Answers(address)) {
        error = "another surface serves " + FPath;
        return false;
    }
    // The stale file is not deleted here; the rename in Open takes its place.
    return true;
}

void SurfaceSocketServer::Close()
{
    FClients.clear();
    FListener.reset();
    // Only our own socket: another surface may have taken the path over meanwhile.
    struct stat st {};
    if (::stat(FPath.c_str(), &st) == 0 && st.st_ino == FInode)
        ::unlink(FPath.c_str());
}

void SurfaceSocketServer::Serve(int stopFd, int timeoutMs)
{
    // Entry 0 is the stop event, entry 1 the listener and entry 2 + i client i. The list is built
    // anew on each call because clients come and go.
    std::vector<pollfd> fds{{stopFd, POLLIN, 0}, {FListener.get(), POLLIN, 0}};
    for (const Client& client : FClients)
        fds.push_back({client.Socket.get(), POLLIN, 0});
    // A time-out and an interrupted poll both end here, and Run simply calls again. A stop request
    // goes before any waiting traffic.
    if (::poll(fds.data(), fds.size(), timeoutMs) <= 0 || fds[0].revents)
        return;
    // FClients must not change size in this loop, or the entries would no longer match the
    // clients; hence Receive only marks a client as ended. Any event counts, as a hang-up or error
    // is reported without being asked for.
    for (std::size_t i = 0; i < FClients.size(); ++i) {
        if (fds[2 + i].revents)
            Receive(FClients[i]);
    }
    std::erase_if(FClients, [](const Client& client) { return client.Ended; });
    if (fds[1].revents)
        AcceptAll();
}

void SurfaceSocketServer::AcceptAll()
{
    for (;;) {
        platform::UniqueFd socket(::accept4(FListener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        // Usually the queue is empty. After another failure, a connection still waiting keeps the
        // listener readable for the next Serve.
        if (!socket.valid())
            return;
        if (!platform::PeerIsSameUser(socket.get()))
            continue;
        Client client{std::move(socket), {}, false};
        // The hello has to be the first frame a client gets, so the client joins the list, and
        // with it the knob reports, only once the hello has gone out whole.
        Send(client, FHello);
        if (!client.Ended)
            FClients.push_back(std::move(client));
    }
}

void SurfaceSocketServer::Receive(Client& client)
{
    std::uint8_t chunk[ReceiveChunk];
    // One read per wake-up is enough: bytes beyond the chunk keep the socket readable for the next
    // poll.
    const ssize_t n = ::recv(client.Socket.get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    // Zero means that the peer has closed the connection; the errors that merely mean "try later"
    // were sorted out above.
    if (n <= 0) {
        client.Ended = true;
        return;
    }
    client.Reader.Append(std::span(chunk, static_cast<std::size_t>(n)));
    // A stream does not keep frame limits: one read may bring several frames or only part of one,
    // whose rest arrives with a later read.
    while (std::optional<platform::SurfaceFrame> frame = client.Reader.Next()) {
        if (frame->Kind != platform::SurfaceFrameKind::Output) {
            client.Ended = true;
            return;
        }
        // The reply goes only to the client that asked, unlike the knob reports, which go to all.
        if (const std::optional<Report> reply = Board().HandleOutput(frame->Payload))
            Send(client, platform::EncodeSurfaceFrame(platform::SurfaceFrameKind::Input, *reply));
    }
    // Checked after the loop, so that whole frames ahead of the bad bytes are still handled.
    if (client.Reader.Malformed())
        client.Ended = true;
}

void SurfaceSocketServer::SendInput(const Report& report)
{
    const std::vector<std::uint8_t> frame = platform::EncodeSurfaceFrame(platform::SurfaceFrameKind::Input, report);
    for (Client& client : FClients)
        Send(client, frame);
    // Erasing is possible here because Run calls this after Serve has returned. Receive uses Send
    // instead, since erasing would invalidate the client it is working on.
    std::erase_if(FClients, [](const Client& client) { return client.Ended; });
}

// Never waits: a panel that does not read its socket for a whole buffer's worth, or that took
// only part of a frame, is dropped.
void SurfaceSocketServer::Send(Client& client, std::span<const std::uint8_t> frame)
{
    ssize_t n = 0;
    do {
        // Without MSG_NOSIGNAL, writing to a client that has gone would raise SIGPIPE, which by
        // default ends the process.
        n = ::send(client.Socket.get(), frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(frame.size()))
        client.Ended = true;
}

// --- Kernel HID device ----------------------------------------------------------------------

UhidSurface::UhidSurface(SurfaceBoard& board, std::string devicePath) : SurfaceBackend(board), FDevicePath(std::move(devicePath)) {}

UhidSurface::~UhidSurface() { Stop(); }

bool UhidSurface::Available(const std::string& devicePath) { return ::access(devicePath.c_str(), W_OK) == 0; }

bool UhidSurface::Open(std::string& error)
{
    FDevice = platform::UniqueFd(::open(FDevicePath.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK));
    if (!FDevice.valid()) {
        error = ErrorText(FDevicePath);
        return false;
    }
    uhid_event event{};
    event.type = UHID_CREATE2;
    uhid_create2_req& create = event.u.create2;
    // hidraw tells the manufacturer and product of a device without a USB device behind it
    // through this one name.
    const std::string name = Manufacturer + " " + Product;
    // The last byte of the name stays zero as its terminator, so a longer name is cut.
    std::copy_n(name.begin(), std::min(name.size(), sizeof create.name - 1), create.name);
    const std::vector<std::uint8_t>& descriptor = ReportDescriptor();
    // The descriptor has to fit rd_data; its length is not checked here.
    std::copy(descriptor.begin(), descriptor.end(), create.rd_data);
    create.rd_size = static_cast<std::uint16_t>(descriptor.size());
    create.bus = BUS_USB;
    create.vendor = VendorId;
    create.product = ProductId;
    if (!WriteEvent(FDevice.get(), event)) {
        error = ErrorText(FDevicePath + ": no HID device made");
        FDevice.reset();
        return false;
    }
    return true;
}

void UhidSurface::Close()
{
    if (!FDevice.valid())
        return;
    uhid_event event{};
    event.type = UHID_DESTROY;
    WriteEvent(FDevice.get(), event);
    FDevice.reset();
}

void UhidSurface::Serve(int stopFd, int timeoutMs)
{
    pollfd fds[] = {{stopFd, POLLIN, 0}, {FDevice.get(), POLLIN, 0}};
    // Handles one event per call; others keep the device readable for the next poll.
    if (::poll(fds, 2, timeoutMs) > 0 && !fds[0].revents && fds[1].revents)
        HandleEvent();
}

void UhidSurface::HandleEvent()
{
    uhid_event event{};
    if (::read(FDevice.get(), &event, sizeof event) <= 0)
        return;
    uhid_event answer{};
    switch (event.type) {
    case UHID_OUTPUT: {
        const auto& output = event.u.output;
        // The first byte is the report id by which HandleOutput chooses. The size is held to the
        // array, so the span cannot reach past it.
        TakeOutput(std::span(output.data, std::min<std::size_t>(output.size, sizeof output.data)));
        return;
    }
    case UHID_SET_REPORT: {
        const auto& request = event.u.set_report;
        TakeOutput(std::span(request.data, std::min<std::size_t>(request.size, sizeof request.data)));
        answer.type = UHID_SET_REPORT_REPLY;
        // The kernel matches the reply to its request by this id. The error field stays zero,
        // which reports success whatever the board made of the report.
        answer.u.set_report_reply.id = request.id;
        WriteEvent(FDevice.get(), answer);
        return;
    }
    case UHID_GET_REPORT:
        // The board has no feature reports; answering at once spares the asker the kernel's time-out.
        answer.type = UHID_GET_REPORT_REPLY;
        answer.u.get_report_reply.id = event.u.get_report.id;
        answer.u.get_report_reply.err = EIO;
        WriteEvent(FDevice.get(), answer);
        return;
    // The remaining events, such as the device being opened or closed, need no answer.
    default:
        return;
    }
}

void UhidSurface::TakeOutput(std::span<const std::uint8_t> report)
{
    if (const std::optional<Report> reply = Board().HandleOutput(report))
        SendInput(*reply);
}

void UhidSurface::SendInput(const Report& report)
{
    uhid_event event{};
    event.type = UHID_INPUT2;
    // UHID_INPUT2 carries its own length, so only the bytes copied count as the report.
    const std::size_t size = std::min(report.size(), sizeof event.u.input2.data);
    std::copy_n(report.begin(), size, event.u.input2.data);
    event.u.input2.size = static_cast<std::uint16_t>(size);
    WriteEvent(FDevice.get(), event);
}

} // namespace surface
