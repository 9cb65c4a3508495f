/*
 * Launches the simulator and turns the lines it prints into a table of devices that tests can
 * query. Start blocks until the line "ready" arrives, filling the name address and FDevices on the
 * way; Device and the name getters are of use only after Start has returned true. Stop, which the
 * destructor also calls, kills the process and empties the table.
 */
#include "CamsimRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

#include <csignal>

#include <sys/prctl.h>

bool Camsim::Start(const QStringList& arguments, std::string& error)
{
    const QString program = QDir(QCoreApplication::applicationDirPath()).filePath("camsim");
    // Standard error goes straight to the caller's own, which leaves standard output for the lines
    // parsed below.
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that dies (a sanitizer abort, a time-out) takes its simulator with it.
    FProcess.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // A free name port of its own, so that simulators of tests running side by side never clash.
    FProcess.start(program, QStringList{"--name-port", "0"} + arguments);
    if (!FProcess.waitForStarted(5000)) {
        error = "cannot start " + program.toStdString();
        return false;
    }
    // For example "device system=2 type=base host=localhost connect=40001" is stored under {2,
    // "base"} with port 40001. With no end anchor, more text may follow the port.
    static const QRegularExpression line(
        QStringLiteral("^device system=(\\d+) type=(\\w+) host=(\\S+) connect=(\\d+)"));
    static const QRegularExpression nameLine(QStringLiteral("^name host=(\\S+) port=(\\d+)"));
    for (;;) {
        // Lines already buffered are taken first, since waiting would need new output. The five
        // seconds apply to each wait, not to the whole start.
        if (!FProcess.canReadLine() && !FProcess.waitForReadyRead(5000)) {
            error = "camsim printed no 'ready'";
            return false;
        }
        while (FProcess.canReadLine()) {
            const QString text = QString::fromUtf8(FProcess.readLine()).trimmed();
            if (text == QLatin1String("ready"))
                return true;
            if (const auto name = nameLine.match(text); name.hasMatch()) {
                FNameHost = name.captured(1).toStdString();
                FNamePort = static_cast<std::uint16_t>(name.captured(2).toUInt());
                continue;
            }
            const auto match = line.match(text);
            if (!match.hasMatch())
                continue;
            CamsimDevice device{match.captured(1).toInt(), match.captured(2).toStdString(), match.captured(3).toStdString(),
                                static_cast<std::uint16_t>(match.captured(4).toUInt())};
            // A later line for the same system and type replaces the earlier one.
            FDevices[{device.system, device.type}] = device;
        }
    }
}

void Camsim::Stop()
{
    FProcess.kill();
    FProcess.waitForFinished(5000);
    FDevices.clear();
}

Camsim::~Camsim() { Stop(); }

// Throws std::out_of_range for a pair that was not announced; the reference lasts until Stop.
const CamsimDevice& Camsim::Device(int system, const std::string& type) const { return FDevices.at({system, type}); }
