/*
 * Turns the printed output of a calibration program into a stored configuration file. The
 * calibrate method collects the program's standard output, cuts the first section block out of it
 * and writes that block to the result file. A failing step sets error and returns before the next,
 * so the result file is not touched until a block has been found.
 */
#include "platform/TouchCalibrator.h"

#include "platform/UniqueFd.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>

#include <fcntl.h>

namespace platform {

namespace {

constexpr int PollMs = 10;

// Runs the program to its end, painting meanwhile; false when it could not start.
bool RunForOutput(const std::string& program, std::string& output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The whole string is the program's name and the argument list is empty, so a space in it does
    // not split off arguments.
    process.start(QString::fromStdString(program), {});
    if (!process.waitForStarted())
        return false;
    QByteArray printed;
    // While the program runs, waitForFinished gives up after PollMs and the body keeps the
    // interface painting. The state is tested first because processEvents may itself notice the
    // exit.
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(PollMs)) {
        printed += process.readAllStandardOutput();
        QCoreApplication::processEvents();
    }
    // Picks up what was printed between the last read in the loop and the exit.
    printed += process.readAllStandardOutput();
    output = printed.toStdString();
    return true;
}

// The rename into the folder survives a power cut only once the folder is on disk too.
void SyncFolder(const QString& file)
{
    const UniqueFd fd(::open(QFileInfo(file).absolutePath().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

bool KeepResult(const std::string& section, const std::string& resultFile, std::string& error)
{
    const QString path = QString::fromStdString(resultFile);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failure before
    // that leaves an earlier result in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(section.data(), static_cast<qint64>(section.size())) < 0 || !file.commit()) {
        error = "The calibration cannot be kept in " + resultFile + ": " + file.errorString().toStdString();
        return false;
    }
    SyncFolder(path);
    return true;
}

} // namespace

std::string CalibrationSection(const std::string& output)
{
    const std::size_t begin = output.find("Section ");
    if (begin == std::string::npos)
        return {};
    const std::string end = "EndSection";
    const std::size_t stop = output.find(end, begin);
    if (stop == std::string::npos)
        return {};
    // For "x Section A EndSection y", begin is 2 and stop is 12, so 12 + 10 - 2 = 20 characters
    // are kept, closing word included.
    return output.substr(begin, stop + end.size() - begin) + "\n";
}

bool ProgramTouchCalibrator::calibrate(const std::string& program, const std::string& resultFile, std::string& error)
{
    std::string output;
    if (!RunForOutput(program, output)) {
        error = "The calibration program " + program + " cannot be started";
        return false;
    }
    const std::string section = CalibrationSection(output);
    if (section.empty()) {
        error = "The calibration program " + program + " gave no calibration";
        return false;
    }
    return KeepResult(section, resultFile, error);
}

} // namespace platform
