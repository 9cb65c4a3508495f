/*
 * Puts a gamma ramp, and on X11 also a monitor time-out, on the screen through a back end that
 * CreateSystemDisplay picks by the name of the Qt platform. Both hardware back ends go through the
 * CRTCs, read the table size of each, fit the 256 entries to it with ResampleRamp and send one
 * table for red, green and blue alike. Refusals come back as false. The replies that xcb and
 * libdrm allocate belong to the caller and have to be released here.
 */
#include "platform/Display.h"

#include "platform/UniqueFd.h"

#include <QLoggingCategory>

#include <xcb/dpms.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xf86drmMode.h>

#include <algorithm>
#include <cstdlib>

#include <fcntl.h>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcDisplay, "tavrin.display")

// The X server of $DISPLAY through RandR and DPMS, on a connection of its own.
class XcbDisplay : public IDisplay {
public:
    // xcb_connect does not return null when no server answers; it returns a connection in an error
    // state. The object therefore exists even then, and the requests are guarded by HasExtension
    // or Root, which check that state first. The version reply is released unread, as only the
    // asking matters.
    XcbDisplay() : FConnection(xcb_connect(nullptr, nullptr))
    {
        // The server answers the CRTC requests only to clients that said they know them.
        if (HasExtension(&xcb_randr_id))
            std::free(xcb_randr_query_version_reply(FConnection, xcb_randr_query_version(FConnection, 1, 2), nullptr));
    }
    ~XcbDisplay() override { xcb_disconnect(FConnection); }
    XcbDisplay(const XcbDisplay&) = delete;
    XcbDisplay& operator=(const XcbDisplay&) = delete;

    bool setGammaRamp(const GammaRamp& ramp) override
    {
        xcb_window_t root = 0;
        if (!HasExtension(&xcb_randr_id) || !Root(root))
            return false;
        // The "current" request returns what the server already knows, without probing the outputs
        // again.
        auto* resources =
            xcb_randr_get_screen_resources_current_reply(FConnection, xcb_randr_get_screen_resources_current(FConnection, root), nullptr);
        if (!resources)
            return false;
        // Points into the reply, so resources may be released only after the loop.
        const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources);
        const int count = xcb_randr_get_screen_resources_current_crtcs_length(resources);
        // A screen without CRTCs counts as a failure. In the loop the call stands before the &&,
        // so a refusal does not keep the later CRTCs from being set: if the second of three
        // refuses, the first and third still get the ramp and the result is false.
        bool applied = count > 0;
        for (int i = 0; i < count; ++i)
            applied = SetCrtcGamma(crtcs[i], ramp) && applied;
        std::free(resources);
        return applied;
    }

    bool setMonitorTimeout(int seconds) override
    {
        if (!HasExtension(&xcb_dpms_id))
            return false;
        auto* capable = xcb_dpms_capable_reply(FConnection, xcb_dpms_capable(FConnection), nullptr);
        const bool hasDpms = capable && capable->capable;
        std::free(capable);
        if (!hasDpms)
            return false;
        // The protocol carries 16 bits, so longer times are cut to the maximum: 100000 seconds
        // become 65535.
        const auto timeout = static_cast<std::uint16_t>(std::min(seconds, 65535));
        // Standby, suspend and off get the same time, which satisfies the server's rule that none
        // of them may be shorter than the stage before it. A null error means the request was
        // accepted.
        xcb_generic_error_t* error = xcb_request_check(FConnection, xcb_dpms_set_timeouts_checked(FConnection, timeout, timeout, timeout));
        // DPMS is switched only once the times were accepted. Zero seconds switches it off
        // altogether, so the monitor stays on.
        if (!error)
            error =
                xcb_request_check(FConnection, seconds > 0 ? xcb_dpms_enable_checked(FConnection) : xcb_dpms_disable_checked(FConnection));
        std::free(error);
        return error == nullptr;
    }

    bool pointerPosition(int& x, int& y) override
    {
        xcb_window_t root = 0;
        if (!Root(root))
            return false;
        auto* pointer = xcb_query_pointer_reply(FConnection, xcb_query_pointer(FConnection, root), nullptr);
        if (!pointer)
            return false;
        // The coordinates are written only on success; after a false return the caller's values
        // are untouched.
        x = pointer->root_x;
        y = pointer->root_y;
        std::free(pointer);
        return true;
    }

private:
    xcb_connection_t* FConnection;

    // A request of an extension the server lacks would close the connection.
    bool HasExtension(xcb_extension_t* extension)
    {
        if (xcb_connection_has_error(FConnection))
            return false;
        // This data is cached by xcb and belongs to the connection, so unlike the replies it must
        // not be freed.
        const xcb_query_extension_reply_t* data = xcb_get_extension_data(FConnection, extension);
        return data && data->present;
    }

    // Yields the root window of the first screen the server lists; root is left alone when the
    // connection is broken or has no screen.
    bool Root(xcb_window_t& root)
    {
        if (xcb_connection_has_error(FConnection))
            return false;
        const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(FConnection));
        if (!screens.rem)
            return false;
        root = screens.data->root;
        return true;
    }

    bool SetCrtcGamma(xcb_randr_crtc_t crtc, const GammaRamp& ramp)
    {
        auto* size = xcb_randr_get_crtc_gamma_size_reply(FConnection, xcb_randr_get_crtc_gamma_size(FConnection, crtc), nullptr);
        const std::size_t entries = size ? size->size : 0;
        std::free(size);
        // A missing reply counts as size 0. ResampleRamp divides by size - 1, so a table needs at
        // least two entries.
        if (entries < 2)
            return false;
        const std::vector<std::uint16_t> table = ResampleRamp(ramp, entries);
        xcb_generic_error_t* error =
            xcb_request_check(FConnection, xcb_randr_set_crtc_gamma_checked(FConnection, crtc, static_cast<std::uint16_t>(entries),
                                                                            table.data(), table.data(), table.data()));
        std::free(error);
        return error == nullptr;
    }
};

// The CRTCs of a DRM device. Setting gamma needs the device's master or a driver that allows it
// without; a refusal leaves the screen as it was.
class DrmDisplay : public IDisplay {
public:
    explicit DrmDisplay(const std::string& device) : FDevice(device) {}

    bool setGammaRamp(const GammaRamp& ramp) override
    {
        // The device is opened anew for each ramp, so one that appears later can still be used.
        const UniqueFd fd(::open(FDevice.c_str(), O_RDWR | O_CLOEXEC));
        if (!fd.valid())
            return false;
        drmModeRes* resources = drmModeGetResources(fd.get());
        if (!resources)
            return false;
        bool applied = resources->count_crtcs > 0;
        for (int i = 0; i < resources->count_crtcs; ++i)
            applied = SetCrtcGamma(fd.get(), resources->crtcs[i], ramp) && applied;
        drmModeFreeResources(resources);
        return applied;
    }

    // The console's blanking is not the panel's to change.
    bool setMonitorTimeout(int) override { return false; }

private:
    std::string FDevice;

    static bool SetCrtcGamma(int fd, std::uint32_t crtcId, const GammaRamp& ramp)
    {
        drmModeCrtc* crtc = drmModeGetCrtc(fd, crtcId);
        // The size has to be read before the CRTC is freed. A CRTC that cannot be read, or has
        // fewer than two entries, becomes 0 and is refused below.
        const std::size_t entries = crtc && crtc->gamma_size > 1 ? static_cast<std::size_t>(crtc->gamma_size) : 0;
        drmModeFreeCrtc(crtc);
        if (entries == 0)
            return false;
        std::vector<std::uint16_t> table = ResampleRamp(ramp, entries);
        return drmModeCrtcSetGamma(fd, crtcId, static_cast<std::uint32_t>(entries), table.data(), table.data(), table.data()) == 0;
    }
};

} // namespace

bool RecordingDisplay::setGammaRamp(const GammaRamp& ramp)
{
    // A refused ramp is not recorded, so Ramps holds just the accepted ones, in order.
    if (!AcceptsRamps)
        return false;
    Ramps.push_back(ramp);
    return true;
}

bool RecordingDisplay::setMonitorTimeout(int seconds)
{
    if (!AcceptsTimeouts)
        return false;
    Timeouts.push_back(seconds);
    return true;
}

bool RecordingDisplay::pointerPosition(int& x, int& y)
{
    // Unlike XcbDisplay, this writes the coordinates even when it returns false.
    x = PointerX;
    y = PointerY;
    return HasPointer;
}

// Takes the nearest ramp entry for each place, without interpolating; adding half the divisor
// rounds instead of cutting off. With 256 entries the ramp comes out unchanged. With 1024, place 2
// gives (510 + 511) / 1023 = 0, place 3 gives (765 + 511) / 1023 = 1, and place 1023 gives 255, so
// both ends are kept. A size of 1 would divide by zero, so callers must rule it out.
std::vector<std::uint16_t> ResampleRamp(const GammaRamp& ramp, std::size_t size)
{
    std::vector<std::uint16_t> table(size);
    const std::size_t last = ramp.size() - 1;
    for (std::size_t i = 0; i < size; ++i)
        table[i] = ramp[(i * last + (size - 1) / 2) / (size - 1)];
    return table;
}

// The result is not null even if the X server or the DRM device cannot be reached; such a display
// simply refuses each request.
std::unique_ptr<IDisplay> CreateSystemDisplay(const std::string& qtPlatform, const std::string& drmDevice)
{
    if (qtPlatform == "xcb")
        return std::make_unique<XcbDisplay>();
    if (qtPlatform == "linuxfb" || qtPlatform == "eglfs")
        return std::make_unique<DrmDisplay>(drmDevice);
    qCInfo(lcDisplay, "the platform \"%s\" has no gamma: display settings are stored only", qtPlatform.c_str());
    return std::make_unique<RecordingDisplay>();
}

} // namespace platform
