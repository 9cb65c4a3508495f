#pragma once
// The two ways the surface reaches the panel: a kernel HID device made through /dev/uhid (the
// panel reads it through hidraw as it reads the real board), or the local socket of the panel's
// socket HID backend. Either serves the board in a thread of its own: knob reports go out at most
// every KnobReportIntervalMs, output reports come in and bridge requests are answered.

#include "SurfaceBoard.h"

#include "platform/SocketHid.h"
#include "platform/UniqueFd.h"

#include <atomic>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace surface {

class SurfaceBackend {
public:
    virtual ~SurfaceBackend();
    SurfaceBackend(const SurfaceBackend&) = delete;
    SurfaceBackend& operator=(const SurfaceBackend&) = delete;

    // Starts serving; false, and why, when it cannot.
    bool Start(std::string& error);
    // Ends serving; the panel sees the surface go. Safe to call more than once.
    void Stop();
    // "uhid", or "socket" and the socket's path.
    virtual std::string Description() const = 0;

protected:
    explicit SurfaceBackend(SurfaceBoard& board);
    SurfaceBoard& Board() const { return FBoard; }

    virtual bool Open(std::string& error) = 0;
    // Waits up to timeoutMs for traffic from the panel, or until stopFd is readable, and handles it.
    virtual void Serve(int stopFd, int timeoutMs) = 0;
    virtual void SendInput(const Report& report) = 0;
    virtual void Close() = 0;

private:
    SurfaceBoard& FBoard;
    platform::UniqueFd FStop;
    std::atomic<bool> FStopping{false};
    std::thread FThread;

    void Run();
};

// The local socket of the panel's socket HID backend. The socket file appears only once it
// accepts connections and goes when the server stops.
class SurfaceSocketServer : public SurfaceBackend {
public:
    SurfaceSocketServer(SurfaceBoard& board, std::string path);
    ~SurfaceSocketServer() override;

    std::string Description() const override { return "socket " + FPath; }

protected:
    bool Open(std::string& error) override;
    void Serve(int stopFd, int timeoutMs) override;
    void SendInput(const Report& report) override;
    void Close() override;

private:
    struct Client {
        platform::UniqueFd Socket;
        platform::SurfaceFrameReader Reader;
        bool Ended = false;
    };

    const std::string FPath;
    const std::vector<std::uint8_t> FHello;
    platform::UniqueFd FListener;
    ino_t FInode = 0;
    // Touched by the serving thread only.
    std::vector<Client> FClients;

    bool ClearStaleSocket(std::string& error);
    void AcceptAll();
    void Receive(Client& client);
    void Send(Client& client, std::span<const std::uint8_t> frame);
};

// A kernel HID device of bus USB named "Velmora Vek3 i/o".
class UhidSurface : public SurfaceBackend {
public:
    explicit UhidSurface(SurfaceBoard& board, std::string devicePath = "/dev/uhid");
    ~UhidSurface() override;

    // Whether the device file can be opened for writing.
    static bool Available(const std::string& devicePath = "/dev/uhid");
    std::string Description() const override { return "uhid"; }

protected:
    bool Open(std::string& error) override;
    void Serve(int stopFd, int timeoutMs) override;
    void SendInput(const Report& report) override;
    void Close() override;

private:
    const std::string FDevicePath;
    platform::UniqueFd FDevice;

    void HandleEvent();
    void TakeOutput(std::span<const std::uint8_t> report);
};

} // namespace surface
