/*
 * Carries addresses between the panel's octet functions, the network adapter, the stored settings
 * and the SNMP daemon's file. A handler marks its trigger busy, joins four functions into one
 * dotted text, hands it on and finally reloads the functions, so after a refusal they show what is
 * really in force. Below the handlers every address travels as text; it is split into octets only
 * for display. SetAdapterAddress is the one way to the adapter and stores the settings after the
 * adapter has accepted them. Between calls only the random generator and the replaceable draw
 * function are kept here.
 */
#include "settings/uIPSettings.h"

#include "common/uAssert.h"
#include "common/uRegistry.h"
#include "common/uSystemHelpers.h"
#include "device/uPanelServices.h"
#include "model/uNSFunctions.h"
#include "transport/uNSAbstract.h"

#include "platform/Platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSaveFile>

#include <arpa/inet.h>

#include <charconv>
#include <optional>
#include <random>

namespace {

Q_LOGGING_CATEGORY(lcNetwork, "tavrin.network")

// Panel function ids.
enum : std::uint16_t {
    // Each id except AutoIpId is the first of four consecutive ones, one per octet: the address
    // takes 2306 to 2309, the mask 2310 to 2313. DottedOf, ShowOctets and AutoIPHandler count
    // upwards from these and rely on that spacing.
    IpAddressId = 2306,
    IpMaskId = 2310,
    TrapDestinationId = 2315,
    GatewayId = 2319,
    AutoIpId = 2353,
};

const std::string NoAddress = "0.0.0.0";
const std::string SnmpService = "SNMP";
const std::string ApplicationKey = RegKeyApplication + "\\";
const std::string InterfacesKey = "\\System\\CurrentControlSet\\Services\\tcpip\\parameters\\Interfaces\\";
const std::string SnmpKey = RegKeyApplication + "\\SNMP";
const std::string DefaultSnmpConfigFile = "/etc/snmp/snmpd.conf";

// The draws: at most six, the low byte redrawn while it is 128 or more and fewer than six were made.
constexpr int LastRedraw = 5;
constexpr int LowestDraw = 1;
constexpr int HighestDraw = 253;
constexpr int LowByteLimit = 128;

// "trap2sink HOST [COMMUNITY [PORT]]"; HOST may carry a transport ("udp:") and a port (":162").
const QRegularExpression TrapSinkLine(R"(^(\s*trap2sink\s+)(\S+)(.*)$)", QRegularExpression::CaseInsensitiveOption);

int RandomDraw(int low, int high)
{
    // Seeded once, at the first call; later calls continue the same sequence.
    static std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(low, high)(generator);
}

// Returned by reference so that SetLinkLocalDraw can exchange the function in place; it starts out
// as RandomDraw.
TLinkLocalDraw& Draw()
{
    static TLinkLocalDraw draw = RandomDraw;
    return draw;
}

bool IsDottedAddress(const std::string& text)
{
    in_addr address{};
    return inet_pton(AF_INET, text.c_str(), &address) == 1;
}

// The prefix alone would let "169.254.7" through; the second test asks for all four numbers.
bool IsLinkLocal(const std::string& address) { return address.starts_with("169.254.") && IsDottedAddress(address); }

// The n-th number (1 to 4) of a dotted address text; 0 when the text has no such number.
int OctetOf(const std::string& dotted, int n)
{
    if (n < 1 || n > 4)
        return 0;
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        start = dotted.find('.', start);
        if (start == std::string::npos)
            return 0;
        ++start;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(dotted.data() + start, dotted.data() + dotted.size(), value);
    // The number has to reach a dot or the end of the text, so "12a" counts as 0 and not as 12. An
    // empty number or one too large for an int is caught by error.
    const bool whole = end == dotted.data() + dotted.size() || *end == '.';
    return error == std::errc() && whole && value >= 0 && value <= 255 ? value : 0;
}

// The panel adapter's settings; 0.0.0.0 throughout without adapter.
platform::AdapterInfo PanelAdapter()
{
    platform::AdapterInfo adapter;
    FindPanelAdapter(adapter);
    return adapter;
}

// The panel adapter when it is one that can be configured.
bool FindConfigurableAdapter(platform::AdapterInfo& adapter)
{
    if (FindPanelAdapter(adapter) && platform::IsAdapterName(adapter.Name))
        return true;
    qCWarning(lcNetwork, "the panel has no network adapter to configure");
    return false;
}

// ------------------------------------------------------------------------------------ trap destination

// The file's lines, as bytes; none when it exists but cannot be read. A missing file has no lines.
std::optional<QByteArrayList> ReadLines(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return QByteArrayList{};
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Splitting gives at least one element even for an empty file, so last() is valid. "a\nb\n"
    // yields "a", "b" and an empty rest, which is dropped because ReplaceFile adds the final line
    // end again.
    QByteArrayList lines = file.readAll().split('\n');
    if (lines.last().isEmpty())
        lines.removeLast(); // the end of the last line
    return lines;
}

// The first trap2sink line, none when there is none.
std::optional<QRegularExpressionMatch> FindTrapSink(const QByteArrayList& lines, qsizetype& index)
{
    // On a match index is the position of the line, which SetTrapDestination needs to replace it;
    // without one it ends at lines.size() and must not be used.
    for (index = 0; index < lines.size(); ++index)
        if (QRegularExpressionMatch match = TrapSinkLine.match(QString::fromUtf8(lines[index])); match.hasMatch())
            return match;
    return std::nullopt;
}

// The parts of a trap2sink host ("udp:10.0.0.5:162": transport, address, port) and which of them
// is the address; -1 when none is.
qsizetype AddressPart(const QStringList& parts)
{
    for (qsizetype i = 0; i < parts.size(); ++i)
        if (IsDottedAddress(parts[i].toStdString()))
            return i;
    return -1;
}

// The address of the trap destination's host; empty when none.
std::string TrapDestinationText()
{
    const auto lines = ReadLines(QString::fromStdString(SnmpConfigFile()));
    qsizetype index = 0;
    // An unreadable file, a file without a trap2sink line and a host without a dotted address all
    // end in an empty text, which OctetOf turns into zeros.
    const auto sink = lines ? FindTrapSink(*lines, index) : std::nullopt;
    const QStringList parts = sink ? sink->captured(2).split(':') : QStringList();
    const qsizetype address = AddressPart(parts);
    return address < 0 ? std::string() : parts[address].toStdString();
}

// The line with address as its host; a transport and port given with the old host stay.
QByteArray WithTrapHost(const QRegularExpressionMatch& sink, const std::string& address)
{
    QStringList parts = sink.captured(2).split(':');
    const qsizetype old = AddressPart(parts);
    if (old < 0)
        parts = QStringList{QString::fromStdString(address)};
    else
        parts[old] = QString::fromStdString(address);
    return (sink.captured(1) + parts.join(':') + sink.captured(3)).toUtf8();
}

bool ReplaceFile(const QString& path, const QByteArrayList& lines)
{
    // QSaveFile writes to a temporary file and puts it in place of the old one at commit(), so a
    // failure before that leaves the existing configuration untouched.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(lines.join('\n') + '\n') >= 0 && file.commit())
        return true;
    qCWarning(lcNetwork, "%s cannot be written: %s", qPrintable(path), qPrintable(file.errorString()));
    return false;
}

// ------------------------------------------------------------------------------------ functions

// The dotted text of four octet functions from firstId on; none when one is missing or out of range.
std::optional<std::string> DottedOf(const TNSFunctionList& panel, std::uint16_t firstId)
{
    int octets[4] = {};
    for (int i = 0; i < 4; ++i) {
        const TNSFunctionBase* f = panel.Find(static_cast<std::uint16_t>(firstId + i));
        if (!f || f->DisplayValue() < 0 || f->DisplayValue() > 255)
            return std::nullopt;
        octets[i] = f->DisplayValue();
    }
    return Format("%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
}

// An empty or malformed text sets the octets to 0, and an id without a function is passed over.
void ShowOctets(TNSFunctionList& panel, std::uint16_t firstId, const std::string& dotted)
{
    for (int i = 0; i < 4; ++i)
        if (TNSFunctionBase* f = panel.Find(static_cast<std::uint16_t>(firstId + i)))
            f->SetDisplayValue(OctetOf(dotted, i + 1));
}

// So that "Busy" is painted before the work starts.
void LetPendingMessagesRun()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

bool AssignLinkLocalAtStart(const platform::AdapterInfo& adapter)
{
    std::string address;
    // The empty gateway makes WriteTcpipSettings leave a stored "DefaultGateway" as it is. An
    // address that is kept is still assigned and stored again.
    return PickLinkLocalAddress(true, address) && SetAdapterAddress(adapter.Name, address, LinkLocalMask, true, "") == IPSettingsApplied;
}

// A new link-local address in mode AutoIPOn, else the given one.
int ApplyToAdapter(const std::string& adapterName, const std::string& address, const std::string& mask, std::int32_t mode,
                   const std::string& gateway)
{
    // Every mode other than AutoIPOn counts as static. In AutoIPOn the given address and mask are
    // not used, and a new address is drawn even if the present one is link-local.
    if (mode != AutoIPOn)
        return SetAdapterAddress(adapterName, address, mask, false, gateway);
    std::string linkLocal;
    return PickLinkLocalAddress(false, linkLocal) ? SetAdapterAddress(adapterName, linkLocal, LinkLocalMask, true, gateway)
                                                  : IPSettingsFailed;
}

} // namespace

bool FindPanelAdapter(platform::AdapterInfo& adapter) { return FindAdapter(adapter, "169.254.", true); }

int GetAddressOctet(int n) { return OctetOf(PanelAdapter().IpAddress, n); }

int GetMaskOctet(int n) { return OctetOf(PanelAdapter().IpMask, n); }

int GetGatewayOctet(int n) { return OctetOf(PanelAdapter().Gateway, n); }

// The configuration file is read anew at each call, so asking for all four octets reads it four
// times.
int GetTrapDestinationOctet(int n) { return OctetOf(TrapDestinationText(), n); }

std::int32_t ReadAutoIP()
{
    // The preset stands when the setting is missing, so a panel that was never configured takes
    // part in StartupAutoIP.
    std::int32_t autoIp = AutoIPOn;
    ReadRegInteger("AutoIP", autoIp, TRootKey::LocalMachine, ApplicationKey);
    return autoIp;
}

std::string ReadLastIPAddress()
{
    std::string address;
    ReadRegString("LastIPAddress", address, TRootKey::LocalMachine, ApplicationKey);
    return address;
}

void RefreshNetworkFunctions(TNSFunctionList& panel)
{
    // Looked up once, so that address, mask and gateway on display belong to the same reading of
    // the adapter.
    const platform::AdapterInfo adapter = PanelAdapter();
    ShowOctets(panel, IpAddressId, adapter.IpAddress);
    ShowOctets(panel, IpMaskId, adapter.IpMask);
    ShowOctets(panel, GatewayId, adapter.Gateway);
    ShowOctets(panel, TrapDestinationId, TrapDestinationText());
}

std::string SnmpConfigFile()
{
    std::string path = DefaultSnmpConfigFile;
    ReadRegString("ConfigFile", path, TRootKey::LocalMachine, SnmpKey);
    return path;
}

bool SetTrapDestination(const std::string& address)
{
    // Only a dotted address reaches the file: nothing else can slip a line of its own into it.
    if (!IsDottedAddress(address))
        return false;
    const QString path = QString::fromStdString(SnmpConfigFile());
    std::optional<QByteArrayList> lines = ReadLines(path);
    // An unreadable file must stop here: treated as empty, it would be replaced by a file holding
    // nothing but the trap line. A missing file does pass, as an empty list, and is created with
    // that one line.
    if (!lines) {
        qCWarning(lcNetwork, "%s cannot be read", qPrintable(path));
        return false;
    }
    qsizetype index = 0;
    if (const auto sink = FindTrapSink(*lines, index))
        (*lines)[index] = WithTrapHost(*sink, address);
    else
        lines->append(QByteArray("trap2sink ") + address.c_str() + " public");
    return ReplaceFile(path, *lines);
}

void WriteTcpipSettings(const std::string& adapterName, const std::string& address, const std::string& mask, bool autoIp,
                        const std::string& gateway)
{
    const std::string key = InterfacesKey + adapterName;
    // A registry exception skips the remaining values of the interface key, but the two writes
    // after the block still run; the next start depends on them.
    try {
        WriteRegInteger("EnableDHCP", 0, TRootKey::LocalMachine, key);
        WriteMultiSz("IPAddress", {address}, TRootKey::LocalMachine, key);
        WriteMultiSz("SubnetMask", {mask}, TRootKey::LocalMachine, key);
        if (!gateway.empty())
            WriteMultiSz("DefaultGateway", {gateway}, TRootKey::LocalMachine, key);
    } catch (const EExRegistryException& e) {
        LogCaughtException(e, "WriteTcpipSettings");
    }
    WriteRegString("LastIPAddress", address, TRootKey::LocalMachine, ApplicationKey);
    WriteRegInteger("AutoIP", autoIp ? AutoIPOn : AutoIPOff, TRootKey::LocalMachine, ApplicationKey);
}

int SetAdapterAddress(const std::string& adapterName, const std::string& address, const std::string& mask, bool autoIp,
                      const std::string& gateway)
{
    platform::IAddressConfigurator& configurator = platform::AddressConfigurator();
    const bool applied =
        autoIp ? configurator.assignLinkLocal(adapterName, address) : configurator.setStaticAddress(adapterName, address, mask, gateway);
    platform::Adapters().forget(); // the next look at the adapter sees what it has now
    // Leaving before the write keeps the settings from naming an address the adapter refused.
    if (!applied)
        return IPSettingsFailed;
    WriteTcpipSettings(adapterName, address, mask, autoIp, gateway);
    return IPSettingsApplied;
}

bool PickLinkLocalAddress(bool keepLast, std::string& address)
{
    address = NoAddress;
    platform::AdapterInfo adapter;
    if (!FindConfigurableAdapter(adapter))
        return false;
    const std::string last = keepLast ? ReadLastIPAddress() : NoAddress;
    if (IsLinkLocal(last) && adapter.IpAddress == last) {
        address = last; // the adapter keeps its address
        return true;
    }
    // Both loops share one counter, so redraws for a high low byte and addresses already taken use
    // up the same six draws. If the first five give a low byte of 200, the sixth is tried whatever
    // its low byte is, because attempts is then 6 and ends the inner loop.
    for (int attempts = 0; attempts <= LastRedraw;) {
        int high = 0;
        int low = 0;
        do {
            high = Draw()(LowestDraw, HighestDraw);
            low = Draw()(LowestDraw, HighestDraw);
            ++attempts;
        } while (low >= LowByteLimit && attempts <= LastRedraw);
        const std::string candidate = Format("169.254.%d.%d", high, low);
        if (!platform::AddressConfigurator().addressTaken(adapter.Name, candidate)) {
            address = candidate;
            return true;
        }
    }
    qCWarning(lcNetwork, "no free link-local address found for %s", adapter.Name.c_str());
    return false;
}

int ApplyIPSettings(TNSFunctionBase* trigger, const std::string& address, const std::string& mask, std::int32_t mode,
                    const std::string& gateway)
{
    platform::AdapterInfo adapter;
    // A missing adapter and a refused address give the same result, and a trigger shown as busy
    // leaves that state either way.
    const int result = FindConfigurableAdapter(adapter) ? ApplyToAdapter(adapter.Name, address, mask, mode, gateway) : IPSettingsFailed;
    if (trigger)
        trigger->SetValue(result == IPSettingsApplied ? ExecReady : ExecFailed);
    return result;
}

void ApplyIPHandler(TNSFunctionList& panel, TNSFunctionBase* trigger)
{
    trigger->SetValue(ExecBusy);
    LetPendingMessagesRun();
    // Read after the pending events have run, so a change they bring to an octet still counts.
    const auto address = DottedOf(panel, IpAddressId);
    const auto mask = DottedOf(panel, IpMaskId);
    const auto gateway = DottedOf(panel, GatewayId);
    const TNSFunctionBase* autoIp = panel.Find(AutoIpId);
    // All twelve octets must be valid in both modes, although AutoIPOn uses only the gateway of
    // them. Otherwise the adapter is not touched.
    if (address && mask && gateway && autoIp)
        ApplyIPSettings(trigger, *address, *mask, autoIp->Value(), *gateway);
    else
        trigger->SetValue(ExecFailed);
    RefreshNetworkFunctions(panel);
}

void ApplyTrapHandler(TNSFunctionList& panel, TNSFunctionBase* trigger)
{
    trigger->SetValue(ExecBusy);
    LetPendingMessagesRun();
    const auto destination = DottedOf(panel, TrapDestinationId);
    // The daemon is stopped while its file changes and reads the new destination when it starts.
    // The start below is reached for an invalid destination too, so the service is not left
    // stopped by a refused entry.
    StopServiceByName(SnmpService);
    trigger->SetValue(destination && SetTrapDestination(*destination) ? ExecReady : ExecFailed);
    StartServiceByName(SnmpService);
    RefreshNetworkFunctions(panel);
}

void AutoIPHandler(TNSFunctionList* panel, TNSFunctionBase* autoIp, std::int32_t value)
{
    // Other values leave the switch and the functions as they are.
    if (value != AutoIPOff && value != AutoIPOn)
        return;
    autoIp->SetValue(value);
    if (!panel)
        return;
    // The trap destination is not in the list below, as it does not depend on how the adapter gets
    // its address.
    const std::uint8_t availability = value == AutoIPOn ? AvailabilityHidden : AvailabilityEnabled;
    for (const std::uint16_t firstId : {IpAddressId, IpMaskId, GatewayId})
        for (std::uint16_t id = firstId; id < firstId + 4; ++id)
            if (TNSFunctionBase* f = panel->Find(id))
                f->SetAvailability(availability);
}

void FirstStartAutoIP()
{
    // Preset to 1, so a missing setting means that the first start is still to come; 0 marks it as
    // done.
    std::int32_t enabled = 1;
    ReadRegInteger("AutoIPEnabled", enabled, TRootKey::LocalMachine, ApplicationKey);
    platform::AdapterInfo adapter;
    if (enabled == 0 || !FindConfigurableAdapter(adapter))
        return;
    // Until an address was given, every start tries again.
    if (AssignLinkLocalAtStart(adapter))
        WriteRegInteger("AutoIPEnabled", 0, TRootKey::LocalMachine, ApplicationKey);
}

void StartupAutoIP()
{
    platform::AdapterInfo adapter;
    // The switch is tested first, so with AutoIP off no adapter is looked for and no warning is
    // logged.
    if (ReadAutoIP() == AutoIPOn && FindConfigurableAdapter(adapter))
        AssignLinkLocalAtStart(adapter);
}

TLinkLocalDraw SetLinkLocalDraw(TLinkLocalDraw draw)
{
    // Moving the function out leaves Draw() in an unspecified state, so it is assigned again
    // before anything can draw. Handing the returned function back to this call restores it.
    TLinkLocalDraw replaced = std::move(Draw());
    Draw() = draw ? std::move(draw) : RandomDraw;
    return replaced;
}
