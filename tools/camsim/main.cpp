// camsim: simulated camera systems on the local network, for tests and for running the panel
// without cameras. Prints one line per device with the ports it listens on, the name port, then
// "ready".
#include "SimDevice.h"
#include "SimDrift.h"
#include "SimFlood.h"
#include "SimNameServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

// Also bounds the options that name a system. The help and error texts of --systems spell out 99
// themselves, so they must change along with it.
constexpr int maxSystem = 99;

// Reads "4" as 4 to 4 and "3-7" as 3 to 7. "7-3", "1-2-3" and "-5" (an empty first part) fail.
// Both outputs are written even on failure, so callers must check the result first.
bool parseRange(const QString& text, int& first, int& last)
{
    // split returns at least one part even for an empty text, so parts[0] exists.
    const auto parts = text.split('-');
    // ok2 starts true because a single number has no second part to convert.
    bool ok1 = false, ok2 = true;
    first = parts[0].toInt(&ok1);
    last = parts.size() > 1 ? parts[1].toInt(&ok2) : first;
    return parts.size() <= 2 && ok1 && ok2 && first >= 1 && last <= maxSystem && first <= last;
}

// Every value of the option as a whole number from low to high; false (and a message) otherwise.
bool parseNumbers(const QCommandLineParser& parser, const QString& option, int low, int high, std::vector<int>& numbers)
{
    // An option that was not given yields its default, or nothing if it has none; then the list
    // stays empty and the result is true.
    for (const QString& text : parser.values(option)) {
        bool ok = false;
        const int number = text.toInt(&ok);
        if (!ok || number < low || number > high) {
            std::fprintf(stderr, "camsim: --%s must be a number from %d to %d\n", qPrintable(option), low, high);
            return false;
        }
        numbers.push_back(number);
    }
    return true;
}

// For options that count once: with "--drift 5 --drift 9" the last value, 9, wins, though each one
// given must be in range. An option with neither a value nor a default gives 0.
bool parseNumber(const QCommandLineParser& parser, const QString& option, int low, int high, int& number)
{
    std::vector<int> numbers;
    if (!parseNumbers(parser, option, low, high, numbers))
        return false;
    number = numbers.empty() ? 0 : numbers.back();
    return true;
}

const char* typeName(std::uint8_t type)
{
    switch (type) {
    case SimBaseStation:
        return "base";
    case SimCameraHead:
        return "camera";
    default:
        return "ocp";
    }
}

// Hundreds of devices each hold listening and connected sockets: allow as many files as the system does.
void raiseFileLimit()
{
    // Raises only the soft limit up to the hard one, which needs no privileges. A failure is
    // ignored and the simulator goes on with the limit it has.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

// Returns 2 for a bad command line and 1 when a port cannot be opened. Objects are built in the
// order devices, name server, drift, flood, and destroyed in reverse, so the devices outlive what
// works on them.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("camsim");
    QCommandLineParser parser;
    parser.setApplicationDescription("Simulated camera systems (camera head, base station, OCP) on the network.");
    parser.addHelpOption();
    parser.addOptions({
        {"systems", "System numbers to simulate, as N or FIRST-LAST (1 to 99).", "range", "1"},
        {"host", "Address the servers listen on.", "address", "127.0.0.1"},
        {"name-port", "UDP port of the name answers (0: a free one).", "port", "1500"},
        {"full", "Give every device every function of the menu (load tests)."},
        {"alarm", "The generator lock of this system reports an alarm (repeatable).", "system"},
        {"drift", "Change this many analog values per second over all devices.", "count", "0"},
        {"no-answer", "The devices of this system never answer name requests (repeatable).", "system"},
        {"no-tally", "The camera head of this system has no tally state of its own, as older cameras (repeatable).", "system"},
        {"silent-after", "No device answers name requests this many seconds after the start.", "seconds", "0"},
        {"online-every", "Systems come on line one after another, this many milliseconds apart.", "ms", "0"},
        {"bundle-answers", "Answer a name request with as few datagrams as the answers fit in (default: one per device)."},
        {"closed-connect", "The devices of this system announce a connect port that refuses (repeatable).", "system"},
        {"flood", "Also act as a faulty service tool: send keep-alive requests to the panel's connect server at "
                  "HOST:PORT as fast as it takes them, never reading the answers.", "host:port"},
        {"silent-keepalive", "Never answer keep-alive requests."},
        {"refuse", "Answer port requests for this protocol with 'not served' (repeatable).", "protocol"},
        {"drop-after", "Close every connection this many seconds after it was made.", "seconds", "0"},
        {"malformed", "After the function list, send an information message of an unknown type."},
        {"slow-list", "Send the function list in batches of 20 values this many milliseconds apart.", "ms", "0"},
        {"no-list-complete", "Never say that the function list is complete."},
        {"no-units", "Never answer unit requests."},
        {"file-fault", "The file links misbehave: never-answer (commands get no answer), error-status (every command fails "
                       "with an error report), remove-in-use (a file that gets a command is removed), list-changed (every "
                       "command that succeeded changes the file list) (repeatable).", "fault"},
        {"analog-unit-only", "Devices report only their analog and measured functions: no value labels to ask for."},
        {"unit", "The camera head also reports this measured function: ID:SIZE:DECIMALS:VALUE:UNIT (size code 0-3; "
                 "VALUE in steps of the last decimal for size 3; repeatable).", "spec"},
    });
    // Ends the program itself for --help or an unknown option, so nothing below runs then.
    parser.process(app);
    raiseFileLimit();

    int first = 0, last = 0;
    if (!parseRange(parser.value("systems"), first, last)) {
        std::fprintf(stderr, "camsim: --systems must be N or FIRST-LAST within 1-99\n");
        return 2;
    }
    SimFaults faults;
    std::vector<int> refused, alarmSystems, closedSystems, untalliedSystems;
    SimNameSilence silence;
    int namePort = 0, driftRate = 0;
    // The && chain stops at the first bad option, which has already printed its message, so the
    // return below adds none.
    const bool parsed = parseNumbers(parser, "refuse", 0, 65535, refused) &&
                        parseNumber(parser, "drop-after", 0, 86400, faults.dropAfterSeconds) &&
                        parseNumber(parser, "slow-list", 0, 60000, faults.control.slowListMs) &&
                        parseNumbers(parser, "alarm", 1, maxSystem, alarmSystems) &&
                        parseNumber(parser, "drift", 0, 1000000, driftRate) &&
                        parseNumbers(parser, "no-answer", 1, maxSystem, silence.systems) &&
                        parseNumber(parser, "silent-after", 0, 86400, silence.afterSeconds) &&
                        parseNumber(parser, "online-every", 0, 3600000, silence.onlineEveryMs) &&
                        parseNumbers(parser, "closed-connect", 1, maxSystem, closedSystems) &&
                        parseNumbers(parser, "no-tally", 1, maxSystem, untalliedSystems) &&
                        parseNumber(parser, "name-port", 0, 65535, namePort);
    if (!parsed)
        return 2;
    faults.silentKeepAlive = parser.isSet("silent-keepalive");
    faults.refused.assign(refused.begin(), refused.end());
    faults.control.malformed = parser.isSet("malformed");
    faults.control.noListComplete = parser.isSet("no-list-complete");
    faults.control.noUnits = parser.isSet("no-units");
    for (const QString& fault : parser.values("file-fault")) {
        // Picks the flag that the name stands for, or null for an unknown name. Repeated options
        // add up, as each sets its own flag.
        bool* flag = fault == "never-answer"    ? &faults.file.neverAnswer
                     : fault == "error-status"  ? &faults.file.errorStatus
                     : fault == "remove-in-use" ? &faults.file.removeInUse
                     : fault == "list-changed"  ? &faults.file.listChanged
                                                : nullptr;
        if (!flag) {
            std::fprintf(stderr, "camsim: --file-fault is never-answer, error-status, remove-in-use or list-changed\n");
            return 2;
        }
        *flag = true;
    }

    // Parsed before any device exists, so a bad spec ends the program with no port opened.
    std::vector<SimFunction> units;
    for (const QString& spec : parser.values("unit")) {
        const auto unit = ParseMeasuredFunction(spec.toStdString());
        if (!unit) {
            std::fprintf(stderr, "camsim: --unit %s is not ID:SIZE:DECIMALS:VALUE:UNIT within range\n", qPrintable(spec));
            return 2;
        }
        units.push_back(*unit);
    }

    const QString host = parser.value("host");
    // Held by pointer so that a device keeps its address while the vector grows; controls stores
    // pointers obtained from these devices.
    std::vector<std::unique_ptr<SimDevice>> devices;
    std::vector<SimNamedDevice> named;
    std::vector<SimControl*> controls;
    for (int system = first; system <= last; ++system) {
        // Three devices per system, so --systems 1-99 makes 297, in this order in the printed
        // lines too.
        for (std::uint8_t type : {SimCameraHead, SimBaseStation, SimOcp}) {
            // Filled by position, so the values must follow the order of the fields in
            // SimFunctionOptions.
            const SimFunctionOptions options{parser.isSet("full"), std::ranges::count(alarmSystems, system) > 0,
                                             std::ranges::count(untalliedSystems, system) > 0, parser.isSet("analog-unit-only"),
                                             units};
            // A copy for each device, so a closed connect port of one system does not carry over
            // to the next.
            SimFaults deviceFaults = faults;
            deviceFaults.closedConnectPort = std::ranges::count(closedSystems, system) > 0;
            auto device =
                std::make_unique<SimDevice>(system, type, host, deviceFaults, BuildFunctions(system, type, options));
            // Must come before the port numbers are read, as both the printed line and the name
            // answers use them.
            if (!device->Listen()) {
                std::fprintf(stderr, "camsim: cannot listen on %s\n", qPrintable(host));
                return 1;
            }
            std::printf("device system=%d type=%s host=%s connect=%u control=%u file=%u\n", system, typeName(type),
                        qPrintable(host), device->ConnectPort(), device->ProtocolPort(ProtocolControl),
                        device->ProtocolPort(ProtocolFile));
            named.push_back({system, type, device->ConnectPort()});
            controls.push_back(&device->Control());
            devices.push_back(std::move(device));
        }
    }
    // Built after the device loop because it takes over the finished list, and because its clock
    // starts here: --silent-after and --online-every count from when the devices already listen.
    SimNameServer names(host, std::move(named), silence, parser.isSet("bundle-answers"));
    // The cast loses nothing, as --name-port was limited to 0-65535.
    if (!names.Listen(static_cast<std::uint16_t>(namePort))) {
        std::fprintf(stderr, "camsim: cannot bind the name port %d on %s\n", namePort, qPrintable(host));
        return 1;
    }
    // Asks the socket for its port, since with --name-port 0 the system picks one.
    std::printf("name host=%s port=%u\n", qPrintable(host), names.Port());
    SimDrift drift(controls, driftRate);
    std::unique_ptr<SimFlood> flood;
    if (parser.isSet("flood")) {
        // Exactly one colon is allowed, so an IPv6 address is refused.
        const QStringList target = parser.value("flood").split(':');
        bool ok = target.size() == 2;
        // toUInt overwrites ok, so one test below covers a wrong number of parts and a port that
        // is no number. The range is checked before the cast, which would turn 65537 into 1.
        const uint port = ok ? target[1].toUInt(&ok) : 0;
        if (!ok || port == 0 || port > 65535) {
            std::fprintf(stderr, "camsim: --flood takes HOST:PORT\n");
            return 2;
        }
        flood = std::make_unique<SimFlood>(target[0], static_cast<quint16>(port));
    }
    // The sockets are already open, so a client that acts on this line before the event loop runs
    // has its connection or request queued by the system.
    std::printf("ready\n");
    // Output to a pipe is buffered, so without this a reader could wait forever for the device
    // lines and "ready".
    std::fflush(stdout);
    return app.exec();
}
