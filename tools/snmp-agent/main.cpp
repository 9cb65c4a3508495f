// snmp-agent: answers SNMP reads of the panel's camera, base station, OCP and panel status as an
// AgentX subagent of the system's snmpd, and forwards the panel's traps as notifications.
//
//   snmp-agent [--bus session|system] [--agentx-socket PATH] [--base-oid OID]
//
// The default base OID lies in the experimental arc that net-snmp sets aside for trials
// (enterprises.8072.9999.9999); a site with an enterprise number of its own gives its arc here and
// in the MIB file's module identity (resources/snmp/TAVRIN-MIB.txt).

#include "AgentLoop.h"
#include "BusStatusReader.h"
#include "SnmpHandler.h"
#include "StatusTree.h"
#include "TrapForwarder.h"

#include <net-snmp/net-snmp-config.h>

#include <net-snmp/net-snmp-includes.h>

#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/signalfd.h>
#include <unistd.h>

namespace {

constexpr char AgentName[] = "tavrin-snmp-agent";
constexpr char DefaultBaseOid[] = "1.3.6.1.4.1.8072.9999.9999.7";
constexpr char DefaultAgentXSocket[] = "/var/agentx/master";

// Numeric dotted form only ("1.3.6.1.4.1.n"); nullopt for anything else.
std::optional<Oid> ParseOid(const QString& text)
{
    Oid arcs;
    for (const QString& arc : text.split('.', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qulonglong value = arc.toULongLong(&ok);
        if (!ok || value > 0xFFFFFFFFull)
            return std::nullopt;
        arcs.push_back(oid(value));
    }
    if (arcs.size() < 2 || arcs.size() > MAX_OID_LEN - 8) // room for the arcs below the base
        return std::nullopt;
    return arcs;
}

std::optional<QDBusConnection> ConnectBus(const QString& name)
{
    if (name == "session")
        return QDBusConnection::sessionBus();
    if (name == "system")
        return QDBusConnection::systemBus();
    return std::nullopt;
}

// A subagent of the master at socketPath; nothing of the library's own state is stored on disk.
void StartSubagent(const QString& socketPath)
{
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, socketPath.toLocal8Bit().constData());
    // A master that starts later or restarts is found again.
    netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_PING_INTERVAL, 5);
    // Alarms run from the event loop's timer, not from SIGALRM.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_ALARM_DONT_USE_SIG, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    // The agent works with numeric OIDs alone; loading the system's MIB files only costs time and
    // warnings.
    setenv("MIBS", "", 0);
    snmp_enable_stderrlog();
    init_agent(AgentName);
}

// SIGTERM and SIGINT end the event loop, so that the agent closes its AgentX session before it
// goes. The signals are blocked before any thread exists and read from a descriptor.
int BlockStopSignals()
{
    sigset_t stopSet;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGTERM);
    sigaddset(&stopSet, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSet, nullptr);
    return signalfd(-1, &stopSet, SFD_CLOEXEC | SFD_NONBLOCK);
}

} // namespace

int main(int argc, char* argv[])
{
    const int stopSignals = BlockStopSignals();
    QCoreApplication app(argc, argv);
    QSocketNotifier stop(stopSignals, QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    QCommandLineParser parser;
    parser.setApplicationDescription("AgentX subagent reporting the panel's status over SNMP");
    parser.addHelpOption();
    parser.addOptions({
        {"bus", "The bus of the panel's automation object: session or system.", "bus", "session"},
        {"agentx-socket", "The AgentX socket of the master snmpd.", "path", DefaultAgentXSocket},
        {"base-oid", "The numeric OID under which the status is published.", "oid", DefaultBaseOid},
    });
    parser.process(app);

    const std::optional<QDBusConnection> bus = ConnectBus(parser.value("bus"));
    const std::optional<Oid> base = ParseOid(parser.value("base-oid"));
    if (!bus || !base) {
        std::fprintf(stderr, "snmp-agent: %s\n", !bus ? "--bus takes session or system" : "--base-oid takes a numeric OID");
        return 2;
    }
    if (!bus->isConnected()) {
        std::fprintf(stderr, "snmp-agent: the bus cannot be reached: %s\n", qPrintable(bus->lastError().message()));
        return 1;
    }

    StartSubagent(parser.value("agentx-socket"));
    BusStatusReader reader(*bus);
    StatusTree tree(*base, reader);
    if (!RegisterStatusTree(tree)) {
        std::fprintf(stderr, "snmp-agent: the status subtree cannot be registered\n");
        return 1;
    }
    init_snmp(AgentName);
    TrapForwarder traps(*bus, tree);
    AgentLoop loop;
    loop.Arm();
    const int status = app.exec();
    snmp_shutdown(AgentName);
    close(stopSignals);
    return status;
}
