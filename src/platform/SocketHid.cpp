/*
 * Presents a program behind a Unix stream socket, the surface, as a HID device. Connecting checks
 * the peer's user, waits for its hello frame and parses the report descriptor in it; only then
 * does a device exist. From there input frames are queued for readers and output reports are sent
 * as frames. One SurfaceFrameReader goes from the handshake into the device, so bytes that arrived
 * behind the hello are kept. Receiving and sending have separate locks, and FGone, once set by
 * either side, ends both.
 */
#include "platform/SocketHid.h"

#include "platform/UniqueFd.h"

#include <QLoggingCategory>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcSurface, "tavrin.hid.surface")

constexpr int HelloTimeoutMs = 500;
constexpr std::size_t ReceiveChunk = 4096;
constexpr char DefaultSocketName[] = "tavrin-surface.socket";

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as waiting without end. Parts of a
// millisecond are cut off: 0.9 ms left gives 0.
int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<std::int64_t>(left, 0));
}

// Turns a timeout into a fixed point in time, so that several waits within one operation share it.
// A negative timeout counts as 0.
Clock::time_point DeadlineIn(int timeoutMs) { return Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0)); }

// Tested on the raw byte, before it is cast to the enum.
bool IsFrameKind(std::uint8_t kind)
{
    return kind == static_cast<std::uint8_t>(SurfaceFrameKind::Hello) || kind == static_cast<std::uint8_t>(SurfaceFrameKind::Input) ||
           kind == static_cast<std::uint8_t>(SurfaceFrameKind::Output);
}

// Builds a hello payload; every field checks that it fits its length byte(s).
class HelloWriter {
public:
    void Byte(std::uint8_t value) { FBytes.push_back(value); }
    // Takes a size_t so that a length that is too large is noticed before it is narrowed. The high
    // byte goes first: 0x1234 is written as 0x12, 0x34.
    void Word(std::size_t value)
    {
        if (value > 0xFFFF)
            throw std::length_error("surface hello: a field is too long");
        Byte(static_cast<std::uint8_t>(value >> 8));
        Byte(static_cast<std::uint8_t>(value));
    }
    void ShortBytes(std::span<const std::uint8_t> bytes)
    {
        if (bytes.size() > 0xFF)
            throw std::length_error("surface hello: a text is longer than 255 bytes");
        Byte(static_cast<std::uint8_t>(bytes.size()));
        Append(bytes);
    }
    void ShortText(const std::string& text) { ShortBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())); }
    void Append(std::span<const std::uint8_t> bytes) { FBytes.insert(FBytes.end(), bytes.begin(), bytes.end()); }
    const std::vector<std::uint8_t>& Bytes() const { return FBytes; }

private:
    std::vector<std::uint8_t> FBytes;
};

// Reads a hello payload; every read checks that the bytes are there.
class HelloReader {
public:
    explicit HelloReader(std::span<const std::uint8_t> bytes) : FBytes(bytes) {}
    bool Byte(std::uint8_t& value)
    {
        if (FAt >= FBytes.size())
            return false;
        value = FBytes[FAt++];
        return true;
    }
    // The counterpart of HelloWriter::Word: the bytes 0x12, 0x34 give 0x1234.
    bool Word(std::uint16_t& value)
    {
        std::uint8_t high = 0, low = 0;
        if (!Byte(high) || !Byte(low))
            return false;
        value = static_cast<std::uint16_t>(high << 8 | low);
        return true;
    }
    bool Bytes(std::size_t count, std::vector<std::uint8_t>& out)
    {
        // FAt never passes the end, so the subtraction cannot wrap, whereas FAt + count could for
        // a huge count.
        if (FBytes.size() - FAt < count)
            return false;
        out.assign(FBytes.begin() + static_cast<std::ptrdiff_t>(FAt), FBytes.begin() + static_cast<std::ptrdiff_t>(FAt + count));
        FAt += count;
        return true;
    }
    bool ShortText(std::string& text)
    {
        std::uint8_t length = 0;
        std::vector<std::uint8_t> bytes;
        if (!Byte(length) || !Bytes(length, bytes))
            return false;
        text.assign(bytes.begin(), bytes.end());
        return true;
    }
    // Lets the decoder refuse a payload with bytes left over.
    bool AtEnd() const { return FAt == FBytes.size(); }

private:
    std::span<const std::uint8_t> FBytes;
    std::size_t FAt = 0;
};

// An index that occurs twice keeps the later text. A count of 0 is valid and leaves the map as it
// is.
bool ReadStrings(HelloReader& reader, std::map<int, std::string>& strings)
{
    std::uint8_t count = 0;
    if (!reader.Byte(count))
        return false;
    for (int i = 0; i < count; ++i) {
        std::uint8_t index = 0;
        std::string text;
        if (!reader.Byte(index) || !reader.ShortText(text))
            return false;
        strings[index] = std::move(text);
    }
    return true;
}

// Takes what the socket holds now into the reader; false when the peer closed the connection or it failed.
bool ReceiveAvailable(int socket, SurfaceFrameReader& reader)
{
    std::uint8_t chunk[ReceiveChunk];
    // At most one chunk per call; what is left keeps the socket readable for the next poll.
    const ssize_t n = ::recv(socket, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
        reader.Append(std::span(chunk, static_cast<std::size_t>(n)));
        return true;
    }
    // Having nothing to read, or being interrupted, leaves the connection usable. A result of 0 is
    // the peer's orderly close and gives false.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

bool WaitReadable(int socket, Clock::time_point deadline)
{
    pollfd fd{socket, POLLIN, 0};
    // Also true for a hang-up or an error on the socket, which the recv that follows then finds.
    return ::poll(&fd, 1, RemainingMs(deadline)) > 0;
}

std::optional<UniqueFd> ConnectTo(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty())
        return std::nullopt;
    // Leaves room for the terminating zero that the zeroed address supplies: with Linux's 108
    // bytes the longest path is 107.
    if (path.size() >= sizeof address.sun_path) {
        qCWarning(lcSurface, "%s: the socket path is too long", path.c_str());
        return std::nullopt;
    }
    std::copy(path.begin(), path.end(), address.sun_path);
    UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // On a Unix socket a non-blocking connect succeeds or fails at once, so there is no pending
    // connection to wait for.
    if (!socket.valid() || ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // No surface running: no socket, or one left behind by a surface that ended.
        if (errno != ENOENT && errno != ECONNREFUSED)
            qCWarning(lcSurface, "%s: no connection: %s", path.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    // Compared before anything is read, so a surface of another user does not get as far as the
    // hello.
    if (!PeerIsSameUser(socket.get())) {
        qCWarning(lcSurface, "%s: the surface runs as another user; it is not used", path.c_str());
        return std::nullopt;
    }
    return socket;
}

// A connected surface that said hello; the reader keeps what came after the hello.
struct SurfaceConnection {
    UniqueFd Socket;
    SurfaceHello Hello;
    HidCapabilities Caps;
    SurfaceFrameReader Reader;
};

std::optional<SurfaceHello> ReadHello(int socket, SurfaceFrameReader& reader, const std::string& path)
{
    // One deadline for the whole hello: if its first part takes 400 ms, 100 ms remain for the
    // rest. A surface that trickles bytes cannot extend it.
    const Clock::time_point deadline = DeadlineIn(HelloTimeoutMs);
    for (;;) {
        // The buffer is tried before the socket, and Malformed is asked only afterwards, because
        // it is Next that finds a bad header.
        if (std::optional<SurfaceFrame> frame = reader.Next()) {
            std::optional<SurfaceHello> hello;
            if (frame->Kind == SurfaceFrameKind::Hello)
                hello = DecodeSurfaceHello(frame->Payload);
            if (!hello)
                qCWarning(lcSurface, "%s: the surface did not start with a well-formed hello", path.c_str());
            return hello;
        }
        if (reader.Malformed()) {
            qCWarning(lcSurface, "%s: the surface sent a malformed frame", path.c_str());
            return std::nullopt;
        }
        if (!WaitReadable(socket, deadline) || !ReceiveAvailable(socket, reader)) {
            qCWarning(lcSurface, "%s: the surface did not say hello", path.c_str());
            return std::nullopt;
        }
    }
}

std::optional<SurfaceConnection> ConnectToSurface(const std::string& path)
{
    std::optional<UniqueFd> socket = ConnectTo(path);
    if (!socket)
        return std::nullopt;
    // Owns the socket from here on, so the early returns below close it.
    SurfaceConnection connection{std::move(*socket), {}, {}, {}};
    std::optional<SurfaceHello> hello = ReadHello(connection.Socket.get(), connection.Reader, path);
    if (!hello)
        return std::nullopt;
    std::string error;
    // Parsed before the connection is accepted, so a device has valid capabilities from the start.
    std::optional<HidCapabilities> caps = ParseHidReportDescriptor(hello->Descriptor, &error);
    if (!caps) {
        qCWarning(lcSurface, "%s: malformed report descriptor: %s", path.c_str(), error.c_str());
        return std::nullopt;
    }
    connection.Hello = std::move(*hello);
    connection.Caps = std::move(*caps);
    return connection;
}

// The prefix sets these paths apart from hidraw paths; HidrawAndSurfaceController::open chooses by
// it.
std::string SurfacePathOf(const std::string& socketPath) { return SurfacePathPrefix + socketPath; }

HidDeviceInfo InfoOf(const SurfaceConnection& connection, const std::string& socketPath)
{
    const SurfaceHello& hello = connection.Hello;
    return {SurfacePathOf(socketPath), hello.Manufacturer, hello.Product, hello.VendorId, hello.ProductId};
}

class SocketHidDevice : public IHidDevice {
public:
    // Takes over the parts of the connection. The eventfd starts at 0 and is therefore not
    // readable until abortReads. The body may call TakeFrames without the lock, as no other thread
    // can know the object yet.
    SocketHidDevice(SurfaceConnection connection, HidDeviceInfo info)
        : FSocket(std::move(connection.Socket)), FAbort(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), FInfo(std::move(info)),
          FCaps(std::move(connection.Caps)), FStrings(std::move(connection.Hello.Strings)), FReader(std::move(connection.Reader))
    {
        // Input reports that came with the hello.
        TakeFrames();
    }

    const HidDeviceInfo& info() const override { return FInfo; }
    const HidCapabilities& capabilities() const override { return FCaps; }
    std::string deviceString(int index) const override
    {
        const auto text = FStrings.find(index);
        return text == FStrings.end() ? std::string() : text->second;
    }

    // True when a report is queued; false on timeout, abort or an ended connection. Several
    // threads may wait at once: one polls the socket, the others sleep on FReceived, and whichever
    // wakes goes through the checks again. Once FGone is set, reports still queued are not handed
    // out.
    bool waitForInput(int timeoutMs) override
    {
        const Clock::time_point deadline = DeadlineIn(timeoutMs);
        std::unique_lock lock(FReceiveLock);
        // Makes sure the socket is looked at once even with a timeout of 0: the first pass polls,
        // the second finds the deadline over.
        bool polled = false;
        while (!FGone) {
            if (!FInputs.empty())
                return true;
            if (polled && Clock::now() >= deadline)
                return false;
            if (FReceiving) {
                // Another thread waits on the socket; it tells when it has taken something in.
                if (FReceived.wait_until(lock, deadline) == std::cv_status::timeout)
                    return !FGone && !FInputs.empty();
                // Another reader may have taken the report first, or the polling thread may have
                // stopped, in which case this thread takes over.
                continue;
            }
            polled = true;
            if (!PollAndReceive(lock, deadline))
                return false;
        }
        lock.unlock();
        // An ended connection stays readable; waiting only for the abort keeps a reading thread
        // from spinning until the device is released.
        pollfd abort{FAbort.get(), POLLIN, 0};
        ::poll(&abort, 1, RemainingMs(deadline));
        return false;
    }

    std::size_t readInputReport(std::span<std::uint8_t> report, int timeoutMs) override
    {
        if (report.empty() || !waitForInput(timeoutMs))
            return 0;
        // waitForInput has released the lock, so another reader may have emptied the queue in
        // between; that gives 0, like a timeout.
        std::lock_guard lock(FReceiveLock);
        if (FGone || FInputs.empty())
            return 0;
        const std::vector<std::uint8_t> input = std::move(FInputs.front());
        FInputs.pop_front();
        // As hidraw does: a report longer than the buffer is cut.
        const std::size_t length = std::min(input.size(), report.size());
        std::copy_n(input.begin(), length, report.begin());
        return length;
    }

    bool writeOutputReport(std::span<const std::uint8_t> report, int timeoutMs) override
    {
        // The size is checked here so that EncodeSurfaceFrame, which throws on a payload that is
        // too long, is not reached with one.
        if (report.empty() || report.size() > MaxSurfaceFramePayload || FGone)
            return false;
        const std::vector<std::uint8_t> frame = EncodeSurfaceFrame(SurfaceFrameKind::Output, report);
        std::lock_guard lock(FSendLock);
        // The time starts only when the send lock is held; waiting for another writer is not
        // counted.
        return Send(frame, DeadlineIn(timeoutMs));
    }

    // Nothing reads the eventfd back, so it stays readable and the abort is lasting: later polls
    // end at once too. Reports already queued can still be read.
    void abortReads() override
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(FAbort.get(), &one, sizeof one);
    }

private:
    UniqueFd FSocket;
    UniqueFd FAbort;
    const HidDeviceInfo FInfo;
    const HidCapabilities FCaps;
    const std::map<int, std::string> FStrings;
    // Atomic because the receiving and the sending side both use it, under different locks. It
    // does not go back to false.
    std::atomic<bool> FGone{false};
    std::mutex FReceiveLock; // what follows
    bool FReceiving = false; // a thread waits on the socket
    std::condition_variable FReceived;
    SurfaceFrameReader FReader;
    std::deque<std::vector<std::uint8_t>> FInputs;
    std::mutex FSendLock; // one frame at a time on the socket

    // One thread at a time waits on the socket, without the lock; false when the reads were aborted.
    // Called only while no report waits, so a surface that sends faster than the panel reads
    // fills its socket, not this process.
    bool PollAndReceive(std::unique_lock<std::mutex>& lock, Clock::time_point deadline)
    {
        FReceiving = true;
        // Released for the poll, so that other readers can enter and wait on FReceived. FReceiving
        // keeps them from the socket meanwhile.
        lock.unlock();
        pollfd fds[] = {{FAbort.get(), POLLIN, 0}, {FSocket.get(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, RemainingMs(deadline));
        lock.lock();
        FReceiving = false;
        // An abort wins over data that is ready at the same time; the data stays in the socket.
        const bool aborted = ready > 0 && fds[0].revents;
        if (ready > 0 && !aborted && !ReceiveAvailable(FSocket.get(), FReader))
            End("the surface closed the connection");
        else if (ready > 0 && !aborted)
            TakeFrames();
        // Also told after a timeout or an abort: a waiting thread may have time left and must then
        // do the polling itself.
        FReceived.notify_all();
        return !aborted;
    }

    void TakeFrames()
    {
        // One receive can bring several frames, or only part of one; the part stays in FReader
        // until the rest arrives.
        while (std::optional<SurfaceFrame> frame = FReader.Next()) {
            // After the hello only input reports are accepted, so a second hello ends the
            // connection as well.
            if (frame->Kind != SurfaceFrameKind::Input)
                return End("the surface sent a frame other than an input report");
            FInputs.push_back(std::move(frame->Payload));
        }
        if (FReader.Malformed())
            End("the surface sent a malformed frame");
    }

    // A frame cut short would leave the stream unreadable for the surface: the connection then ends.
    bool Send(std::span<const std::uint8_t> frame, Clock::time_point deadline)
    {
        std::size_t sent = 0;
        while (sent < frame.size() && !FGone) {
            // Starts behind what has already gone out. MSG_NOSIGNAL turns a write to a closed peer
            // into an error instead of a SIGPIPE that would end the process.
            const ssize_t n = ::send(FSocket.get(), frame.data() + sent, frame.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                End("the connection to the surface broke");
                return false;
            }
            pollfd fd{FSocket.get(), POLLOUT, 0};
            if (::poll(&fd, 1, RemainingMs(deadline)) <= 0) {
                // With nothing sent, only this report is lost and the connection stays usable.
                // With, say, 40 of 67 bytes out, the surface would take the next frame for the
                // missing 27.
                if (sent > 0)
                    End("the surface took only part of a report");
                return false;
            }
        }
        // The loop also stops when another thread sets FGone, and the frame may be incomplete
        // then.
        return sent == frame.size();
    }

    void End(const char* reason)
    {
        // The exchange lets only the first caller through, so one reason is logged although
        // readers and writers may notice the end together.
        if (FGone.exchange(true))
            return;
        // Shutting down instead of closing wakes threads that poll the socket, while the
        // descriptor stays theirs until the device is destroyed.
        qCWarning(lcSurface, "%s: %s", FInfo.Path.c_str(), reason);
        ::shutdown(FSocket.get(), SHUT_RDWR);
    }
};

} // namespace

// The header is the kind and the payload length, high byte first: 300 bytes of payload give the
// length bytes 0x01, 0x2C.
std::vector<std::uint8_t> EncodeSurfaceFrame(SurfaceFrameKind kind, std::span<const std::uint8_t> payload)
{
    if (payload.size() > MaxSurfaceFramePayload)
        throw std::length_error("surface frame: the payload is too long");
    std::vector<std::uint8_t> frame{static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(payload.size() >> 8),
                                    static_cast<std::uint8_t>(payload.size())};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

// The order of the fields is the wire format and must match DecodeSurfaceHello. A field that does
// not fit throws std::length_error, so no truncated hello is produced.
std::vector<std::uint8_t> EncodeSurfaceHello(const SurfaceHello& hello)
{
    HelloWriter writer;
    writer.Byte(SurfaceProtocolVersion);
    writer.Word(hello.VendorId);
    writer.Word(hello.ProductId);
    writer.ShortText(hello.Manufacturer);
    writer.ShortText(hello.Product);
    // The same limit that the decoder applies, so a descriptor written here is not refused there
    // for its size.
    if (hello.Descriptor.size() > MaxHidDescriptorSize)
        throw std::length_error("surface hello: the report descriptor is too long");
    writer.Word(hello.Descriptor.size());
    writer.Append(hello.Descriptor);
    if (hello.Strings.size() > 0xFF)
        throw std::length_error("surface hello: too many strings");
    writer.Byte(static_cast<std::uint8_t>(hello.Strings.size()));
    for (const auto& [index, text] : hello.Strings) {
        if (index < 0 || index > 0xFF)
            throw std::length_error("surface hello: a string index is out of range");
        writer.Byte(static_cast<std::uint8_t>(index));
        writer.ShortText(text);
    }
    return EncodeSurfaceFrame(SurfaceFrameKind::Hello, writer.Bytes());
}

std::optional<SurfaceHello> DecodeSurfaceHello(std::span<const std::uint8_t> payload)
{
    HelloReader reader(payload);
    SurfaceHello hello;
    std::uint8_t version = 0;
    std::uint16_t descriptorLength = 0;
    // Reads in wire order and stops at the first failure. The descriptor length is checked before
    // its bytes are copied, and AtEnd refuses a payload that goes on after the strings.
    const bool read = reader.Byte(version) && version == SurfaceProtocolVersion && reader.Word(hello.VendorId) &&
                      reader.Word(hello.ProductId) && reader.ShortText(hello.Manufacturer) && reader.ShortText(hello.Product) &&
                      reader.Word(descriptorLength) && descriptorLength <= MaxHidDescriptorSize &&
                      reader.Bytes(descriptorLength, hello.Descriptor) && ReadStrings(reader, hello.Strings) && reader.AtEnd();
    return read ? std::optional(std::move(hello)) : std::nullopt;
}

void SurfaceFrameReader::Append(std::span<const std::uint8_t> bytes)
{
    // After a bad header the frame boundaries are lost, so further bytes are dropped instead of
    // collected.
    if (!FMalformed)
        FBuffer.insert(FBuffer.end(), bytes.begin(), bytes.end());
}

// Gives one complete frame per call. Nothing comes back both while a frame is incomplete and after
// a malformed one; Malformed tells the two apart.
std::optional<SurfaceFrame> SurfaceFrameReader::Next()
{
    if (FMalformed || FBuffer.size() < SurfaceFrameHeaderSize)
        return std::nullopt;
    const std::uint8_t kind = FBuffer[0];
    const std::size_t length = static_cast<std::size_t>(FBuffer[1]) << 8 | FBuffer[2];
    const bool isReport = kind != static_cast<std::uint8_t>(SurfaceFrameKind::Hello);
    // Judged by the header alone, so a bad length is refused without waiting for its payload. An
    // empty hello passes here and fails in DecodeSurfaceHello, which needs the version byte.
    if (!IsFrameKind(kind) || length > MaxSurfaceFramePayload || (isReport && length == 0)) {
        FMalformed = true;
        FBuffer.clear();
        return std::nullopt;
    }
    // The header stays in the buffer and is examined again once more bytes have been appended.
    if (FBuffer.size() < SurfaceFrameHeaderSize + length)
        return std::nullopt;
    const auto payload = FBuffer.begin() + SurfaceFrameHeaderSize;
    SurfaceFrame frame{static_cast<SurfaceFrameKind>(kind),
                       std::vector<std::uint8_t>(payload, payload + static_cast<std::ptrdiff_t>(length))};
    // Removes just this frame; what follows it is the start of the next.
    FBuffer.erase(FBuffer.begin(), payload + static_cast<std::ptrdiff_t>(length));
    return frame;
}

bool PeerIsSameUser(int socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    // Compares with the effective user of this process. When the credentials cannot be read, the
    // peer counts as another user.
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// The explicit path comes first, then the user's runtime folder. A variable that is set but empty
// counts as unset, and with neither the result is an empty path, for which ConnectTo gives up
// without a warning.
std::string DefaultSurfaceSocketPath()
{
    if (const char* path = std::getenv("TAVRIN_SURFACE_SOCKET"); path && *path)
        return path;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::string(runtime) + "/" + DefaultSocketName;
    return {};
}

SocketHidController::SocketHidController(std::string socketPath) : FSocketPath(std::move(socketPath)) {}

std::vector<HidDeviceInfo> SocketHidController::enumerate()
{
    // Makes a real connection to learn the names and ids, and closes it again on return.
    const std::optional<SurfaceConnection> connection = ConnectToSurface(FSocketPath);
    if (!connection)
        return {};
    return {InfoOf(*connection, FSocketPath)};
}

std::unique_ptr<IHidDevice> SocketHidController::open(const std::string& path)
{
    // Only the path that enumerate reports for this socket is accepted.
    if (path != SurfacePathOf(FSocketPath))
        return nullptr;
    // A fresh connection with its own hello: the surface may have been replaced since enumerate.
    std::optional<SurfaceConnection> connection = ConnectToSurface(FSocketPath);
    if (!connection)
        return nullptr;
    // Built before the connection is moved into the device, since it copies texts out of the
    // hello.
    HidDeviceInfo info = InfoOf(*connection, FSocketPath);
    return std::make_unique<SocketHidDevice>(std::move(*connection), std::move(info));
}

std::vector<HidDeviceInfo> HidrawAndSurfaceController::enumerate()
{
    // Hidraw devices come first, so a caller that takes the first match prefers them to the
    // surface.
    std::vector<HidDeviceInfo> devices = FHidraw.enumerate();
    std::vector<HidDeviceInfo> surfaces = FSurfaces.enumerate();
    devices.insert(devices.end(), std::make_move_iterator(surfaces.begin()), std::make_move_iterator(surfaces.end()));
    return devices;
}

std::unique_ptr<IHidDevice> HidrawAndSurfaceController::open(const std::string& path)
{
    return path.starts_with(SurfacePathPrefix) ? FSurfaces.open(path) : FHidraw.open(path);
}

} // namespace platform
