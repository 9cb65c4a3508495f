/*
 * Turns three separate signals, udev events for USB and hidraw devices, changes of the mount table
 * and a changed surface socket file, into one notification that carries no detail. Each source
 * hangs on a Qt object created during construction, so its events come through the event loop and
 * end in NotifyDevicesChanged, which calls the subscribed handlers. The mount and socket sources
 * are set up before udev, so they work even where udev does not. A subscriber has to look for
 * itself at what has changed.
 */
#include "platform/DeviceWatcher.h"

#include "platform/SocketHid.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <libudev.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcDevices, "tavrin.devices")

class UdevDeviceWatcher : public IDeviceWatcher {
public:
    UdevDeviceWatcher()
    {
        WatchMounts();
        WatchSurfaceSocket();
        FUdev = udev_new();
        FMonitor = FUdev ? udev_monitor_new_from_netlink(FUdev, "udev") : nullptr;
        // The filters add up, so a device of either subsystem passes. They have to be in place
        // before receiving is enabled. After a failure FNotifier stays empty, and the destructor
        // still releases whatever was created.
        if (!FMonitor || udev_monitor_filter_add_match_subsystem_devtype(FMonitor, "usb", nullptr) < 0 ||
            udev_monitor_filter_add_match_subsystem_devtype(FMonitor, "hidraw", nullptr) < 0 ||
            udev_monitor_enable_receiving(FMonitor) < 0) {
            qCWarning(lcDevices) << "device changes cannot be watched (udev unavailable); plugged devices are seen at start only";
            return;
        }
        FNotifier = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(FMonitor), QSocketNotifier::Read);
        QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { Receive(); });
    }

    ~UdevDeviceWatcher() override
    {
        // Each notifier goes before the descriptor it watches is closed, and the monitor before
        // the udev context it was made from.
        FMountNotifier.reset();
        if (FMounts >= 0)
            ::close(FMounts);
        FNotifier.reset();
        if (FMonitor)
            udev_monitor_unref(FMonitor);
        if (FUdev)
            udev_unref(FUdev);
    }

private:
    udev* FUdev = nullptr;
    udev_monitor* FMonitor = nullptr;
    std::unique_ptr<QSocketNotifier> FNotifier;
    int FMounts = -1;
    std::unique_ptr<QSocketNotifier> FMountNotifier;
    std::string FSurfaceSocket;
    // The inode seen last, or 0 while there is no socket file; a change is judged against it.
    ino_t FSurfaceInode = 0;
    std::unique_ptr<QFileSystemWatcher> FSurfaceFolder;

    // A virtual control surface comes with its socket file and goes with it; one that starts
    // again replaces the file, which changes its inode.
    void WatchSurfaceSocket()
    {
        FSurfaceSocket = DefaultSurfaceSocketPath();
        if (FSurfaceSocket.empty())
            return;
        FSurfaceInode = SurfaceInode();
        // The folder is watched rather than the file, because the file may not exist yet and a
        // watch on it would end when it is removed.
        FSurfaceFolder = std::make_unique<QFileSystemWatcher>(QStringList{QFileInfo(QString::fromStdString(FSurfaceSocket)).absolutePath()});
        QObject::connect(FSurfaceFolder.get(), &QFileSystemWatcher::directoryChanged, [this] {
            // Any other file created or removed in the folder lands here too, so only a different
            // inode counts: 0 to 812 is a surface that came, 812 to 0 one that went.
            if (const ino_t inode = SurfaceInode(); inode != FSurfaceInode) {
                FSurfaceInode = inode;
                NotifyDevicesChanged();
            }
        });
    }

    // 0 without a socket file.
    ino_t SurfaceInode() const
    {
        struct stat st {};
        return ::stat(FSurfaceSocket.c_str(), &st) == 0 ? st.st_ino : 0;
    }

    // A stick's drive is ready only once it is mounted, which comes after its USB event: the
    // mount table signals every mount and unmount as a priority event on its file.
    void WatchMounts()
    {
        FMounts = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (FMounts < 0) {
            qCWarning(lcDevices) << "mounted drives cannot be watched (no /proc/self/mountinfo)";
            return;
        }
        ReadMounts();
        FMountNotifier = std::make_unique<QSocketNotifier>(FMounts, QSocketNotifier::Exception);
        QObject::connect(FMountNotifier.get(), &QSocketNotifier::activated, [this] {
            ReadMounts();
            NotifyDevicesChanged();
        });
    }

    // The change stays signalled until the table has been read from its start.
    void ReadMounts()
    {
        char buffer[4096];
        ::lseek(FMounts, 0, SEEK_SET);
        while (::read(FMounts, buffer, sizeof buffer) > 0) {
        }
    }

    void Receive()
    {
        bool any = false;
        // Takes everything that is queued, so a device that raises several events at once causes
        // one notification. The devices themselves are not looked at and are released immediately.
        while (udev_device* device = udev_monitor_receive_device(FMonitor)) {
            udev_device_unref(device);
            any = true;
        }
        if (any)
            NotifyDevicesChanged();
    }
};

} // namespace

void IDeviceWatcher::Subscribe(const void* owner, std::function<void()> handler) { FSubscriptions.push_back({owner, std::move(handler)}); }

void IDeviceWatcher::Unsubscribe(const void* owner)
{
    FSubscriptions.erase(std::remove_if(FSubscriptions.begin(), FSubscriptions.end(), [owner](const Subscription& s) { return s.owner == owner; }),
                         FSubscriptions.end());
}

void IDeviceWatcher::NotifyDevicesChanged()
{
    // By index: a handler may subscribe or unsubscribe.
    for (std::size_t i = 0; i < FSubscriptions.size(); ++i) {
        // The handler is copied because a subscription made inside it may move the vector's
        // elements, which would destroy the function while it runs.
        if (auto handler = FSubscriptions[i].handler)
            handler();
    }
}

std::unique_ptr<IDeviceWatcher> CreateSystemDeviceWatcher() { return std::make_unique<UdevDeviceWatcher>(); }

} // namespace platform
