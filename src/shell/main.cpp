// tavrin: the master control panel program.
#include "FCamSelection.h"
#include "FMain.h"
#include "uFormController.h"
#include "uOptions.h"
#include "uProgramHooks.h"

#include "FCriticalError.h"
#include "FNotification.h"
#include "uCallIndicator.h"
#include "uErrorLog.h"
#include "uNSLocalFunctions.h"
#include "uNSSystem.h"
#include "uSystemHelpers.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>
#include <stdexcept>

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

// SIGINT and SIGTERM end the program through its normal shutdown, so settings and pages are
// closed properly; the handler only writes to a pipe that the event loop watches.
int signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

void QuitOnSignals(QObject* context)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
}

void StartLeakChecker()
{
#if defined(__SANITIZE_ADDRESS__)
    std::fprintf(stderr, "tavrin: MEMCHECK: LeakSanitizer reports the memory still held when the program ends.\n");
#else
    std::fprintf(stderr, "tavrin: MEMCHECK: this build has no leak checker; build with scripts/build test to get one.\n");
#endif
}

int Run(const TOptions& options)
{
    const CallListScope callList; // the call state of all systems; the call function reports to it
    TPanelServices services;
    auto root = std::make_unique<TVek>(services);
    auto systems = std::make_unique<TAllSystems>();
    ConnectModelToPages();
    root->Start();
    FormController().ShowForm<TF_VideoAdjust>();
    if (options.ContinuousSearch)
        StartContinuousSearch();
    if (options.InjectFault)
        QTimer::singleShot(0, [] { throw std::runtime_error("Injected fault: the error log at work"); });
    const int result = QApplication::exec();
    FormController().FreeForms();
    DisconnectModelFromPages();
    root.reset();
    systems.reset();
    return result;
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
    if (AsksForMemCheck(arguments))
        StartLeakChecker();
    if (!options.Platform.empty())
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(options.Platform));

    TTavrinApplication app(argc, argv);
    QuitOnSignals(&app);
    ErrorLogSettings().ShowCriticalErrors = options.ShowCriticalErrors;
    InitErrorLog([] { return std::make_unique<TF_CriticalError>(); });
    SetServiceErrorReporter([](const std::string& text) { ShowNotification(0, QString::fromStdString(text)); });
    int result = 1;
    try {
        result = Run(options);
    } catch (const std::exception& e) {
        // A start-up that fails ends the program; the reason is kept in the log.
        LogMessage(QString("Start-up failed: %1").arg(e.what()));
        std::fprintf(stderr, "tavrin: start-up failed: %s\n", e.what());
    }
    DoneErrorLog();
    return result;
}
