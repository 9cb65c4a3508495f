// The panel's IP settings against a recorded address configurator and service manager, with real
// settings files and a real SNMP configuration file in a temporary folder.
#include "IPSettingsFixtures.h"

#include "common/uAssert.h"
#include "common/uRegistry.h"
#include "device/uNSLocalFunctions.h"
#include "device/uPanelPorts.h"
#include "device/uPanelServices.h"
#include "hardware/uUSB.h"
#include "model/uNSFunctions.h"
#include "settings/uIPSettings.h"
#include "settings/uNetworkServices.h"

#include "platform/DeviceWatcher.h"
#include "platform/MemorySockets.h"
#include "platform/Platform.h"
#include "platform/VirtualScheduler.h"

#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <optional>

namespace {

const std::string ApplicationKey = RegKeyApplication + "\\";
// Ends in the name of the adapter that Eth0 describes; the two must agree, or the interface values
// below would be looked up under a key nobody writes.
const std::string InterfaceKey = "\\System\\CurrentControlSet\\Services\\tcpip\\parameters\\Interfaces\\eth0";

platform::AdapterInfo Eth0(const std::string& address = "10.0.0.7")
{
    platform::AdapterInfo adapter;
    adapter.Name = "eth0";
    adapter.IpAddress = address;
    adapter.IpMask = "255.255.255.0";
    adapter.Gateway = "10.0.0.1";
    adapter.Mac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    return adapter;
}

// Returns nullopt for a value that is not there, which keeps "not written" apart from an empty
// text.
std::optional<std::string> StoredText(const std::string& name, const std::string& key = ApplicationKey)
{
    std::string text;
    return ReadRegString(name, text, TRootKey::LocalMachine, key) ? std::optional(text) : std::nullopt;
}

// Returns nullopt for a value that is not there; a plain 0 could not be told from a stored 0, and
// for AutoIPEnabled and AutoIP that difference matters.
std::optional<std::int32_t> StoredNumber(const std::string& name, const std::string& key = ApplicationKey)
{
    std::int32_t number = 0;
    return ReadRegInteger(name, number, TRootKey::LocalMachine, key) ? std::optional(number) : std::nullopt;
}

// The panel functions of the IP settings, as the panel builds them.
struct PanelFunctions {
    TNSFunctionList List{0};

    // Builds the functions by number: octets of the address from 2306, of the mask from 2310, of
    // the trap destination from 2315 and of the gateway from 2319; the triggers 2386 for the
    // address and 2392 for the trap destination; and the AutoIP switch 2353.
    PanelFunctions()
    {
        for (const std::uint16_t first : {2306, 2310, 2315, 2319})
            Octets(first, {0, 0, 0, 0});
        for (const std::uint16_t trigger : {2386, 2392})
            Switch(trigger, {"Exec", "Busy", "Ready", "Failed"});
        Switch(2353, {"Off", "On"});
        // Comes last because it reaches only functions already in the list. The tests of hiding
        // need this enabled state as their starting point.
        List.ForEach([](TNSFunctionBase* f) { f->SetAvailability(AvailabilityEnabled); });
    }
    // Labels get the values 0, 1, 2 and so on by position, so their order must match the Exec
    // constants: for a trigger, value 3 is shown as "Failed".
    void Switch(std::uint16_t id, const std::vector<std::string>& labels)
    {
        TNSFunctionBase* f = List.GetOrCreate(id);
        f->SetKind(KindSwitch);
        std::vector<std::int32_t> values(labels.size());
        std::iota(values.begin(), values.end(), 0);
        f->AddItems(values, labels);
    }
    // Writes four neighbouring functions, so the last octet of the address, for instance, is 2306
    // + 3 = 2309. Tests call it again to stand for what the operator has entered.
    void Octets(std::uint16_t first, const TOctets& octets)
    {
        for (std::uint16_t i = 0; i < 4; ++i) {
            TNSFunctionBase* f = List.GetOrCreate(static_cast<std::uint16_t>(first + i));
            f->SetRange(0, 255);
            f->SetDisplayValue(octets[i]);
        }
    }
    TNSFunctionBase* F(std::uint16_t id) { return List.Find(id); }
    // The label of the current value, as opposed to the number that Value() gives.
    std::string Shown(std::uint16_t id) { return F(id)->FormatValue(F(id)->Value()); }
    // The counterpart of Octets: reads the same four neighbouring functions back into one address.
    TOctets ShownOctets(std::uint16_t first)
    {
        TOctets octets{};
        for (std::uint16_t i = 0; i < 4; ++i)
            octets[i] = static_cast<std::uint8_t>(F(static_cast<std::uint16_t>(first + i))->DisplayValue());
        return octets;
    }
};

// A panel adapter, recorded addresses and services, settings and an SNMP configuration of its own.
struct IPSettingsBench {
    // The order of the members matters. Settings comes first so that the constructor and the tests
    // write to files of their own, and Scope comes after the three objects it points to, so that
    // it is gone before they are.
    TTemporarySettings Settings;
    TLogRecorder Log;
    platform::FixedAdapterSource Adapters;
    platform::RecordingAddressConfigurator Addresses;
    platform::RecordingServiceManager Services;
    platform::ScopedPlatform Scope{{.adapters = &Adapters, .serviceManager = &Services, .addresses = &Addresses}};
    ScriptedDraws Draws;
    PanelFunctions Panel;

    explicit IPSettingsBench(std::vector<platform::AdapterInfo> adapters = {Eth0()}, bool adaptersFail = false)
        : Adapters(std::move(adapters), adaptersFail)
    {
        // Only names the configuration file and does not create it. Tests that need one write it
        // themselves; the others start with a missing file.
        WriteRegString("ConfigFile", SnmpConf(), TRootKey::LocalMachine, RegKeyApplication + "\\SNMP");
    }
    std::string SnmpConf() const { return Settings.Path("snmpd.conf"); }
};

// Each case enters the octets and the mode on the panel, pulls the trigger's handler and then
// compares three things: what the system was asked to do, what the trigger shows and what the
// settings hold.
TEST(IPSettings, ApplyingTheOperatorsSettings)
{
    const TOctets none{0, 0, 0, 0};
    const struct {
        const char* name;
        TOctets address, mask, gateway;
        std::int32_t mode;
        bool systemTakesIt;
        // What the system was asked to do, including a request it then refused. An empty list
        // therefore means that the input was turned down before the system was asked, as with the
        // mask 255.0.255.0.
        std::vector<std::string> applied;
        // The value the trigger must end with: ExecFailed both for input turned down beforehand
        // and for a refusal by the system.
        std::int32_t trigger;
    } cases[] = {
        {"static", {10, 0, 0, 9}, {255, 255, 255, 0}, {10, 0, 0, 1}, AutoIPOff, true, {"eth0 10.0.0.9/24 via 10.0.0.1"}, ExecReady},
        {"gateway 0.0.0.0: no default route", {10, 0, 0, 9}, {255, 255, 255, 0}, none, AutoIPOff, true, {"eth0 10.0.0.9/24"}, ExecReady},
        {"mask with a gap", {10, 0, 0, 9}, {255, 0, 255, 0}, {10, 0, 0, 1}, AutoIPOff, true, {}, ExecFailed},
        {"no address", none, {255, 255, 255, 0}, none, AutoIPOff, true, {}, ExecFailed},
        {"subnet's broadcast address", {10, 0, 0, 255}, {255, 255, 255, 0}, none, AutoIPOff, true, {}, ExecFailed},
        {"gateway off the subnet", {10, 0, 0, 9}, {255, 255, 255, 0}, {10, 0, 1, 1}, AutoIPOff, true, {}, ExecFailed},
        {"system refuses",
         {10, 0, 0, 9},
         {255, 255, 255, 0},
         {10, 0, 0, 1},
         AutoIPOff,
         false,
         {"eth0 10.0.0.9/24 via 10.0.0.1"},
         ExecFailed},
        // AutoIP leaves the address and mask octets aside; the gateway is only kept in the settings.
        {"AutoIP", none, none, {10, 0, 0, 1}, AutoIPOn, true, {"eth0 169.254.20.30/16"}, ExecReady},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IPSettingsBench bench;
        // Scripted for all cases but drawn only by the AutoIP one; leftover draws are not checked
        // in this test.
        bench.Draws.Values = {20, 30};
        bench.Addresses.Result = c.systemTakesIt;
        bench.Panel.Octets(2306, c.address);
        bench.Panel.Octets(2310, c.mask);
        bench.Panel.Octets(2319, c.gateway);
        bench.Panel.F(2353)->SetValue(c.mode);

        // Takes its input from the panel's functions and not from arguments, so this also covers
        // the joining of four octets into one address.
        ApplyIPHandler(bench.Panel.List, bench.Panel.F(2386));

        EXPECT_EQ(bench.Addresses.Applied, c.applied);
        EXPECT_EQ(bench.Panel.F(2386)->Value(), c.trigger);
        // The octets show the adapter again (which the fixed list does not change).
        EXPECT_EQ(bench.Panel.ShownOctets(2306), (TOctets{10, 0, 0, 7}));
        if (c.trigger == ExecFailed) {
            // Nothing is kept of settings the adapter did not take.
            EXPECT_EQ(StoredText("LastIPAddress"), std::nullopt);
            EXPECT_EQ(StoredNumber("AutoIP"), std::nullopt);
            continue;
        }
        const std::string address = c.mode == AutoIPOn ? "169.254.20.30" : Format("10.0.0.%d", c.address[3]);
        EXPECT_EQ(StoredText("LastIPAddress"), address);
        EXPECT_EQ(StoredNumber("AutoIP"), c.mode);
        // DHCP is stored as off in both modes: a link-local address picked by the panel is written
        // to the interface like a static one.
        EXPECT_EQ(StoredNumber("EnableDHCP", InterfaceKey), 0);
        EXPECT_EQ(StoredText("IPAddress", InterfaceKey), address);
        EXPECT_EQ(StoredText("SubnetMask", InterfaceKey), c.mode == AutoIPOn ? "255.255.0.0" : "255.255.255.0");
        EXPECT_EQ(StoredText("DefaultGateway", InterfaceKey),
                  Format("%d.%d.%d.%d", c.gateway[0], c.gateway[1], c.gateway[2], c.gateway[3]));
    }
}

// Covers two causes with the same outcome for the trigger: a failed reading of the adapters and a
// reading that finds none. Both modes must fail without asking the system for anything.
TEST(IPSettings, WithoutAnAdapterNothingIsApplied)
{
    const struct {
        const char* name;
        bool adaptersFail;
    } cases[] = {{"the adapters cannot be read", true}, {"there is no adapter", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IPSettingsBench bench({}, c.adaptersFail);
        for (const std::int32_t mode : {AutoIPOff, AutoIPOn}) {
            // Resets the trigger between the modes, or the "Failed" left by the first would hide a
            // second run that sets nothing.
            bench.Panel.F(2386)->SetValue(ExecIdle);
            EXPECT_EQ(ApplyIPSettings(bench.Panel.F(2386), "10.0.0.9", "255.255.255.0", mode, "10.0.0.1"), IPSettingsFailed);
            EXPECT_EQ(bench.Panel.Shown(2386), "Failed");
        }
        EXPECT_TRUE(bench.Addresses.Applied.empty());
        EXPECT_EQ(GetAddressOctet(1), c.adaptersFail ? 0 : 127); // the loopback description
    }
}

// Without an address to keep, candidates are drawn in pairs, third octet and then fourth, and
// probed on the link. The table covers the three ways a candidate can end: kept, drawn again
// because of its low byte, or passed over because it is taken.
TEST(IPSettings, PickingALinkLocalAddress)
{
    const struct {
        const char* name;
        std::string last;
        std::string adapterAddress;
        // Keeping the last address takes all of these: this flag, a stored address that is
        // link-local, and an adapter that still has it. If one is missing, a new address is drawn.
        bool keepLast;
        // A rejected low byte costs the whole pair: with 5, 128, 6, 127 the 128 discards the 5
        // too, and the result is 169.254.6.127. After six pairs the search stops, so 6, 200 is
        // accepted in spite of its low byte.
        std::deque<int> draws;
        std::vector<std::string> taken;
        std::string picked; // "0.0.0.0": none found
    } cases[] = {
        {"the adapter keeps the last address", "169.254.20.30", "169.254.20.30", true, {}, {}, "169.254.20.30"},
        {"a new address when applying", "169.254.20.30", "169.254.20.30", false, {5, 7}, {}, "169.254.5.7"},
        {"the adapter has another address", "169.254.20.30", "10.0.0.7", true, {5, 7}, {}, "169.254.5.7"},
        {"the last address was no link-local one", "10.0.0.7", "10.0.0.7", true, {5, 7}, {}, "169.254.5.7"},
        {"a low byte of 128 or more is drawn again", "", "10.0.0.7", true, {5, 128, 6, 127}, {}, "169.254.6.127"},
        {"the sixth draw stands", "", "10.0.0.7", true, {1, 200, 2, 200, 3, 200, 4, 200, 5, 200, 6, 200}, {}, "169.254.6.200"},
        {"a taken address is passed over", "", "10.0.0.7", true, {5, 7, 6, 8}, {"169.254.5.7"}, "169.254.6.8"},
        {"six taken addresses: none",
         "",
         "10.0.0.7",
         true,
         {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6},
         {"169.254.1.1", "169.254.2.2", "169.254.3.3", "169.254.4.4", "169.254.5.5", "169.254.6.6"},
         "0.0.0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IPSettingsBench bench({Eth0(c.adapterAddress)});
        // An empty text in the table means that no last address was ever stored, not that an empty
        // one was.
        if (!c.last.empty())
            WriteRegString("LastIPAddress", c.last, TRootKey::LocalMachine, ApplicationKey);
        bench.Draws.Values = c.draws;
        bench.Addresses.Taken = c.taken;
        std::string address = "left";
        EXPECT_EQ(PickLinkLocalAddress(c.keepLast, address), c.picked != "0.0.0.0");
        EXPECT_EQ(address, c.picked);
        // Fixes the exact number of draws together with ScriptedDraws, which fails the test when
        // more are asked for than were scripted.
        EXPECT_TRUE(bench.Draws.Values.empty()) << "draws left over";
        EXPECT_TRUE(bench.Addresses.Applied.empty());
    }
}

TEST(IPSettings, RandomDrawsStayInTheUsableRange)
{
    IPSettingsBench bench;
    // The bench has put scripted draws in place, and with none scripted the first call would fail;
    // this brings the random source back for the loop.
    bench.Draws.Restore();
    for (int i = 0; i < 200; ++i) {
        std::string address;
        ASSERT_TRUE(PickLinkLocalAddress(false, address));
        const int high = std::stoi(address.substr(8, address.find('.', 8) - 8));
        const int low = std::stoi(address.substr(address.rfind('.') + 1));
        ASSERT_EQ(address.rfind("169.254.", 0), 0u) << address;
        // The same bounds that ScriptedDraws expects to be asked for, checked here on the
        // resulting addresses. 0, 254 and 255 must not appear in either octet.
        ASSERT_TRUE(high >= 1 && high <= 253 && low >= 1 && low <= 253) << address;
    }
}

TEST(IPSettings, TheAutoIpSwitchHidesTheAddressesWithoutChangingTheAdapter)
{
    IPSettingsBench bench;
    // The address, mask and gateway octets, four each. The trap destination, from 2315, is left
    // out on purpose and checked separately.
    const std::vector<std::uint16_t> addressIds = {2306, 2307, 2308, 2309, 2310, 2311, 2312, 2313, 2319, 2320, 2321, 2322};
    // The steps share one bench and build on each other: 7 is not a value of the switch, so the
    // second step must leave the On and the hidden octets of the first as they were.
    const struct {
        std::int32_t value;
        std::int32_t shown;
        std::uint8_t availability;
    } steps[] = {{AutoIPOn, AutoIPOn, AvailabilityHidden}, {7, AutoIPOn, AvailabilityHidden}, {AutoIPOff, AutoIPOff, AvailabilityEnabled}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        AutoIPHandler(&bench.Panel.List, bench.Panel.F(2353), step.value);
        EXPECT_EQ(bench.Panel.F(2353)->Value(), step.shown);
        for (const std::uint16_t id : addressIds)
            EXPECT_EQ(bench.Panel.F(id)->Availability(), step.availability) << id;
        EXPECT_EQ(bench.Panel.F(2315)->Availability(), AvailabilityEnabled); // the trap destination is not an address of the adapter
    }
    // The switch by itself only changes what the panel shows. Adapter and stored mode stay as they
    // are until the operator applies the settings.
    EXPECT_TRUE(bench.Addresses.Applied.empty());
    EXPECT_EQ(StoredNumber("AutoIP"), std::nullopt);
}

// FirstStartAutoIP is meant to succeed once, and StartupAutoIP runs at later starts. A stored 0 in
// AutoIPEnabled marks the first start as done, whatever the name suggests, and a missing value
// means that it is still to come.
TEST(IPSettings, StartUp)
{
    enum class Run { FirstStart, Startup };
    const struct {
        const char* name;
        Run run;
        // An empty entry means the value is not stored. For AutoIP that counts as on, as the last
        // case shows: the start applies a link-local address without a stored mode.
        std::optional<std::int32_t> autoIpEnabled, autoIp;
        std::string adapterAddress;
        bool systemTakesIt;
        std::vector<std::string> applied;
        std::optional<std::int32_t> autoIpEnabledAfter;
    } cases[] = {
        {"first start", Run::FirstStart, {}, {}, "10.0.0.7", true, {"eth0 169.254.20.30/16"}, 0},
        {"first start done before", Run::FirstStart, 0, {}, "10.0.0.7", true, {}, 0},
        {"first start refused: tried again next time", Run::FirstStart, {}, {}, "10.0.0.7", false, {"eth0 169.254.20.30/16"}, {}},
        {"AutoIP off", Run::Startup, 0, AutoIPOff, "169.254.20.30", true, {}, 0},
        {"AutoIP on keeps the address", Run::Startup, 0, {}, "169.254.20.30", true, {"eth0 169.254.20.30/16"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IPSettingsBench bench({Eth0(c.adapterAddress)});
        WriteRegString("LastIPAddress", "169.254.20.30", TRootKey::LocalMachine, ApplicationKey);
        if (c.autoIpEnabled)
            WriteRegInteger("AutoIPEnabled", *c.autoIpEnabled, TRootKey::LocalMachine, ApplicationKey);
        if (c.autoIp)
            WriteRegInteger("AutoIP", *c.autoIp, TRootKey::LocalMachine, ApplicationKey);
        bench.Addresses.Result = c.systemTakesIt;
        // Only a first start that is still to be done may draw. In the other cases the script
        // stays empty, so that a draw fails the test.
        if (c.run == Run::FirstStart && !c.autoIpEnabled)
            bench.Draws.Values = {20, 30};

        c.run == Run::FirstStart ? FirstStartAutoIP() : StartupAutoIP();

        EXPECT_EQ(bench.Addresses.Applied, c.applied);
        // After a refusal the value must still be missing. Storing 0 there would mark the first
        // start as done and leave the panel without its address for good.
        EXPECT_EQ(StoredNumber("AutoIPEnabled"), c.autoIpEnabledAfter);
        if (!c.applied.empty() && c.systemTakesIt) {
            EXPECT_EQ(StoredNumber("EnableDHCP", InterfaceKey), 0);
        }
    }
}

// ------------------------------------------------------------------------------------ trap destination

std::string Content(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<missing>";
}

// A failed assertion leaves only this helper and not the calling test. The file is flushed and
// closed when the object goes out of scope, so callers can read it at once.
void Write(const std::string& path, const std::string& content)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content.c_str());
}

// Only the address within the first active sink line is replaced; indentation, keyword spelling,
// transport, port and community stay. Without such a line a new one is appended with the community
// "public", after a line end if the last line lacks one.
TEST(TrapDestination, RewritesTheFirstTrapSinkAndKeepsEveryOtherLine)
{
    const struct {
        const char* name;
        std::optional<std::string> before;
        int firstOctetBefore;
        std::string after;
    } cases[] = {
        {"first trap sink", "# agent\nrocommunity public 10.0.0.0/8\n  trap2sink 192.0.2.5 secret 1162\ntrap2sink 10.0.0.6\n", 192,
         "# agent\nrocommunity public 10.0.0.0/8\n  trap2sink 10.1.1.5 secret 1162\ntrap2sink 10.0.0.6\n"},
        {"transport and port stay", "trap2sink udp:192.0.2.5:1162 secret\n", 192, "trap2sink udp:10.1.1.5:1162 secret\n"},
        {"a host name", "TRAP2SINK monitor.local\n", 0, "TRAP2SINK 10.1.1.5\n"},
        {"only a commented sink", "rocommunity public\n#trap2sink 192.0.2.5\n", 0,
         "rocommunity public\n#trap2sink 192.0.2.5\ntrap2sink 10.1.1.5 public\n"},
        {"no end of line", "rocommunity public", 0, "rocommunity public\ntrap2sink 10.1.1.5 public\n"},
        {"no file", std::nullopt, 0, "trap2sink 10.1.1.5 public\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IPSettingsBench bench;
        if (c.before)
            Write(bench.SnmpConf(), *c.before);
        // 0 stands for "no address to show": a host name, a sink that is commented out or a
        // missing file. An indented line or a transport prefix must not hide the 192.
        EXPECT_EQ(GetTrapDestinationOctet(1), c.firstOctetBefore);

        ASSERT_TRUE(SetTrapDestination("10.1.1.5"));

        EXPECT_EQ(Content(bench.SnmpConf()), c.after);
        // Octets are numbered from 1 in the call but from 0 in the array. Reading them back shows
        // that the reader understands each form the writer leaves behind.
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(GetTrapDestinationOctet(n), (TOctets{10, 1, 1, 5})[n - 1]);
    }
}

TEST(TrapDestination, RefusesWhatItCannotWriteSafely)
{
    IPSettingsBench bench;
    const std::string before = "rocommunity secret\ntrap2sink 10.0.0.5\n";
    Write(bench.SnmpConf(), before);
    // Narrows the permissions before the rewrite, so that a new file put in the old one's place
    // with default permissions would be noticed below.
    ASSERT_TRUE(QFile::setPermissions(QString::fromStdString(bench.SnmpConf()), QFile::ReadOwner | QFile::WriteOwner));

    // Only a dotted address reaches the file.
    for (const char* address : {"10.0.0.9\nrwcommunity open", "monitor.local", "10.0.0.256", ""})
        EXPECT_FALSE(SetTrapDestination(address)) << address;
    // The first of the refused texts starts with a valid address, so a check of its beginning
    // alone would let a second line with a directive of its own into the file.
    EXPECT_EQ(Content(bench.SnmpConf()), before);

    // The community strings stay private to the owner.
    ASSERT_TRUE(SetTrapDestination("10.0.0.9"));
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(bench.SnmpConf()).permissions(), perms::owner_read | perms::owner_write);

    // The folder "missing" does not exist, so the file cannot be created. The call must report
    // that and not count the address as set.
    WriteRegString("ConfigFile", bench.Settings.Path("missing/snmpd.conf"), TRootKey::LocalMachine, RegKeyApplication + "\\SNMP");
    EXPECT_FALSE(SetTrapDestination("10.0.0.9"));
}

TEST(TrapDestination, ApplyingRestartsTheSnmpServiceWhateverTheOutcome)
{
    const struct {
        const char* name;
        bool writable;
        std::int32_t trigger;
    } cases[] = {{"written", true, ExecReady}, {"cannot be written", false, ExecFailed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IPSettingsBench bench;
        if (!c.writable)
            WriteRegString("ConfigFile", bench.Settings.Path("missing/snmpd.conf"), TRootKey::LocalMachine, RegKeyApplication + "\\SNMP");
        bench.Panel.Octets(2315, {10, 1, 1, 5});

        ApplyTrapHandler(bench.Panel.List, bench.Panel.F(2392));

        EXPECT_EQ(bench.Panel.F(2392)->Value(), c.trigger);
        // The service is stopped before it is started again, once each, even when nothing could be
        // written: a failed write must not leave it stopped.
        EXPECT_EQ(bench.Services.Calls, (std::vector<std::string>{"stop snmpd.service 9999", "start snmpd.service"}));
        // The octets show what the configuration now holds.
        EXPECT_EQ(bench.Panel.ShownOctets(2315), (c.writable ? TOctets{10, 1, 1, 5} : TOctets{0, 0, 0, 0}));
    }
}

// ------------------------------------------------------------------------------------ the panel

class NoHid : public platform::IHidController {
public:
    std::vector<platform::HidDeviceInfo> enumerate() override { return {}; }
    std::unique_ptr<platform::IHidDevice> open(const std::string&) override { return nullptr; }
};

// Goes through the assembled panel instead of calling handlers directly: it shows that the
// functions are filled at start, that values sent to them reach the handlers, and that the
// configuration service works on the same adapter.
TEST(NetworkServices, ThePanelsFunctionsReachTheIpSettings)
{
    IPSettingsBench bench;
    platform::VirtualScheduler clock;
    platform::MemoryNetwork network{clock};
    platform::ManualDeviceWatcher devices;
    NoHid hid;
    platform::RecordingEzUsb bareControllers;
    // A second scope on top of the one in the bench. It names only the parts the bench leaves out,
    // and the bench's adapters, services and addresses stay in force, as the recorded calls below
    // rely on.
    platform::ScopedPlatform scope{{.scheduler = &clock, .sockets = &network, .devices = &devices, .ezUsb = &bareControllers, .hid = &hid}};
    // The ports are shared by the whole program, so they are saved here and put back at the end
    // for the tests that follow.
    const TPanelPorts savedPorts = PanelPorts();
    PanelPorts().Discover = 0;
    PanelPorts().Connect = 0;
    PanelPorts().ListenAddress = "127.0.0.1";
    // Must be stored before the services start: with AutoIP on, the start would set an address
    // itself, and the list of applied addresses below would have an extra entry.
    WriteRegInteger("AutoIP", AutoIPOff, TRootKey::LocalMachine, ApplicationKey);
    Write(bench.SnmpConf(), "trap2sink 10.0.0.5\n");
    {
        // Each object is handed to the next, so they are destroyed in reverse order, and all three
        // are gone before the ports are restored and the clock and network end.
        TUSB usb;
        TNetworkServices services(usb);
        TVek panel(services);
        panel.Start();
        const auto f = [&](std::uint16_t id) { return panel.FindFunction(id, DeviceAny); };

        EXPECT_EQ(f(2353)->Value(), AutoIPOff);
        EXPECT_EQ(f(2306)->Availability(), AvailabilityEnabled);
        EXPECT_EQ(f(2309)->DisplayValue(), 7);
        EXPECT_EQ(f(2312)->DisplayValue(), 255);
        EXPECT_EQ(f(2322)->DisplayValue(), 1);
        EXPECT_EQ(f(2318)->DisplayValue(), 5);

        f(2309)->SetDisplayValue(9);
        f(2386)->SendValue(1);
        // Checked without moving the clock: the handler has to finish within SendValue.
        EXPECT_EQ(bench.Addresses.Applied, std::vector<std::string>{"eth0 10.0.0.9/24 via 10.0.0.1"});
        EXPECT_EQ(f(2386)->FormatValue(f(2386)->Value()), "Ready");

        f(2353)->SendValue(AutoIPOn);
        EXPECT_EQ(f(2306)->Availability(), AvailabilityHidden);

        // The configuration service sets the same adapter.
        INetconfigNetwork& netconfig = services;
        EXPECT_TRUE(netconfig.HasPanelAdapter());
        EXPECT_EQ(netconfig.MacAddress(), Eth0().Mac);
        netconfig.SetStaticAddress("10.0.0.20", "255.255.255.0", "10.0.0.1");
        EXPECT_EQ(bench.Addresses.Applied.back(), "eth0 10.0.0.20/24 via 10.0.0.1");
        // Setting a static address leaves AutoIP stored as off, although the switch was sent On
        // just before.
        EXPECT_EQ(StoredNumber("AutoIP"), AutoIPOff);
    }
    PanelPorts() = savedPorts;
}

} // namespace
