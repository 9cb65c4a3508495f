// surface: the panel's control surface board as a window, for machines without the board. Through
// /dev/uhid it is a real kernel HID device; where that cannot be opened it serves the panel on a
// local socket. Prints "surface: uhid" or "surface: socket PATH" once it serves, and ends on
// SIGINT or SIGTERM (removing its socket).
#include "SurfaceBackends.h"
#include "SurfaceBoard.h"
#include "SurfaceWindow.h"

#include "platform/SocketHid.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr double LowestTemperature = 0;
constexpr double HighestTemperature = 125;

// Global because a signal handler is given nothing but the signal number; -1 until QuitOnSignals
// has opened it.
int QuitEvent = -1;

void RequestQuit(int)
{
    // An eventfd takes exactly eight bytes, which it adds to its counter. The handler does no more
    // than this write, because write may be called in a signal handler and Qt's functions may not.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(QuitEvent, &one, sizeof one);
}

// SIGINT and SIGTERM end the event loop, so the socket is removed and the picture taken.
void QuitOnSignals(QApplication& app)
{
    QuitEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Without the descriptor no handler is installed, so the signals keep the action they had.
    if (QuitEvent < 0)
        return;
    // The counter is never read back, so the descriptor stays readable once a signal has come. A
    // signal that arrives before the event loop runs is therefore not lost: the notifier fires as
    // soon as the loop starts.
    auto* notifier = new QSocketNotifier(QuitEvent, QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QApplication::quit);
    struct sigaction action {};
    action.sa_handler = RequestQuit;
    sigemptyset(&action.sa_mask);
    // Installed last, when the descriptor the handler writes to is open and watched.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Returns false so that a parser can report and fail in one statement; StartBackend uses it only
// for the message.
bool Fail(const QString& message)
{
    std::fprintf(stderr, "surface: %s\n", qPrintable(message));
    return false;
}

bool ParseBoardOptions(const QCommandLineParser& parser, surface::SurfaceBoard::Options& options)
{
    if (parser.isSet("serial")) {
        const QStringList identities = parser.value("serial").split(',');
        if (identities.size() > 2)
            return Fail("--serial takes one identity, or two separated by a comma");
        // With a single identity the front and the back of the list are the same entry, so both
        // boards get it; "A,B" gives A to the first and B to the second.
        options.FirstIdentity = identities.front().toStdString();
        options.SecondIdentity = identities.back().toStdString();
        if (!surface::IsValidIdentity(options.FirstIdentity) || !surface::IsValidIdentity(options.SecondIdentity))
            return Fail(QString("an identity is 1 to %1 printable characters without blanks").arg(surface::IdentityLength));
    }
    if (parser.isSet("temperature")) {
        bool ok = false;
        options.Temperature = parser.value("temperature").toDouble(&ok);
        if (!ok || options.Temperature < LowestTemperature || options.Temperature > HighestTemperature)
            return Fail(QString("--temperature must be a number of degrees from %1 to %2").arg(LowestTemperature).arg(HighestTemperature));
    }
    return true;
}

// /dev/uhid when it can be opened for writing, else the local socket.
std::unique_ptr<surface::SurfaceBackend> StartBackend(const QCommandLineParser& parser, surface::SurfaceBoard& board)
{
    std::string error;
    if (!parser.isSet("no-uhid") && surface::UhidSurface::Available()) {
        auto uhid = std::make_unique<surface::UhidSurface>(board);
        // A device that is available may still fail to start. That is reported but does not end
        // the program: the object is destroyed at the end of this block and the socket takes over.
        if (uhid->Start(error))
            return uhid;
        Fail(QString::fromStdString(error) + "; serving on the socket instead");
    }
    // An explicit --socket wins over the default path, which may come back empty.
    const std::string path = parser.isSet("socket") ? parser.value("socket").toStdString() : platform::DefaultSurfaceSocketPath();
    if (path.empty()) {
        Fail("no socket path: set XDG_RUNTIME_DIR or give --socket");
        return nullptr;
    }
    auto server = std::make_unique<surface::SurfaceSocketServer>(board, path);
    if (!server->Start(error)) {
        Fail(QString::fromStdString(error));
        return nullptr;
    }
    return server;
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before any widget is made; it also takes Qt's own options out of the arguments
    // before the parser sees them.
    QApplication app(argc, argv);
    QApplication::setApplicationName("surface");

    QCommandLineParser parser;
    parser.setApplicationDescription("The panel's control surface board as a window.");
    parser.addHelpOption();
    parser.addOptions({
        {"socket",
         "The socket to serve when /dev/uhid is not used (default: $TAVRIN_SURFACE_SOCKET, else "
         "tavrin-surface.socket in $XDG_RUNTIME_DIR).",
         "path"},
        {"no-uhid", "Serve on the socket even where /dev/uhid can be used."},
        {"serial", "The identities of the two boards (default VK3A01,VK3B01).", "A,B"},
        {"temperature", "The temperature the sensor reads, in degrees (default 31.5).", "degrees"},
        {"screenshot", "Writes a picture of the window to this PNG file when the surface ends.", "file"},
    });
    // Ends the program by itself for --help and for unknown options.
    parser.process(app);

    surface::SurfaceBoard::Options options;
    // Status 2 stands for bad options, 1 for a surface that could not be served or a picture that
    // could not be written.
    if (!ParseBoardOptions(parser, options))
        return 2;
    // The order of these locals matters: they are destroyed in reverse, so the backend goes first,
    // then the window, and last the board that both were given.
    surface::SurfaceBoard board(options);
    surface::SurfaceWindow window(board);
    // The backend's thread raises this; the window follows in the main thread.
    board.OnDisplayChanged = [&window] {
        // Queued, so the handling thread only posts the call and never touches a widget itself.
        // With the window as context, calls still waiting are dropped if it is destroyed.
        QMetaObject::invokeMethod(
            &window, [&window] { window.ShowBoard(); }, Qt::QueuedConnection);
    };

    // Started only after OnDisplayChanged is set, since output reports may arrive from here on.
    const std::unique_ptr<surface::SurfaceBackend> backend = StartBackend(parser, board);
    if (!backend)
        return 1;
    std::printf("surface: %s\n", backend->Description().c_str());
    // Standard output into a pipe is buffered, so without the flush a program waiting for this
    // line would not see it while the surface runs.
    std::fflush(stdout);

    QuitOnSignals(app);
    window.show();
    const int status = QApplication::exec();
    backend->Stop();
    // The window can be drawn into a picture even after it was closed. The format is given
    // outright, so the file name needs no particular ending.
    if (parser.isSet("screenshot") && !window.grab().save(parser.value("screenshot"), "PNG")) {
        Fail("the picture cannot be written to " + parser.value("screenshot"));
        return 1;
    }
    return status;
}
