// tavrin: the master control panel program.
#include "shell/FCamSelection.h"
#include "shell/FMain.h"
#include "shell/uFormController.h"
#include "shell/uOptions.h"
#include "shell/uProgramHooks.h"

#include "automation/uCameraProxyCtl.h"
#include "automation/uRemoteApi.h"
#include "automation/uTallyListener.h"
#include "automation/uVekStatus.h"
#include "common/uProgramInstaller.h"
#include "common/uSystemHelpers.h"
#include "controls/FNotification.h"
#include "device/uNSDownloadSrv.h"
#include "device/uNSLocalFunctions.h"
#include "device/uPanelPorts.h"
#include "hardware/uDownloadUsb.h"
#include "hardware/uUSB.h"
#include "hardware/uUSBWidgets.h"
#include "log/FCriticalError.h"
#include "log/uErrorLog.h"
#include "model/uNSSystem.h"
#include "platform/AddressConfigurator.h"
#include "platform/KeptMachine.h"
#include "platform/Platform.h"
#include "settings/uIPSettings.h"
#include "settings/uSoftwareUpdate.h"
#include "settings/uVekSWSettings.h"
#include "settings/uVekNetconfig.h"
#include "widgets/uCallIndicator.h"

#include <QApplication>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The message loop: an exception that escapes an event handler is logged and the loop goes on.
class TTavrinApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            HandleException(e);
        } catch (...) {
            HandleException();
        }
        return false;
    }
};

// ------------------------------------------------------------------------------ the ending

// SIGINT, SIGTERM and SIGHUP end the program through its normal shutdown: the handler only writes
// to a pipe that the event loop watches, and the loop ends. The first signal asks for the stop;
// later ones find it under way and do nothing, so a shutdown never starts twice.
std::atomic<bool> stopRequested{false};
int signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    if (stopRequested.exchange(true))
        return;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void QuitOnSignals(QObject* context)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, [] { QCoreApplication::exit(0); });
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, OnSignal);
}

// Qt's xcb platform calls exit() from inside the event loop when the connection to the X server
// breaks. exit() runs the destructors of static objects while the pages, the model and its links
// still live on the stack of Run; the static form controller would then destroy the pages after
// Qt's own statics are gone (hiding a page reassigns Qt's already destroyed last-mouse-receiver
// pointer, which releases a widget's weak reference a second time: heap corruption). So an exit()
// while the program runs ends the process at once, before the static objects made ahead of the
// loop are destroyed. Nothing is lost: the error log and the settings are on disk as soon as they
// change; only the standard streams need flushing.
std::atomic<bool> endAtOnceOnExit{false};

void EndAtOnce(int status, void*)
{
    if (!endAtOnceOnExit)
        return;
    std::fprintf(stderr, "tavrin: ended from inside the event loop (status %d), without the shutdown\n", status);
    std::fflush(nullptr);
    std::_Exit(stopRequested ? 0 : status); // a stop that was asked for stays a normal stop
}

// Called just before the loop: exit handlers run in reverse order of registration, so this one
// runs before the destructors of everything the start-up has made.
void EndAtOnceOnExit()
{
    endAtOnceOnExit = ::on_exit(EndAtOnce, nullptr) == 0;
}

void StartLeakChecker()
{
#if defined(__SANITIZE_ADDRESS__)
    std::fprintf(stderr, "tavrin: MEMCHECK: LeakSanitizer reports the memory still held when the program ends.\n");
#else
    std::fprintf(stderr, "tavrin: MEMCHECK: this build has no leak checker; build with scripts/build test to get one.\n");
#endif
}

// The vision mixer's tally, when a port is given or set; it goes before the systems it lights.
std::unique_ptr<TTallyListener> StartTallyListener(const TOptions& options)
{
    TTallySettings settings = ReadTallySettings();
    if (PanelPorts().Tally)
        settings.Port = PanelPorts().Tally;
    if (!options.TslSources.empty())
        settings.Sources = ParseTallySources(options.TslSources);
    if (!settings.Port)
        return nullptr;
    auto listener = std::make_unique<TTallyListener>(
        [](int number) { return AllSystems() ? AllSystems()->SystemByNumber(number) : nullptr; }, settings.Sources);
    listener->SetSenders(settings.Senders);
    listener->Start(settings.Port, PanelPorts().ListenAddress);
    return listener;
}

// The remote API for automation, when a port is given; it goes before the systems it serves.
std::unique_ptr<TRemoteApi> StartRemoteApi(const TOptions& options, TAllSystems& systems)
{
    if (!options.ApiPort)
        return nullptr;
    auto api = std::make_unique<TRemoteApi>(
        systems, TRemoteApiSettings{.Port = options.ApiPort, .Token = options.ApiToken, .ListenAddress = PanelPorts().ListenAddress});
    QString error;
    if (!api->Start(error)) {
        LogMessage("The remote API cannot start: " + error);
        return nullptr;
    }
    // A client chose another current camera: the video adjust page shows it, as after a tap.
    api->OnCurrentChanged = [](int) {
        if (auto* page = dynamic_cast<TF_VideoAdjust*>(FormController().Current()))
            page->RefreshPage(nullptr);
    };
    return api;
}

int Run(const TOptions& options)
{
    platform::KeptMachine keptMachine(&platform::Display());
    platform::KeptAddressConfigurator keptAddresses;
    std::optional<platform::ScopedPlatform> keep;
    if (options.KeepMachine)
        keep.emplace(platform::ScopedPlatform::Services{
            .identity = &keptMachine, .power = &keptMachine, .serviceManager = &keptMachine, .addresses = &keptAddresses,
            .display = &keptMachine, .touchCalibrator = &keptMachine});
    // The panel's address is settled before anything listens or shows.
    FirstStartAutoIP();
    StartupAutoIP();
    const CallListScope callList; // the call state of all systems; the call function reports to it
    // The control surface comes first: on a device change it scans before the panel's own
    // functions are built again from what it found.
    TUSB usb;
    TUSBWidgets knobs(&usb);
    TPanelPCServices services(usb);
    services.OnSkinChange = [] { FormController().BroadcastSkinChange(); };
    knobs.OnActivity = [&services] { services.UserActivity(); }; // a knob turn ends the screen saver
    TDownloadUsb usbBridge(usb);
    std::unique_ptr<TVek> root;
    std::unique_ptr<TAllSystems> systems;
    // However Run ends, the pages go first, then the root object, then the registry with its links.
    const auto shutdown = qScopeGuard([&] {
        FormController().FreeForms();
        DisconnectModelFromPages();
        root.reset();
        systems.reset();
    });
    root = std::make_unique<TVek>(services);
    root->DownloadServer().SetUsbDevice(&usbBridge);
    root->DownloadServer().OnFailure = [](const std::string& text) { ShowNotification(NotifyError, QString::fromStdString(text)); };
    root->DownloadServer().CheckOSVersion = [](const TBuffer& program, std::string& required) { return CheckOSVersion(program, required); };
    TNetconfig netconfig(services);
    netconfig.SetUSBControl(&usb);
    netconfig.Start();
    systems = std::make_unique<TAllSystems>();
    const std::unique_ptr<TTallyListener> tally = StartTallyListener(options);
    const std::unique_ptr<TRemoteApi> api = StartRemoteApi(options, *systems);
    TPanelBoardFacts panelFacts(services);
    TAutomationServer automation(panelFacts);
    TAutomationBus bus = TAutomationBus::Session;
    ParseAutomationBus(options.AutomationBus, bus);
    automation.Start(bus);
    // Ending, the panel stops its monitoring agent before its status object leaves the bus.
    const auto closeAutomation = qScopeGuard([&automation] {
        StopServiceByName("SNMP");
        automation.ZeroObjectCount();
    });
    ConnectModelToPages();
    root->Start();
    FormController().ShowForm<TF_VideoAdjust>();
    QTimer::singleShot(0, [] { ConfirmProgramStarted(RunningProgramPath()); });
    if (options.ContinuousSearch)
        StartContinuousSearch();
    if (options.InjectFault)
        QTimer::singleShot(0, [] { throw std::runtime_error("Injected fault: the error log at work"); });
    EndAtOnceOnExit();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv, argv + argc);
    TOptions options;
    std::string text;
    switch (ParseOptions(arguments, options, text)) {
    case TParseResult::Help:
        std::fputs(text.c_str(), stdout);
        return 0;
    case TParseResult::Error:
        std::fputs(text.c_str(), stderr);
        return 2;
    case TParseResult::Run:
        break;
    }
    // A program that came over the network or on a stick takes this one's place first.
    ApplyPendingProgram(RunningProgramPath(), [argv](const std::string& program) {
        ::execv(program.c_str(), argv);
        return false;
    });
    if (AsksForMemCheck(arguments))
        StartLeakChecker();
    if (!options.Platform.empty())
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(options.Platform));

    int result = 1;
    {
        TTavrinApplication app(argc, argv);
        QuitOnSignals(&app);
        ErrorLogSettings().ShowCriticalErrors = options.ShowCriticalErrors;
        InitErrorLog([] { return std::make_unique<TF_CriticalError>(); });
        SetServiceErrorReporter([](const std::string& text) { ShowNotification(0, QString::fromStdString(text)); });
        try {
            result = Run(options);
        } catch (const std::exception& e) {
            // A start-up that fails ends the program; the reason is kept in the log.
            LogMessage(QString("Start-up failed: %1").arg(e.what()));
            std::fprintf(stderr, "tavrin: start-up failed: %s\n", e.what());
        }
        DoneErrorLog();
    }
    // The pages, the model and the application object are gone: the static objects may go as usual.
    endAtOnceOnExit = false;
    return result;
}
