// The `ip` command backend on a real link: this program runs itself again in a user and network
// namespace of its own, where a veth pair stands for the panel's Ethernet port (tv0) and another
// host on its link (tv1, which has 169.254.7.7). Nothing outside the namespace is touched.
#include "IPSettingsFixtures.h"

#include "common/uRegistry.h"
#include "device/uPanelServices.h"
#include "model/uNSFunctions.h"
#include "settings/uIPSettings.h"

#include "platform/Platform.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Set only for the child process. It tells the tests whether they run inside the namespace, where
// they may create and delete network links.
const char* const InsideNamespace = "TAVRIN_TEST_INSIDE_NETNS";
const std::string TakenAddress = "169.254.7.7";

// Searches just these folders and not PATH, which for an ordinary user may leave out the sbin
// folders. The result is empty if the tool is not there.
QString SystemTool(const QString& name) { return QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}); }

// True only if the program started, ended by itself within 120 s and returned 0. On a failed start
// or a timeout the output is left as it was; otherwise it is filled even when the program reports
// an error.
bool RunTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return false;
    if (output)
        *output = process.readAllStandardOutput() + process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool Ip(const QStringList& arguments) { return RunTool(SystemTool("ip"), arguments); }

// The exit status is not looked at: output that is not a JSON array gives an empty array, so
// callers see no addresses or routes instead of an error.
QJsonArray IpJson(const QStringList& arguments)
{
    QByteArray output;
    RunTool(SystemTool("ip"), QStringList{"-j"} + arguments, &output);
    return QJsonDocument::fromJson(output).array();
}

// "169.254.20.30/16" for every IPv4 address of the adapter.
std::vector<std::string> AddressesOf(const QString& adapter)
{
    std::vector<std::string> addresses;
    for (const QJsonValue& link : IpJson({"-4", "address", "show", "dev", adapter}))
        for (const QJsonValue& info : link["addr_info"].toArray())
            addresses.push_back(QString("%1/%2").arg(info["local"].toString()).arg(info["prefixlen"].toInt()).toStdString());
    return addresses;
}

// Empty when the adapter has no default route, which is what the AutoIP test expects to see.
std::string DefaultGatewayOf(const QString& adapter)
{
    const QJsonArray routes = IpJson({"-4", "route", "show", "default", "dev", adapter});
    return routes.isEmpty() ? std::string() : routes[0]["gateway"].toString().toStdString();
}

// The machine's adapters as read now, of which only the panel's port.
class PanelPortOnly : public platform::IAdapterSource {
public:
    // Reads the system at each call, so that a change made through the ip command shows at the
    // next fetch. Without tv0 the list is empty but the fetch still succeeds, which means "no
    // adapter" and not "cannot be read".
    bool fetch(std::vector<platform::AdapterInfo>& adapters) override
    {
        platform::SystemAdapterSource system;
        std::vector<platform::AdapterInfo> all;
        system.fetch(all);
        adapters.clear();
        std::copy_if(all.begin(), all.end(), std::back_inserter(adapters), [](const auto& a) { return a.Name == "tv0"; });
        return true;
    }
};

// The outer half of the pair: it starts this same program under unshare with a filter for the
// backend tests and judges them by exit code and output. A machine that cannot make the namespace
// skips the test instead of failing it.
TEST(IpCommandInNamespace, PassesInANetworkNamespaceOfItsOwn)
{
    if (qEnvironmentVariableIsSet(InsideNamespace))
        GTEST_SKIP() << "inside the namespace already";
    const QString unshare = SystemTool("unshare");
    // The trial run of "true" finds out whether the system permits this at all: -r maps the user
    // to root in a new user namespace, and -n adds a network namespace in which that root may
    // configure links.
    if (unshare.isEmpty() || SystemTool("ip").isEmpty() || !RunTool(unshare, {"-rn", "true"}))
        GTEST_SKIP() << "this machine gives no user and network namespace (or lacks unshare or ip)";
    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(InsideNamespace, "1");
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(unshare, {"-rn", QCoreApplication::applicationFilePath(), "--gtest_filter=IpCommandBackend.*"});
    ASSERT_TRUE(inner.waitForFinished(300000));
    const std::string output = inner.readAll().toStdString();
    EXPECT_EQ(inner.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ]"), std::string::npos) << output;
    // A run in which tests were skipped also exits with 0, so the missing skip marker is what
    // shows that the backend was really exercised.
    EXPECT_EQ(output.find("[  SKIPPED ]"), std::string::npos) << output;
}

class IpCommandBackend : public ::testing::Test {
protected:
    TTemporarySettings Settings;
    TLogRecorder Log;
    PanelPortOnly Adapters;
    platform::IpCommandAddressConfigurator Addresses;
    // Holds pointers to the two members above, so it must be declared after them: it is then built
    // later and destroyed earlier than they are.
    platform::ScopedPlatform Scope{{.adapters = &Adapters, .addresses = &Addresses}};
    ScriptedDraws Draws;

    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, but TearDown still runs, which is why
        // it asks for the variable again.
        if (!qEnvironmentVariableIsSet(InsideNamespace))
            GTEST_SKIP() << "runs in the namespace that IpCommandInNamespace makes";
        // Both ends have to be up before either has a carrier, so tv1 is raised too, although the
        // tests configure only tv0.
        ASSERT_TRUE(Ip({"link", "add", "tv0", "type", "veth", "peer", "name", "tv1"}));
        ASSERT_TRUE(Ip({"link", "set", "tv0", "up"}));
        ASSERT_TRUE(Ip({"link", "set", "tv1", "up"}));
        ASSERT_TRUE(Ip({"address", "add", QString::fromStdString(TakenAddress) + "/16", "dev", "tv1"}));
        // The adapter counts as connected once the kernel has seen the carrier.
        for (int i = 0; i < 500 && !QNetworkInterface::interfaceFromName("tv0").flags().testFlag(QNetworkInterface::IsRunning); ++i)
            QThread::msleep(10);
        // The loop gives up after 500 waits of 10 ms, about 5 s; a link without carrier then stops
        // the test here.
        ASSERT_TRUE(QNetworkInterface::interfaceFromName("tv0").flags().testFlag(QNetworkInterface::IsRunning));
    }
    void TearDown() override
    {
        // Deleting one end of a veth pair removes the other as well, so the next test can create
        // both names again.
        if (qEnvironmentVariableIsSet(InsideNamespace))
            Ip({"link", "del", "tv0"});
    }
};

TEST_F(IpCommandBackend, ProbesTheLink)
{
    EXPECT_TRUE(Addresses.addressTaken("tv0", TakenAddress));
    EXPECT_FALSE(Addresses.addressTaken("tv0", "169.254.9.9"));
}

TEST_F(IpCommandBackend, StartGivesAFreeLinkLocalAddressAndKeepsItFromStartToStart)
{
    Draws.Values = {7, 7, 20, 30}; // the first candidate is the other host's
    FirstStartAutoIP();
    EXPECT_EQ(AddressesOf("tv0"), std::vector<std::string>{"169.254.20.30/16"});
    // Starts at 1 so that the 0 checked below can only come from the stored value.
    std::int32_t firstStartDone = 1;
    EXPECT_TRUE(ReadRegInteger("AutoIPEnabled", firstStartDone, TRootKey::LocalMachine, RegKeyApplication + "\\"));
    EXPECT_EQ(firstStartDone, 0);

    StartupAutoIP(); // no draws: the adapter keeps its address
    EXPECT_EQ(AddressesOf("tv0"), std::vector<std::string>{"169.254.20.30/16"});
    EXPECT_EQ(ReadLastIPAddress(), "169.254.20.30");
}

TEST_F(IpCommandBackend, StaticSettingsAndBackToAutoIp)
{
    TNSFunctionBase trigger(2386, 0);
    ASSERT_EQ(ApplyIPSettings(&trigger, "10.1.2.3", "255.255.255.0", AutoIPOff, "10.1.2.1"), IPSettingsApplied);
    EXPECT_EQ(trigger.Value(), ExecReady);
    EXPECT_EQ(AddressesOf("tv0"), std::vector<std::string>{"10.1.2.3/24"});
    EXPECT_EQ(DefaultGatewayOf("tv0"), "10.1.2.1");
    EXPECT_EQ(GetAddressOctet(4), 3); // the adapter is read anew after a change

    // The static address is passed again but must not be used: in AutoIP mode the adapter's
    // address comes from these draws.
    Draws.Values = {7, 7, 20, 30};
    ASSERT_EQ(ApplyIPSettings(&trigger, "10.1.2.3", "255.255.255.0", AutoIPOn, "10.1.2.1"), IPSettingsApplied);
    EXPECT_EQ(AddressesOf("tv0"), std::vector<std::string>{"169.254.20.30/16"});
    EXPECT_EQ(DefaultGatewayOf("tv0"), ""); // a link-local network has no router
}

TEST_F(IpCommandBackend, AnAdapterTheSystemDoesNotHaveIsNotRecorded)
{
    EXPECT_EQ(SetAdapterAddress("nosuch0", "10.1.2.3", "255.255.255.0", false, "10.1.2.1"), IPSettingsFailed);
    // The settings are new for this test, so an address written before the system had accepted it
    // would show up here.
    EXPECT_EQ(ReadLastIPAddress(), "");
}

} // namespace
