// Renders every shot as a PNG into the folder given as the first argument and prints each file
// written. Run it with QT_QPA_PLATFORM=offscreen, with camsim beside it. Further arguments pick
// shots by name.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include "LiveCameras.h"
#include "Shots.h"
#include "common/uPaths.h"
#include "shell/uProgramHooks.h"

std::vector<TShot> AllShots()
{
    std::vector<TShot> shots = ControlShots();
    for (TShot& shot : LogShots())
        shots.push_back(std::move(shot));
    for (TShot& shot : ParameterShots())
        shots.push_back(std::move(shot));
    for (TShot& shot : IndicatorShots())
        shots.push_back(std::move(shot));
    for (TShot& shot : FileShots())
        shots.push_back(std::move(shot));
    for (TShot& shot : VideoAdjustShots())
        shots.push_back(std::move(shot));
    for (TShot& shot : CamSelectionShots())
        shots.push_back(std::move(shot));
    for (TShot& shot : StatusShots())
        shots.push_back(std::move(shot));
    for (TShot& shot : SelectionShots())
        shots.push_back(std::move(shot));
    for (TShot& shot : ColorCorrectorShots())
        shots.push_back(std::move(shot));
    return shots;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: screenshots FOLDER [SHOT...]\n");
        return 2;
    }
    const QDir folder(arguments.first());
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "screenshots: cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }
    // Settings of our own: no skin is active, so every picture is the built-in look.
    QTemporaryDir settings;
    Paths().SettingsFolder = settings.path().toStdString();

    // The pages show cameras of the simulator, run beside this program, wired as in the panel.
    ConnectModelToPages();
    std::string error;
    if (!LiveCameras().Start(12, error)) {
        std::fprintf(stderr, "screenshots: %s\n", error.c_str());
        return 1;
    }
    const QStringList wanted = arguments.mid(1);
    int failures = 0;
    for (const TShot& shot : AllShots()) {
        if (!wanted.isEmpty() && !wanted.contains(shot.name))
            continue;
        std::unique_ptr<QWidget> widget(shot.make());
        widget->show();
        const QString file = folder.filePath(shot.name + ".png");
        if (widget->grab().save(file)) {
            std::printf("%s\n", qPrintable(file));
        } else {
            std::fprintf(stderr, "screenshots: cannot write %s\n", qPrintable(file));
            ++failures;
        }
    }
    DisconnectModelFromPages();
    LiveCameras().Stop();
    return failures == 0 ? 0 : 1;
}
