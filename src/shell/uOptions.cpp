/*
 * Turns the command line and the environment into settings. One table gives each option that takes
 * a value its name, its default and a function that writes the text into TOptions or into the
 * shared port, name request and path settings. ParseOptions builds the parser from that table and
 * then walks it again to apply the values: the command line wins over the environment, and with
 * neither the setting stays as it was. Switches without a value are read separately at the end.
 */
#include "shell/uOptions.h"

#include "common/uPaths.h"
#include "automation/uCameraProxyCtl.h"
#include "device/uPanelPorts.h"
#include "model/uNSName.h"

#include <QCommandLineParser>
#include <QStringList>

#include <functional>

namespace {

// One option: its name, what it sets, and how the text reaches the setting.
struct TOptionEntry {
    const char* name;
    const char* description;
    const char* valueName;
    // Called while the parser is being built, before any value is applied, so the help shows the
    // setting as it stood at the start.
    std::function<std::string()> defaultText;
    // Returns false for text it cannot take and then leaves the setting unchanged; ParseOptions
    // turns that into an error.
    std::function<bool(const std::string&)> apply;
};

// Builds the variable name from the option name: "connect-port" becomes "TAVRIN_CONNECT_PORT". The
// cast to unsigned char is needed because toupper is undefined for negative char values.
std::string EnvironmentName(const char* option)
{
    std::string name = "TAVRIN_";
    for (const char* c = option; *c; ++c)
        name += *c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    return name;
}

// Takes 0 to 65535 and writes the port only on success. Empty text, "-1" and "65536" are refused;
// the range check comes before the cast, which would otherwise turn 65536 into 0. Zero is let
// through because some options use it for off.
bool ToPort(const std::string& text, std::uint16_t& port)
{
    bool ok = false;
    const uint value = QString::fromStdString(text).toUInt(&ok);
    if (!ok || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

// The returned function holds a reference, so the port must outlive it; the same goes for the
// setting in TextSetting.
std::function<bool(const std::string&)> PortSetting(std::uint16_t& port)
{
    return [&port](const std::string& text) { return ToPort(text, port); };
}

std::function<bool(const std::string&)> TextSetting(std::string& setting)
{
    return [&setting](const std::string& text) {
        setting = text;
        return true;
    };
}

// Builds the table anew on each call. Its functions refer to the caller's options and to the
// shared settings objects, so applying an entry changes those directly, and the table must not
// outlive options.
std::vector<TOptionEntry> Entries(TOptions& options)
{
    TPanelPorts& ports = PanelPorts();
    TNameClientSettings& names = NameClientSettings();
    TPaths& paths = Paths();
    // Both helpers return a function that reads the setting when called, not when the table is
    // built. The reference names the setting itself, so it stays good after the helper has
    // returned.
    auto port = [](std::uint16_t& p) { return [&p] { return std::to_string(p); }; };
    auto text = [](std::string& t) { return [&t] { return t; }; };
    return {
        {"discover-port", "UDP port of the panel's discovery server.", "port", port(ports.Discover), PortSetting(ports.Discover)},
        {"connect-port", "TCP port of the panel's connect server.", "port", port(ports.Connect), PortSetting(ports.Connect)},
        {"download-port", "TCP port of the panel's download server.", "port", port(ports.Download), PortSetting(ports.Download)},
        {"config-port", "UDP port of the panel's network configuration service.", "port", port(ports.Config), PortSetting(ports.Config)},
        {"http-port", "TCP port of the panel's information web page.", "port", port(ports.Http), PortSetting(ports.Http)},
        {"tsl-port", "UDP and TCP port of the tally from the vision mixer (TSL UMD 3.1 and 5.0; 0: the setting, off unless set).",
         "port", port(ports.Tally), PortSetting(ports.Tally)},
        {"tsl-sources", "The vision mixer's sources with the camera systems they show, as \"1=3,2=4\" (empty: the setting).",
         "pairs", text(options.TslSources), TextSetting(options.TslSources)},
        {"listen-address", "Address the panel's servers listen on (empty: every address).", "address", text(ports.ListenAddress),
         TextSetting(ports.ListenAddress)},
        {"name-port", "UDP port the name requests for the camera systems go to.", "port", port(names.Port), PortSetting(names.Port)},
        {"name-destination", "Address the name requests go to.", "address", text(names.BroadcastAddress), TextSetting(names.BroadcastAddress)},
        {"name-receive-buffer", "Receive buffer in bytes for the name answers of all devices.", "bytes",
         [&names] { return std::to_string(names.ReceiveBufferBytes); },
         [&names](const std::string& t) {
             bool ok = false;
             const int bytes = QString::fromStdString(t).toInt(&ok);
             // Zero and negative sizes are refused as well as text that is no number.
             if (!ok || bytes <= 0)
                 return false;
             names.ReceiveBufferBytes = bytes;
             return true;
         }},
        {"program-folder", "Folder of the function selections, camera groups and the error log.", "folder",
         text(paths.ProgramFolder),
         TextSetting(paths.ProgramFolder)},
        {"settings-folder", "Folder of the settings files.", "folder", text(paths.SettingsFolder), TextSetting(paths.SettingsFolder)},
        {"drives", "Removable drive roots, separated by ':' (empty: the mounted removable drives).", "folders",
         [&paths] {
             // Joins the roots in the form the option takes: "/a" and "/b" give "/a:/b", with no
             // colon in front of the first.
             std::string roots;
             for (const std::string& root : paths.DriveRoots)
                 roots += (roots.empty() ? "" : ":") + root;
             return roots;
         },
         [&paths](const std::string& t) {
             // The given list replaces the old one. Empty parts are skipped, so "/a::/b" gives two
             // roots and empty text gives an empty list, not one root without a name.
             paths.DriveRoots.clear();
             for (const QString& root : QString::fromStdString(t).split(':', Qt::SkipEmptyParts))
                 paths.DriveRoots.push_back(root.toStdString());
             return true;
         }},
        {"api-port", "TCP port of the remote API for automation (0: off).", "port", port(options.ApiPort), PortSetting(options.ApiPort)},
        {"api-token",
         "Bearer token the remote API asks for (empty: only clients on this machine); give it as TAVRIN_API_TOKEN rather than on "
         "the command line, which other users can read.",
         "token", [] { return std::string(); }, TextSetting(options.ApiToken)},
        {"automation-bus", "D-Bus bus of the status automation object: session or system.", "bus", text(options.AutomationBus),
         [&options](const std::string& t) {
             // The parsed bus serves only as a check; the text is what is stored, and it is parsed
             // again where the bus is needed.
             TAutomationBus bus;
             if (!ParseAutomationBus(t, bus))
                 return false;
             options.AutomationBus = t;
             return true;
         }},
        {"platform", "Display platform: xcb (desktop), offscreen, vnc (e.g. vnc:port=5900), linuxfb or eglfs (empty: Qt's choice).", "name",
         [] { return std::string(); }, TextSetting(options.Platform)},
    };
}

// The help's note of an option's default, from the very value the option starts with.
QString DefaultNote(const std::string& value)
{
    return QStringLiteral(" (default: %1)").arg(value.empty() ? QStringLiteral("empty") : QString::fromStdString(value));
}

} // namespace

// Returns Help or Error with the text to print, or Run with the options filled in. Nothing is
// applied before the whole command line has been parsed, but entries are applied in table order,
// so after a refused value those before it have already changed their settings.
TParseResult ParseOptions(const std::vector<std::string>& arguments, TOptions& options, std::string& text)
{
    const std::vector<TOptionEntry> entries = Entries(options);
    QCommandLineParser parser;
    parser.setApplicationDescription("Tavrin master control panel for broadcast camera chains.\n"
                                     "Every option can also be given as an environment variable TAVRIN_<OPTION>, e.g. TAVRIN_CONNECT_PORT.");
    const QCommandLineOption help = parser.addHelpOption();
    for (const TOptionEntry& entry : entries) {
        // The parser gets the default too, but isSet stays false for an option that was not given,
        // so a default is never applied as if it were input.
        const std::string defaultText = entry.defaultText();
        parser.addOption(QCommandLineOption(entry.name, entry.description + DefaultNote(defaultText), entry.valueName,
                                            QString::fromStdString(defaultText)));
    }
    parser.addOption({"show-critical-errors", "Open the critical error form after a fault is logged (as on a service installation)."});
    parser.addOption({"continuous-search", "Start with the camera group \"Cont. Search\" in force: every camera system that comes on "
                                           "line joins the selection by itself, the first one current."});
    parser.addOption({"inject-fault", "Raise a fault once the program runs, to try the error log."});
    parser.addOption({"keep-machine", "Leave the machine the panel runs on alone: never rename it, start or stop its services or "
                                      "restart it, only log what would have been done (for a demo or development on a desktop)."});
    // Qt reads its own -platform and -display; a MEMCHECK argument is looked for separately.
    QStringList args;
    // Drops a Qt argument together with its value: "-platform offscreen" disappears as a pair,
    // while "--platform" is this table's own option and stays. As the last argument, without a
    // value, it goes on to the parser. Argument 0 is kept even if it contains MEMCHECK, because
    // the parser takes the first entry for the program name.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if ((arguments[i] == "-platform" || arguments[i] == "-display") && i + 1 < arguments.size())
            ++i;
        else if (i == 0 || arguments[i].find("MEMCHECK") == std::string::npos)
            args << QString::fromStdString(arguments[i]);
    }
    // parse() reports a failure to the caller, where process() would print and end the program
    // itself and needs an application object.
    if (!parser.parse(args)) {
        text = parser.errorText().toStdString() + "\n" + parser.helpText().toStdString();
        return TParseResult::Error;
    }
    if (parser.isSet(help)) {
        // Without an application object the parser cannot know the program's name.
        text = parser.helpText().replace("<executable_name>", "tavrin").toStdString();
        return TParseResult::Help;
    }
    for (const TOptionEntry& entry : entries) {
        const QByteArray environment = qgetenv(EnvironmentName(entry.name).c_str());
        const bool given = parser.isSet(entry.name);
        // A null result means the variable is not set. One set to empty text still counts: it
        // clears a text setting and is refused for a port.
        if (!given && environment.isNull())
            continue;
        const std::string value = given ? parser.value(entry.name).toStdString() : environment.toStdString();
        if (!entry.apply(value)) {
            text = std::string("tavrin: --") + entry.name + " does not take '" + value + "'\n";
            return TParseResult::Error;
        }
    }
    // For the switches only the presence of the variable counts, not its text:
    // TAVRIN_KEEP_MACHINE=0 turns the switch on too.
    options.ShowCriticalErrors = parser.isSet("show-critical-errors") || qEnvironmentVariableIsSet("TAVRIN_SHOW_CRITICAL_ERRORS");
    options.InjectFault = parser.isSet("inject-fault");
    options.ContinuousSearch = parser.isSet("continuous-search") || qEnvironmentVariableIsSet("TAVRIN_CONTINUOUS_SEARCH");
    options.KeepMachine = parser.isSet("keep-machine") || qEnvironmentVariableIsSet("TAVRIN_KEEP_MACHINE");
    return TParseResult::Run;
}

// Finds the word anywhere in an argument, the program's path included, and respects upper case. It
// needs the raw arguments, since ParseOptions leaves such arguments out of what it parses.
bool AsksForMemCheck(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments)
        if (argument.find("MEMCHECK") != std::string::npos)
            return true;
    return false;
}
