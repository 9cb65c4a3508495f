#pragma once
// What the file dialog and folder browser tests share: settings and USB sticks in a temporary
// folder, scene files written by the real writer, and answers to the modal dialogs the code
// under test opens (notifications, the keyboard), given in order.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "Taps.h"
#include "common/uPaths.h"
#include "controls/uNewTranBtn.h"
#include "files/FKeyBoard.h"
#include "model/uNSSceneFile.h"

inline void Tap(QWidget* dialog, const char* button) { Tap(dialog->findChild<TNewTranBtn*>(button)); }

// Answers the modal dialogs in the order they open. Each step is armed before the step before it
// acts, so it runs inside the next dialog's own event loop. A dialog that is not the one expected
// (after a few turns of the loop) is a failure and is closed, so that a wrong turn never leaves a
// test waiting.
class TModalScript : public QObject {
public:
    struct TStep {
        QString dialog; // object name of the modal dialog
        std::function<void(QWidget*)> act;
    };

    explicit TModalScript(std::deque<TStep> steps) : FSteps(std::move(steps)) { Arm(); }
    ~TModalScript() override { EXPECT_TRUE(FSteps.empty()) << "dialog never opened: " << FSteps.front().dialog.toStdString(); }

    // What the notifications said, in order.
    const QStringList& Notifications() const { return FNotifications; }

private:
    void Arm()
    {
        if (!FSteps.empty())
            QTimer::singleShot(0, this, [this] { Run(); });
    }
    void Run()
    {
        QWidget* modal = QApplication::activeModalWidget();
        const TStep& step = FSteps.front();
        if (!modal || modal->objectName() != step.dialog) {
            // The step may run between one dialog closing and the next one opening.
            if (++FRetries < MaxRetries) {
                Arm();
                return;
            }
            ADD_FAILURE() << "expected " << step.dialog.toStdString() << ", found "
                          << (modal ? modal->objectName().toStdString() : std::string("no dialog"));
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            FSteps.clear();
            return;
        }
        const std::function<void(QWidget*)> act = step.act;
        FSteps.pop_front();
        FRetries = 0;
        if (const auto* text = modal->findChild<QLabel*>("L_Text"))
            FNotifications << text->text();
        Arm();
        act(modal);
    }

    static constexpr int MaxRetries = 100;
    int FRetries = 0;
    std::deque<TStep> FSteps;
    QStringList FNotifications;
};

inline TModalScript::TStep Answer(const char* button)
{
    return {"F_Notification", [button](QWidget* d) { Tap(d, button); }};
}
inline TModalScript::TStep Keyboard(const QString& text, const char* button = "But_Ok")
{
    return {"F_KeyBoard", [text, button](QWidget* d) {
                auto* keyboard = static_cast<TF_KeyBoard*>(d);
                auto* edit = keyboard->findChild<QLineEdit*>("E_GroupName");
                edit->setText(text);
                Tap(keyboard, button);
            }};
}

// Settings, the program folder and two stick roots ("stick1", "stick2") in a temporary folder.
class StickFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSavedPaths = Paths();
        Paths().SettingsFolder = Path("settings");
        Paths().ProgramFolder = Path("program");
        for (const char* folder : {"program", "stick1", "stick2"})
            QDir().mkpath(QString::fromStdString(Path(folder)));
        Paths().DriveRoots = {Path("stick1"), Path("stick2")};
    }
    void TearDown() override { Paths() = FSavedPaths; }

    std::string Path(const std::string& name) const { return FFolder.filePath(QString::fromStdString(name)).toStdString(); }
    // A folder path as the dialog shows it: ending with "/".
    std::string FolderPath(const std::string& name) const { return Path(name) + "/"; }
    void MakeFolder(const std::string& name) const { QDir().mkpath(QString::fromStdString(Path(name))); }
    bool Exists(const std::string& name) const { return QFileInfo::exists(QString::fromStdString(Path(name))); }

    // A scene file written by the real writer; the camera type comes from a Texts block.
    void WriteSceneFile(const std::string& name, bool selective, const std::string& comment = "", const std::string& cameraType = "") const
    {
        TNSSceneFile file(nullptr, SceneFileKind);
        if (!cameraType.empty()) {
            TBlockWriter texts;
            texts.WordBE(1055);
            texts.ShortString(cameraType);
            TBlockWriter content;
            content.Block(TagTexts, texts.Content());
            ASSERT_TRUE(file.LoadFromBytes(content.Content()));
        }
        file.Header() = TSceneFileHeader::New();
        file.SetSelective(selective);
        ASSERT_TRUE(file.SaveToFile(Path(name), comment)) << file.Problem();
    }

private:
    QTemporaryDir FFolder;
    TPaths FSavedPaths;
};
