// camsim: simulated camera systems on the local network, for tests and for running the panel
// without cameras. Prints one line per device with the ports it listens on, then "ready".
#include "SimDevice.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

namespace {

bool parseRange(const QString& text, int& first, int& last)
{
    const auto parts = text.split('-');
    bool ok1 = false, ok2 = true;
    first = parts[0].toInt(&ok1);
    last = parts.size() > 1 ? parts[1].toInt(&ok2) : first;
    return parts.size() <= 2 && ok1 && ok2 && first >= 1 && last <= 99 && first <= last;
}

const char* typeName(std::uint8_t type)
{
    switch (type) {
    case 1:
        return "base";
    case 2:
        return "camera";
    default:
        return "ocp";
    }
}

} // namespace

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
        {"silent-keepalive", "Never answer keep-alive requests."},
        {"refuse", "Answer port requests for this protocol with 'not served' (repeatable).", "protocol"},
        {"drop-after", "Close every connection this many seconds after it was made.", "seconds", "0"},
    });
    parser.process(app);

    int first = 0, last = 0;
    if (!parseRange(parser.value("systems"), first, last)) {
        std::fprintf(stderr, "camsim: --systems must be N or FIRST-LAST within 1-99\n");
        return 2;
    }
    SimFaults faults;
    faults.silentKeepAlive = parser.isSet("silent-keepalive");
    for (const QString& p : parser.values("refuse"))
        faults.refused.push_back(static_cast<std::uint16_t>(p.toUInt()));
    faults.dropAfterSeconds = parser.value("drop-after").toInt();

    const QString host = parser.value("host");
    std::vector<std::unique_ptr<SimDevice>> devices;
    for (int system = first; system <= last; ++system) {
        for (std::uint8_t type : {std::uint8_t{2}, std::uint8_t{1}, std::uint8_t{4}}) {
            auto device = std::make_unique<SimDevice>(system, type, host, faults);
            if (!device->Listen()) {
                std::fprintf(stderr, "camsim: cannot listen on %s\n", qPrintable(host));
                return 1;
            }
            std::printf("device system=%d type=%s host=%s connect=%u control=%u file=%u\n", system, typeName(type),
                        qPrintable(host), device->ConnectPort(), device->ProtocolPort(2), device->ProtocolPort(6));
            devices.push_back(std::move(device));
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
