/*
 * Looks for a service program on the removable drives, checks it and runs it to its end, with
 * callbacks reporting each outcome. CheckSticks takes the first program found; if that one is
 * refused, later drives are not tried until the next call.
 */
#include "common/uServiceHandOver.h"

#include "common/uAuthenticity.h"
#include "common/uSystemHelpers.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

namespace {

const char* const ServiceProgramNames[] = {"Service.exe", "Service"};

// The first service program on a ready removable drive, or empty.
std::string FindServiceProgram()
{
    std::vector<std::string> drives;
    ListRemovableDrives(drives);
    for (const std::string& root : drives) {
        for (const char* name : ServiceProgramNames) {
            const QString path = QString::fromStdString(root) + '/' + name;
            if (QFileInfo(path).isFile())
                return path.toStdString();
        }
    }
    return {};
}

// Why the program may not run, or empty.
std::string Refusal(const std::string& path)
{
    if (!CarriesMakerMarker(path))
        return "The service program on the stick is not a program of this panel's maker";
    std::string error;
    if (!VerifyProgram(path, error))
        return "The service program on the stick was refused: " + error;
    return {};
}

} // namespace

const char MakerMarker[] = "VELMORA-TAVRIN-PROGRAM-MARKER";

bool CarriesMakerMarker(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The view ends at the array's first null character, so the terminator is not part of the
    // search.
    return file.readAll().contains(QByteArrayView(MakerMarker));
}

std::string TServiceHandOver::CheckSticks()
{
    // RunAndWait processes events, so a handler can call this again while the program is still
    // running.
    if (FRunning)
        return {};
    const std::string path = FindServiceProgram();
    if (path.empty())
        return {};
    const std::string refusal = Refusal(path);
    if (!refusal.empty()) {
        if (OnRefused)
            OnRefused(refusal);
        return refusal;
    }
    Run(path);
    return {};
}

void TServiceHandOver::Run(const std::string& path)
{
    // Set before the service is stopped, because that wait processes events too and could
    // otherwise let a second hand-over begin.
    FRunning = true;
    StopServiceByName("SNMP");
    if (OnHandOver)
        OnHandOver();
    RunAndWait(path, {});
    FRunning = false;
    if (OnEnded)
        OnEnded();
}
