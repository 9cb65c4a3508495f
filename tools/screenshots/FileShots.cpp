// Shots of the camera selection's controls: the 99 camera buttons with some systems on line and
// selected, a row of camera-group tiles with one group selected, and the on-screen keyboard; the
// file dialog (saving, and loading from a stick with complete and selective files and folders)
// and the folder browser, on sticks in a temporary folder.

#include <QDir>
#include <QPalette>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "Shots.h"
#include "common/uPaths.h"
#include "common/uSkins.h"
#include "controls/uVisuals.h"
#include "files/FBrowseFolder.h"
#include "files/FFileDialog.h"
#include "files/FKeyBoard.h"
#include "files/uCameraButtons.h"
#include "model/uNSSceneFile.h"

namespace {

const QColor DialogColor(173, 183, 186);
const QColor PressedColor(36, 204, 200);

void SetLook(QWidget* widget, int fontSize)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, DialogColor);
    palette.setColor(QPalette::WindowText, Qt::white);
    widget->setPalette(palette);
    widget->setFont(PanelFont(fontSize, true));
}

QWidget* CameraSelectionControls()
{
    auto* page = new QWidget;
    page->resize(490, 590);
    SetLook(page, 16);

    auto* buttons = new TCamButtonPanel(page);
    buttons->setGeometry(0, 0, 490, 490); // all ten rows
    buttons->SetDownColor(PressedColor);
    for (int n = 1; n <= TCamButtonPanel::ButtonCount; ++n) {
        const bool online = n % 4 != 0;
        const bool selected = n % 7 == 1;
        buttons->SetButtonState(n, (online ? TCamButtonPanel::StateEnabled : 0)
                                       | (selected ? TCamButtonPanel::StateDown : 0) | TCamButtonPanel::StateShown);
    }

    auto* groups = new TCamFiles(page);
    groups->setGeometry(0, 500, 490, 80);
    groups->setFont(PanelFont(13, true));
    groups->SetDownColor(PressedColor);
    groups->AddGroup("Studio 1", {1, 2, 3});
    groups->AddGroup("Stage", {5, 6});
    groups->AddGroup("Outside", {40, 41, 42});
    groups->Select(2);
    return page;
}

QWidget* KeyboardShot()
{
    return new TF_KeyBoard("Studio 2", "Enter group name", 10);
}

// Two sticks in a temporary folder that lives as long as the shot's widget; the first holds
// scene files of both kinds and a few folders.
class TShotSticks : public QObject {
public:
    explicit TShotSticks(QObject* parent = nullptr) : QObject(parent)
    {
        const QDir root(FFolder.path());
        for (const char* folder : {"stick1/Scenes/Studio A", "stick1/Scenes/Studio B", "stick1/Selections", "stick2/errorlog"})
            root.mkpath(folder);
        Paths().DriveRoots = {Path("stick1"), Path("stick2")};
        WriteSceneFile("stick1/Scenes/Morning show.tsf", false, "Cam 1 daylight", "CX-86");
        WriteSceneFile("stick1/Scenes/Interview.tsf", false, "Warm skin", "CX-86");
        WriteSceneFile("stick1/Scenes/Sports.tsf", true, "Shutter only", "CX-90");
        WriteSceneFile("stick1/Scenes/News.tsf", true, "Gain, black", "CX-86");
    }
    std::string Path(const char* name) const { return QDir(FFolder.path()).filePath(name).toStdString(); }

private:
    QTemporaryDir FFolder;

    // A Texts block names the camera type; the writer keeps it in the file it saves.
    void WriteSceneFile(const char* name, bool selective, const std::string& comment, const std::string& cameraType) const
    {
        TBlockWriter texts;
        texts.WordBE(1055);
        texts.ShortString(cameraType);
        TBlockWriter content;
        content.Block(TagTexts, texts.Content());
        TNSSceneFile file(nullptr, SceneFileKind);
        file.LoadFromBytes(content.Content());
        file.Header() = TSceneFileHeader::New();
        file.SetSelective(selective);
        file.SaveToFile(Path(name), comment);
    }
};

QWidget* FileDialogShot(int mode)
{
    auto* sticks = new TShotSticks;
    SetSceneFileDirectory(sticks->Path("stick1/Scenes"));
    auto* dialog = new TF_FileDialog(mode, ".tsf", true);
    sticks->setParent(dialog);
    dialog->SetCameraType("CX-86");
    if (mode == FileDialogSave) {
        dialog->SetFileName("Evening show.tsf");
    } else {
        auto* files = dialog->findChild<QTreeWidget*>("LV_Files");
        files->setCurrentItem(files->findItems("Interview", Qt::MatchExactly).value(0));
    }
    return dialog;
}

QWidget* BrowseFolderShot()
{
    auto* sticks = new TShotSticks;
    auto* browser = new TF_BrowseFolder(BrowseTo, sticks->Path("stick1/Scenes/Studio B"));
    sticks->setParent(browser);
    return browser;
}

} // namespace

std::vector<TShot> FileShots()
{
    return {{"CameraSelectionControls", CameraSelectionControls},
            {"keyboard", KeyboardShot},
            {"filedialog-save", [] { return FileDialogShot(FileDialogSave); }},
            {"filedialog-load", [] { return FileDialogShot(FileDialogLoad); }},
            {"browsefolder", BrowseFolderShot}};
}
