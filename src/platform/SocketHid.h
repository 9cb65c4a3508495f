#pragma once
// Control surfaces that are programs (the virtual surface, tools/surface) rather than USB boards:
// the surface listens on a Unix local socket and the panel connects to it as to a HID device.
//
// Every message on the socket is one frame:
//   kind (1 byte) | payload length (2 bytes, most significant first) | payload
// Kinds:
//   'H' hello, surface -> panel, the first frame of every connection, sent at once on accept:
//       version (1 byte, 1) | vendor id (2) | product id (2)
//       | manufacturer length (1) | manufacturer | product length (1) | product
//       | report descriptor length (2) | report descriptor
//       | string count (1) | per string: index (1) | length (1) | text
//   'I' input report, surface -> panel: the report, report id first (at least the id byte)
//   'O' output report, panel -> surface: the report, report id first (at least the id byte)
// Numbers are most significant byte first. A frame of an unknown kind, a payload longer than
// MaxSurfaceFramePayload, an empty report, a malformed hello or a frame the receiving side does
// not expect ends the connection. Both sides only talk to a peer of their own user.
//
// Connections are cheap: the panel connects once to list the surface (reading its hello) and once
// more to open it. Input reports go to every connected panel; the reply to a bridge request goes
// to the connection that sent it.

#include "platform/Hid.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

enum class SurfaceFrameKind : std::uint8_t { Hello = 'H', Input = 'I', Output = 'O' };

constexpr std::size_t SurfaceFrameHeaderSize = 3;
constexpr std::size_t MaxSurfaceFramePayload = 8192;
constexpr std::uint8_t SurfaceProtocolVersion = 1;
// Paths of surfaces in HidDeviceInfo: this prefix, then the socket's path.
inline constexpr char SurfacePathPrefix[] = "surface:";

struct SurfaceFrame {
    SurfaceFrameKind Kind;
    std::vector<std::uint8_t> Payload;
};

struct SurfaceHello {
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
    std::string Manufacturer;
    std::string Product;
    std::vector<std::uint8_t> Descriptor;
    std::map<int, std::string> Strings;

    bool operator==(const SurfaceHello&) const = default;
};

// A whole frame, header included. Throws std::length_error for a payload longer than a frame holds.
std::vector<std::uint8_t> EncodeSurfaceFrame(SurfaceFrameKind kind, std::span<const std::uint8_t> payload);
// The hello frame; throws std::length_error for texts, descriptor or strings longer than it holds.
std::vector<std::uint8_t> EncodeSurfaceHello(const SurfaceHello& hello);
// Nullopt for a payload that is not exactly one well-formed hello.
std::optional<SurfaceHello> DecodeSurfaceHello(std::span<const std::uint8_t> payload);

// Cuts the byte stream of a connection into frames.
class SurfaceFrameReader {
public:
    void Append(std::span<const std::uint8_t> bytes);
    // The next complete frame; nullopt when more bytes are needed or the stream is malformed.
    std::optional<SurfaceFrame> Next();
    // A malformed frame was met; the stream stays malformed.
    bool Malformed() const { return FMalformed; }

private:
    std::vector<std::uint8_t> FBuffer;
    bool FMalformed = false;
};

// True when the peer of a connected local socket runs as this process's user.
bool PeerIsSameUser(int socket);

// $TAVRIN_SURFACE_SOCKET, else "tavrin-surface.socket" in $XDG_RUNTIME_DIR; empty without either.
std::string DefaultSurfaceSocketPath();

// The surface listening on one socket. Its device reads run in one thread while another writes,
// as with hidraw; a connection that ends or breaks the protocol makes every transfer fail.
class SocketHidController : public IHidController {
public:
    explicit SocketHidController(std::string socketPath = DefaultSurfaceSocketPath());

    const std::string& socketPath() const { return FSocketPath; }
    // The surface when one answers on the socket with a hello; nothing otherwise.
    std::vector<HidDeviceInfo> enumerate() override;
    std::unique_ptr<IHidDevice> open(const std::string& path) override;

private:
    std::string FSocketPath;
};

// The hidraw devices and the surface socket together; a device's path tells whose it is.
class HidrawAndSurfaceController : public IHidController {
public:
    std::vector<HidDeviceInfo> enumerate() override;
    std::unique_ptr<IHidDevice> open(const std::string& path) override;

private:
    HidrawController FHidraw;
    SocketHidController FSurfaces;
};

} // namespace platform
