// The SNMP subagent between a private snmpd and the status automation object on a bus of the
// test's own, with simulated camera systems behind the object: the command-line tools read the
// cameras' status through the master agent, and a trap of the panel arrives as a notification.
#include "PrivateBus.h"
#include "CamsimRegistry.h"

#include "automation/uCameraProxyCtl.h"
#include "automation/uVekStatus.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

struct FakeFacts : TVekFacts {
    std::string SoftwareVersion() override { return "1.4.2"; }
    std::string OsVersion() override { return "-0002-"; }
    bool OsVersionMet() override { return Met; }
    std::optional<std::int32_t> Temperature() override { return 37; }
    bool SerialNumber(std::string& serial) override
    {
        serial = "A1B2C3";
        return true;
    }
    bool Met = true;
};

// The agent's default base and the objects below it.
const QString Base = ".1.3.6.1.4.1.8072.9999.9999.7";
const QString PanelModel = Base + ".1.1.2.0";
const QString PanelOsVersion = Base + ".1.1.5.0";
QString CameraModel(int id) { return QString("%1.1.2.1.4.%2").arg(Base).arg(id); }
QString CameraMonitored(int id) { return QString("%1.1.2.1.7.%2").arg(Base).arg(id); }
QString CcuCommStatus(int id) { return QString("%1.1.3.1.7.%2").arg(Base).arg(id); }
const QString PanelSoftwareMismatch = Base + ".2.0.11";

// An OID as its BER contents, to find it in a notification's datagram.
QByteArray EncodeOid(const QString& dotted)
{
    const QStringList arcs = dotted.split('.', Qt::SkipEmptyParts);
    QByteArray encoded(1, char(arcs[0].toUInt() * 40 + arcs[1].toUInt()));
    for (qsizetype i = 2; i < arcs.size(); ++i) {
        quint32 arc = arcs[i].toUInt();
        QByteArray bytes(1, char(arc & 0x7f));
        while (arc >>= 7)
            bytes.prepend(char(0x80 | (arc & 0x7f)));
        encoded += bytes;
    }
    return encoded;
}

QString FindTool(const QString& name)
{
    return QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/bin", "/usr/local/sbin", "/usr/local/bin"});
}

struct SnmpAgentTest : ::testing::Test, CamsimRegistry {
    FakeFacts Facts;
    TAutomationServer Server{Facts};
    QTemporaryDir Folder;
    QUdpSocket TrapReceiver;
    quint16 AgentPort = 0;
    QProcess Snmpd, Agent;

    void SetUp() override
    {
        for (const char* tool : {"snmpd", "snmpget", "snmpwalk"})
            if (FindTool(tool).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        const QString agent = QCoreApplication::applicationDirPath() + "/snmp-agent";
        if (!QFile::exists(agent))
            GTEST_SKIP() << "snmp-agent is not built";

        ASSERT_TRUE(Server.Start(TAutomationBus::Session));
        StartSystems();
        ASSERT_TRUE(TrapReceiver.bind(QHostAddress::LocalHost, 0));
        StartSnmpd();
        Start(Agent, agent, {"--bus", "session", "--agentx-socket", Folder.filePath("agentx")});
        ASSERT_TRUE(WaitFor([&] { return !Server.SinkEvents().Sink().isEmpty(); })) << "the agent registered no trap sink";
        // The subagent has joined the master once the master answers from it.
        QDeadlineTimer deadline(20000);
        while (!Snmp("snmpget", {PanelModel}).contains("Tavrin") && !deadline.hasExpired()) {}
        ASSERT_FALSE(deadline.hasExpired()) << "the master never answered from the subagent";
    }
    void TearDown() override
    {
        // The agent ends its session on SIGTERM and, under the sanitizers, exits clean.
        if (Agent.state() == QProcess::Running) {
            Agent.terminate();
            EXPECT_TRUE(WaitFor([&] { return Agent.state() == QProcess::NotRunning; }));
            EXPECT_EQ(Agent.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(Agent.exitCode(), 0) << Agent.readAll().toStdString();
        }
        for (QProcess* process : {&Agent, &Snmpd}) {
            process->kill();
            process->waitForFinished();
        }
    }

    // Systems 3 and 7 simulated, selected and online; 20 is not there at all.
    void StartSystems()
    {
        StartCamsim({"--systems", "3-7"});
        for (const int n : {3, 7}) {
            Registry->Selection().Add(Registry->SystemByNumber(n));
            Registry->SystemByNumber(n)->Activate();
        }
        ASSERT_TRUE(Until(
            [&] {
                for (const int n : {3, 7}) {
                    const TNSFunctionBase* model = Registry->SystemByNumber(n)->FindFunction(CameraTypeId, DeviceCamera);
                    const TNSFunctionBase* comm = Registry->SystemByNumber(n)->FindFunction(BaseStationCommId, DeviceAny);
                    if (!model || !model->FInfoComplete || !comm || comm->Value() != 1)
                        return false;
                }
                return true;
            },
            20000));
    }

    void StartSnmpd()
    {
        // A port that was free a moment ago; the master binds it at once.
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
        AgentPort = probe.localPort();
        probe.close();
        QFile config(Folder.filePath("snmpd.conf"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(QString("agentAddress udp:127.0.0.1:%1\n"
                             "master agentx\n"
                             "agentXSocket %2\n"
                             "rocommunity public 127.0.0.1\n"
                             "trap2sink 127.0.0.1:%3 public\n")
                         .arg(AgentPort)
                         .arg(Folder.filePath("agentx"))
                         .arg(TrapReceiver.localPort())
                         .toUtf8());
        config.close();
        Start(Snmpd, FindTool("snmpd"), {"-f", "-Lo", "-C", "-c", config.fileName()});
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(Folder.filePath("agentx")); })) << Snmpd.readAll().toStdString();
    }

    // Nothing of net-snmp's own state or of the user's configuration outside the folder.
    void Start(QProcess& process, const QString& program, const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SNMP_PERSISTENT_DIR", Folder.filePath("state")); // snmpd rewrites its snmpd.conf there
        environment.insert("SNMPCONFPATH", Folder.path());
        environment.insert("MIBS", "");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForStarted()) << program.toStdString();
    }

    // Runs the event loop (the automation object answers on this thread) until the condition holds.
    static bool WaitFor(const std::function<bool()>& condition)
    {
        QDeadlineTimer deadline(20000);
        while (!condition() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return condition();
    }

    // A command-line tool's answer, one "oid = value" line per object.
    QString Snmp(const QString& tool, const QStringList& oids)
    {
        QProcess process;
        Start(process, FindTool(tool),
              QStringList{"-v2c", "-c", "public", "-On", "-OQ", "-Ot", QString("127.0.0.1:%1").arg(AgentPort)} + oids);
        EXPECT_TRUE(WaitFor([&] { return process.state() == QProcess::NotRunning; }));
        return QString::fromUtf8(process.readAll());
    }
    std::map<QString, QString> Answers(const QString& tool, const QStringList& oids)
    {
        std::map<QString, QString> answers;
        for (const QString& line : Snmp(tool, oids).split('\n', Qt::SkipEmptyParts)) {
            const qsizetype separator = line.indexOf(" = ");
            if (separator > 0)
                answers[line.left(separator)] = line.mid(separator + 3).remove('"');
        }
        return answers;
    }
};

} // namespace

TEST_F(SnmpAgentTest, ToolsReadThePanelAndItsCamerasThroughTheMaster)
{
    const auto walk = Answers("snmpwalk", {Base});
    const std::map<QString, QString> expected = {
        {Base + ".1.1.1.0", "1.4.2"},  {PanelModel, "Tavrin"},    {Base + ".1.1.3.0", "37"},
        {Base + ".1.1.4.0", "A1B2C3"}, {CameraModel(3), "CX-90"}, {CameraMonitored(3), "1"},
        {CameraMonitored(7), "1"},     {CcuCommStatus(3), "3"},   {CcuCommStatus(7), "3"},
    };
    for (const auto& [oid, value] : expected) {
        const auto found = walk.find(oid);
        ASSERT_NE(found, walk.end()) << oid.toStdString();
        EXPECT_EQ(found->second, value) << oid.toStdString();
    }
    // One row per selected system, and none for a member the panel cannot answer (the CCU's power).
    for (const auto& [oid, value] : walk) {
        if (oid.startsWith(Base + ".1.2.1.") || oid.startsWith(Base + ".1.3.1.")) {
            EXPECT_TRUE(oid.endsWith(".3") || oid.endsWith(".7")) << oid.toStdString();
        }
        EXPECT_FALSE(oid.startsWith(Base + ".1.3.1.3.")) << oid.toStdString();
    }

    const auto get = Answers("snmpget", {CameraModel(3), CameraModel(20), Base + ".1.9.0"});
    EXPECT_EQ(get.at(CameraModel(3)), "CX-90");
    EXPECT_EQ(get.at(CameraModel(20)), "No Such Instance currently exists at this OID");
    EXPECT_EQ(get.at(Base + ".1.9.0"), "No Such Object available on this agent at this OID");
}

TEST_F(SnmpAgentTest, APanelTrapArrivesAsANotification)
{
    Facts.Met = false; // reading the OS version raises the panel's software mismatch trap
    EXPECT_EQ(Answers("snmpget", {PanelOsVersion})[PanelOsVersion], "-0002-");
    const QByteArray notification = EncodeOid(PanelSoftwareMismatch);
    QByteArray datagrams;
    ASSERT_TRUE(WaitFor([&] {
        while (TrapReceiver.hasPendingDatagrams())
            datagrams += TrapReceiver.receiveDatagram().data();
        return datagrams.contains(notification);
    }));
}
