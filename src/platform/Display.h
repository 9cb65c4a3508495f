#pragma once
// The panel's screen: its gamma ramp (brightness, contrast and gamma are made of it) and the time
// after which the monitor switches itself off.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// 256 entries from black to white, each 0 to 65535, the same for red, green and blue.
using GammaRamp = std::array<std::uint16_t, 256>;

class IDisplay {
public:
    virtual ~IDisplay() = default;
    // False when the display takes no gamma ramp; it is then left as it was.
    virtual bool setGammaRamp(const GammaRamp& ramp) = 0;
    // Switches the monitor off after so many seconds without input, never for 0; false where the
    // display has no such time-out.
    virtual bool setMonitorTimeout(int seconds) = 0;
    // Where the pointer is on the screen, for input that reaches other programs' windows (a
    // touch on the screen saver); false where the panel sees all input itself.
    virtual bool pointerPosition(int& /*x*/, int& /*y*/) { return false; }
};

// Keeps what it was given without showing it: the display of a platform without gamma (offscreen,
// vnc), and the recorder of tests, which may also refuse.
class RecordingDisplay : public IDisplay {
public:
    bool setGammaRamp(const GammaRamp& ramp) override;
    bool setMonitorTimeout(int seconds) override;
    bool pointerPosition(int& x, int& y) override;

    std::vector<GammaRamp> Ramps;
    std::vector<int> Timeouts;
    bool AcceptsRamps = true;
    bool AcceptsTimeouts = true;
    // A pointer that a test moves; none by default.
    bool HasPointer = false;
    int PointerX = 0;
    int PointerY = 0;
};

// The display of the Qt platform the program runs on: X11 RandR gamma and DPMS on "xcb", DRM/KMS
// gamma on "linuxfb" and "eglfs" (on the device drmDevice), stored only on any other.
std::unique_ptr<IDisplay> CreateSystemDisplay(const std::string& qtPlatform, const std::string& drmDevice = "/dev/dri/card0");

// The gamma table of a CRTC with size entries, sampled from the ramp.
std::vector<std::uint16_t> ResampleRamp(const GammaRamp& ramp, std::size_t size);

} // namespace platform
