// camctl: a command-line client of camera systems, for engineers and scripts.
//   camctl discover
//   camctl dump SYSTEM [--device camera|base|ocp|any]
//   camctl set SYSTEM ID VALUE      (VALUE: a label or the value as the function shows it)
//   camctl step SYSTEM ID STEPS     (knob steps, -127 to 127)
//   camctl alarm SYSTEM ID on|off   (a simulated device's alarm, through camsim's fault switch)
//   camctl watch SYSTEM [--duration MS]   (SIGINT or SIGTERM end it as the duration does)
//   camctl scene FILE [--json]      (a scene or filter file as text or JSON)
//   camctl files SYSTEM [--device camera|base]      (the files kept in the devices)
//   camctl file SYSTEM ID COMMAND [NAME]  (store, recall, rename NAME, delete, protect, unprotect)
//   camctl save SYSTEM ID PATH      (a device's file as a scene file)
//   camctl load SYSTEM ID PATH [--selective]   (a scene file into a device's file)
//   --api URL [--token T]: the commands go through a panel's remote API (not alarm, save, load)
#include "ApiCamCtl.h"
#include "CamCtl.h"

#include "model/uNSName.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <iostream>

namespace {

bool ToInt(const QString& text, int low, int high, int& value)
{
    bool ok = false;
    value = text.toInt(&ok);
    return ok && value >= low && value <= high;
}

int Usage(const QCommandLineParser& parser, const QString& why)
{
    std::cerr << "camctl: " << why.toStdString() << "\n" << parser.helpText().toStdString();
    return ExitUsage;
}

// An option whose help names its default, from the very value the option starts with.
QCommandLineOption WithDefault(const QString& name, const QString& description, const QString& valueName, const QString& value)
{
    return QCommandLineOption(name, description + QStringLiteral(" (default: %1)").arg(value), valueName, value);
}

// Four decimal parts of 0 to 255, without leading zeros (which some readers take for octal).
bool IsDottedIpv4(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(0|[1-9][0-9]{0,2})(\\.(0|[1-9][0-9]{0,2})){3}$"));
    if (!form.match(text).hasMatch())
        return false;
    const QStringList parts = text.split('.');
    return std::all_of(parts.begin(), parts.end(), [](const QString& part) { return part.toInt() <= 255; });
}

// Runs the command on the devices directly, or through a panel's remote API when one is given.
template <typename Run>
int WithCamCtl(const TCamCtlOptions& options, Run run)
{
    if (!options.ApiUrl.empty()) {
        TApiCamCtl ctl(options, std::cout, std::cerr);
        return run(ctl);
    }
    TCamCtl ctl(options, std::cout, std::cerr);
    return run(ctl);
}

// files, file, save and load: the commands on the devices' own files.
int RunFileCommand(const QCommandLineParser& parser, const QStringList& args, const TCamCtlOptions& options)
{
    const QString command = args[0];
    const bool file = command == "file";
    const bool fits = command == "files" ? args.size() == 2 : file ? args.size() == 4 || args.size() == 5 : args.size() == 4;
    if (!fits)
        return Usage(parser, "wrong number of arguments");
    int system = 0, id = 0;
    if (!ToInt(args[1], 1, 99, system))
        return Usage(parser, "SYSTEM is a number from 1 to 99");
    if (command != "files" && !ToInt(args[2], 0, 65535, id))
        return Usage(parser, "ID is a file id from 0 to 65535");
    const auto fileId = static_cast<std::uint16_t>(id);
    auto run = [&](auto& ctl) {
        if (command == "files")
            return ctl.Files(system);
        if (file)
            return ctl.FileCommand(system, fileId, args[3].toStdString(), args.size() == 5 ? args[4].toStdString() : "");
        if (command == "save")
            return ctl.SaveFile(system, fileId, args[3].toStdString());
        return ctl.LoadFile(system, fileId, args[3].toStdString(), parser.isSet("selective"));
    };
    return WithCamCtl(options, run);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("camctl");
    // The links' comings and goings are for a panel's log; camctl reports the outcome itself, and
    // the links' faults still show. A damaged scene file camctl reports itself, and it has no pages
    // for the model to notify (a scene file's diagnose function would otherwise say so).
    QLoggingCategory::setFilterRules(QStringLiteral("tavrin.links.info=false\ntavrin.files.warning=false\ntavrin.wiring.info=false"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Finds camera systems on the network and reads and writes their functions.\n"
        "Commands: discover | dump SYSTEM | set SYSTEM ID VALUE | step SYSTEM ID STEPS | alarm SYSTEM ID on|off | watch SYSTEM | "
        "scene FILE | files SYSTEM | file SYSTEM ID COMMAND [NAME] | save SYSTEM ID PATH | load SYSTEM ID PATH\n"
        "alarm raises (on) or clears (off) the alarm of a function of a device simulated by camsim, and prints the value "
        "the device then reports; a function with value labels moves to its next label while the alarm lasts.\n"
        "files lists the files the camera head and the base station keep, one line each: id, type, name, commands, state "
        "and device. file runs store, recall, rename (with NAME), delete, protect or unprotect on a file; save writes a "
        "device's file as a \".tsf\" scene file, load sends one into the device's file (--selective: only the functions "
        "the scene file selects). The first device of --device that has the file ID takes the command; each waits for "
        "the device's answer and prints \"Succesful\", or exits 6 with the device's state text, or 4 when the device "
        "did not answer within 10 s.\n"
        "scene prints a scene or filter file: its kind, selective flag, camera type, comment, save time and one "
        "line per value (id, name, value); exit code 1 when the file is missing or damaged.\n"
        "VALUE is a label of the function's value list or a decimal number as the function shows it: an optional "
        "minus, digits without a leading zero, and a point with decimals where the function shows them (70, -5, 0). "
        "Anything else (abc, 010, 0x10, +5, 1e3, 12.) is a usage error. A well-formed value that the function cannot "
        "take is refused and nothing is sent: outside its range or value list, negative where it has no sign, more "
        "decimals than it shows (12.5 where it shows whole numbers), or any value for a text, a measured value or "
        "a function that takes knob steps only. STEPS that would leave the range are refused likewise.\n"
        "Exit codes: 0 done, 1 scene file missing, damaged or not written, 2 usage, 3 system not found, 4 timed out, 5 no such function or file, "
        "6 value or file command refused.");
    const QCommandLineOption help = parser.addHelpOption();
    const TNameClientSettings names;
    const TCamCtlOptions defaults;
    parser.addOptions({
        WithDefault("name-port", "UDP port of the name requests.", "port", QString::number(names.Port)),
        WithDefault("destination", "IPv4 address the name requests go to.", "address", QString::fromStdString(names.BroadcastAddress)),
        WithDefault("timeout", "Longest wait for answers, lists and echoes, in ms.", "ms", QString::number(defaults.TimeoutMs)),
        WithDefault("device", "Only this device of the system: camera, base, ocp or any.", "device", "any"),
        WithDefault("duration", "How long watch runs, in ms (0: until SIGINT or SIGTERM).", "ms", "0"),
        QCommandLineOption("json", "scene: print the file as JSON."),
        QCommandLineOption("selective", "load: send only the functions the scene file selects."),
        QCommandLineOption("api", "Work through the remote API of the panel at this URL (http://panel:8080) instead of on the devices "
                                  "directly; alarm, save and load are not offered there.", "url"),
        QCommandLineOption("token", "The bearer token of the panel's remote API.", "token"),
    });
    parser.addPositionalArgument("command", "discover, dump, set, step, alarm, watch, scene, files, file, save or load");
    // A negative number ("-3", "-0.5") would read as an option: whatever follows it is positional.
    QStringList arguments = QCoreApplication::arguments();
    static const QRegularExpression negative(QStringLiteral("-[0-9].*")); // matched as a whole
    if (const auto at = arguments.indexOf(negative); at > 0)
        arguments.insert(at, QStringLiteral("--"));
    if (!parser.parse(arguments))
        return Usage(parser, parser.errorText());
    if (parser.isSet(help))
        parser.showHelp(ExitOk);

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return Usage(parser, "no command given");
    int port = 0, timeout = 0, duration = 0;
    if (!ToInt(parser.value("name-port"), 1, 65535, port) || !ToInt(parser.value("timeout"), 1, 3600000, timeout) ||
        !ToInt(parser.value("duration"), 0, 86400000, duration))
        return Usage(parser, "a number option is out of range");
    TCamCtlOptions options;
    options.TimeoutMs = timeout;
    const QString device = parser.value("device");
    options.DeviceType = device == "camera" ? DeviceCamera
                         : device == "base" ? DeviceBaseStation
                         : device == "ocp"  ? DeviceOcp
                         : device == "any"  ? DeviceAny
                                            : 0xFF;
    if (options.DeviceType == 0xFF)
        return Usage(parser, "--device is camera, base, ocp or any");
    if (!IsDottedIpv4(parser.value("destination")))
        return Usage(parser, "--destination is a dotted IPv4 address such as 192.168.1.255");
    options.ApiUrl = parser.value("api").toStdString();
    options.Token = parser.value("token").toStdString();
    if (parser.isSet("api") && !QUrl(parser.value("api")).isValid())
        return Usage(parser, "--api is a URL such as http://panel:8080");
    NameClientSettings().Port = static_cast<std::uint16_t>(port);
    NameClientSettings().BroadcastAddress = parser.value("destination").toStdString();

    const QString command = args[0];
    if (command == "scene") {
        if (args.size() != 2)
            return Usage(parser, "wrong number of arguments");
        return PrintSceneFile(args[1].toStdString(), parser.isSet("json"), std::cout, std::cerr);
    }
    if (command == "files" || command == "file" || command == "save" || command == "load")
        return RunFileCommand(parser, args, options);
    const bool withValue = command == "set" || command == "step" || command == "alarm";
    const int expected = command == "discover" ? 1 : command == "dump" || command == "watch" ? 2 : withValue ? 4 : 0;
    if (expected == 0)
        return Usage(parser, "unknown command");
    if (args.size() != expected)
        return Usage(parser, "wrong number of arguments");
    int system = 0, id = 0, steps = 0;
    if (expected >= 2 && !ToInt(args[1], 1, 99, system))
        return Usage(parser, "SYSTEM is a number from 1 to 99");
    if (expected == 4 && !ToInt(args[2], 0, 65535, id))
        return Usage(parser, "ID is a function id from 0 to 65535");
    if (command == "step" && !ToInt(args[3], -127, 127, steps))
        return Usage(parser, "STEPS is a number from -127 to 127");
    if (command == "alarm" && args[3] != "on" && args[3] != "off")
        return Usage(parser, "the alarm is on or off");

    return WithCamCtl(options, [&](auto& ctl) {
        if (command == "discover")
            return ctl.Discover();
        if (command == "dump")
            return ctl.Dump(system);
        if (command == "watch")
            return ctl.Watch(system, duration);
        if (command == "set")
            return ctl.Set(system, static_cast<std::uint16_t>(id), args[3].toStdString());
        if (command == "alarm")
            return ctl.Alarm(system, static_cast<std::uint16_t>(id), args[3] == "on");
        return ctl.Step(system, static_cast<std::uint16_t>(id), steps);
    });
}
