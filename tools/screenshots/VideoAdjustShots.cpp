// Shots of the video adjust page: simulated cameras 1 to 4 selected, camera 1 current, its Gain row
// focused so that the bottom strip shows what the knobs control; then every page that a shortcut
// button leads to, of the camera and of the system mode, so that each can be checked by eye; and
// the scene files page with the file slots of the four cameras, and the scene file editor with a
// file saved from camera 1, with its choice of where to send the file; and the settings overview
// of the four cameras in its three views.

#include "Shots.h"

#include "LiveCameras.h"
#include "controls/uMenuselect.h"
#include "model/uNSFile.h"
#include "model/uNSSystem.h"
#include "shell/FFileEdit.h"
#include "shell/FMain.h"
#include "shell/FOverview.h"
#include "shell/FSceneFiles.h"
#include "shell/FSendSceneFile.h"
#include "shell/uVAParameters.h"
#include "status/uSystemStatusEx.h"
#include "widgets/uFunctionGroups.h"
#include "widgets/uNSWidgets.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace {

constexpr std::uint16_t RedGainId = 513; // a knob row of the Gain page

QWidget* VideoAdjustShot()
{
    LiveCameras().SelectOnly({1, 2, 3, 4});
    auto* page = new TF_VideoAdjust;
    page->FormShow();
    auto* area = page->findChild<TVek3Parameters*>("Vek3Parameters1");
    area->LayoutPages();
    QCoreApplication::processEvents();
    if (TNSWidget* widget = area->FindWidget(RedGainId))
        if (auto* row = dynamic_cast<TGroup*>(widget->parentWidget())) {
            area->SetFocusedGroup(row);
            page->Vek3Parameters1FocusChanged(row);
            row->SetFocused(true);
        }
    return page;
}

// The page in camera or system mode, with the shortcut buttons of that mode, top to bottom.
TF_VideoAdjust* PageInMode(bool system, std::vector<TMenuSelectButton*>& shortcuts)
{
    LiveCameras().SelectOnly({1, 2, 3, 4});
    auto* page = new TF_VideoAdjust;
    page->FormShow();
    if (system)
        page->But_SystemClick();
    QCoreApplication::processEvents();
    const QList<TMenuSelectButton*> buttons = page->findChild<QWidget*>("ButtonPanel1")->findChildren<TMenuSelectButton*>();
    shortcuts.assign(buttons.begin(), buttons.end());
    std::sort(shortcuts.begin(), shortcuts.end(), [](auto* a, auto* b) { return a->PageKey() < b->PageKey(); });
    return page;
}

// "video_adjust_hd_detail", "system_ip_settings": the mode and the page's name.
QString ShotName(bool system, const QString& page)
{
    QString name = page.toLower();
    name.replace(QRegularExpression("[^a-z0-9]+"), "_");
    return (system ? "system_" : "video_adjust_") + name;
}

void AddPageShots(bool system, std::vector<TShot>& shots)
{
    std::vector<TMenuSelectButton*> shortcuts;
    const std::unique_ptr<TF_VideoAdjust> survey(PageInMode(system, shortcuts));
    for (std::size_t at = 0; at < shortcuts.size(); ++at)
        shots.push_back({ShotName(system, shortcuts[at]->ItemText()), [system, at]() -> QWidget* {
                             std::vector<TMenuSelectButton*> buttons;
                             TF_VideoAdjust* page = PageInMode(system, buttons);
                             if (at < buttons.size())
                                 page->ButtonPanel1ButtonClicked(buttons[at]);
                             QCoreApplication::processEvents();
                             return page;
                         }});
}

} // namespace

QWidget* SceneFilesShot()
{
    LiveCameras().SelectOnly({1, 2, 3, 4});
    auto* page = new TF_SceneFiles;
    page->FormShow();
    // The file lists come on the file links after the functions: wait until the last camera's
    // last slot has its place.
    QElapsedTimer waited;
    waited.start();
    while (!page->Grid()->FindWidget("6_3") && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    return page;
}

// Waits until the slot's command has its answer.
void RunFileCommand(TNSFileFunction& slot, std::uint8_t command)
{
    slot.SendValue(command);
    QElapsedTimer waited;
    waited.start();
    while (slot.FState == FileStateBusy && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

QWidget* FileEditShot()
{
    LiveCameras().SelectOnly({1});
    static QTemporaryDir folder;
    const std::string path = folder.filePath("Studio A.tsf").toStdString();
    TNSFile* link = LiveCameras().Registry().SystemByNumber(1)->Camera()->File();
    QElapsedTimer waited;
    waited.start();
    while (link->Files().Count() == 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (TNSFileFunction* slot = link->Files().Count() > 0 ? link->Files().At(0) : nullptr) {
        FileHooks().ChooseSaveFile = [path](std::string& chosen, std::string&, const std::string&) {
            chosen = path;
            return true;
        };
        RunFileCommand(*slot, FileStore);
        RunFileCommand(*slot, FileSaveToUsb);
        FileHooks().ChooseSaveFile = nullptr;
    }
    auto* page = new TF_FileEdit;
    page->OpenFile(path);
    QCoreApplication::processEvents();
    return page;
}

// The overview in a view, once its rebuild has run with the four cameras' rows.
QWidget* OverviewShot(std::uint8_t view)
{
    LiveCameras().SelectOnly({1, 2, 3, 4});
    auto* page = new TF_Overview;
    page->FormShow();
    page->SetView(view);
    QElapsedTimer waited;
    waited.start();
    while ((page->Grid()->RowCount() < 4 || !page->Updater().Idle() || page->Updater().FPending) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
    return page;
}

std::vector<TShot> VideoAdjustShots()
{
    std::vector<TShot> shots{{"video_adjust", VideoAdjustShot},
                             {"scene_files", SceneFilesShot},
                             {"file_edit", FileEditShot},
                             {"send_scene_file", [] { return new TF_SendSceneFile({1, 2, 3, 4, 6}); }},
                             {"overview", [] { return OverviewShot(TF_Overview::ViewSettings); }},
                             {"overview_system", [] { return OverviewShot(TF_Overview::ViewSystem); }},
                             {"overview_diagnose", [] { return OverviewShot(TF_Overview::ViewDiagnose); }}};
    AddPageShots(false, shots);
    AddPageShots(true, shots);
    return shots;
}
