#include "FCamSelectOptions.h"
#include "FCamSelection.h"

#include "FakeDevice.h"
#include "uCameraButtons.h"
#include "uFormController.h"
#include "uNewTranBtn.h"
#include "uNSSystem.h"
#include "uPaths.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

// A picture button reacts only on its drawn pixels: the tap goes to the first one.
QPoint TapPoint(QWidget* widget)
{
    if (const auto* button = qobject_cast<TNewTranBtn*>(widget))
        for (int y = 0; y < button->height(); ++y)
            for (int x = 0; x < button->width(); ++x)
                if (button->ReactsAt(x, y))
                    return {x, y};
    return widget->rect().center();
}

void Click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, TapPoint(widget));
}

QWidget* Child(QWidget* dialog, const char* name) { return dialog->findChild<QWidget*>(QString::fromLatin1(name)); }

// Plays steps against the modal dialogs as they come up: each step waits for the dialog of its
// name to be the active modal one, then acts on it.
class ModalScript {
public:
    struct TStep {
        const char* dialog;
        std::function<void(QWidget* dialog)> act;
    };

    explicit ModalScript(std::vector<TStep> steps) : FSteps(steps.begin(), steps.end())
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start(1);
    }
    bool Done() const { return FSteps.empty(); }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (FSteps.empty() || !modal || modal->objectName() != QLatin1String(FSteps.front().dialog))
            return;
        const TStep step = FSteps.front();
        FSteps.pop_front();
        // Acted on outside the poll: a timer does not fire again while its own handler runs, and
        // the action may open the next modal dialog.
        QTimer::singleShot(0, modal, [act = step.act, modal] { act(modal); });
    }

    std::deque<TStep> FSteps;
    QTimer FTimer;
};

ModalScript::TStep Press(const char* dialog, const char* child)
{
    return {dialog, [child](QWidget* d) { Click(Child(d, child)); }};
}

ModalScript::TStep Camera(int number)
{
    return {"F_CamSelection", [number](QWidget* d) { Click(static_cast<TF_CamSelection*>(d)->Buttons()->Button(number)); }};
}

struct CameraSelectionTest : ::testing::Test {
    QTemporaryDir Folder;
    TPaths SavedPaths = Paths();
    VirtualPlatform Platform;
    TAllSystems Registry;
    std::deque<QString> Names; // the operator's answers to the name input
    TF_CamSelection* Dialog;

    CameraSelectionTest()
    {
        Paths().ProgramFolder = Folder.path().toStdString();
        GroupNameInput() = [this](const QString&, QString& text, int) {
            text = Names.front();
            Names.pop_front();
            return true;
        };
        Dialog = &CameraSelectionDialog();
        for (int number : {3, 5, 7})
            Announce(number);
    }
    ~CameraSelectionTest() override
    {
        FreeCameraSelection();
        GroupNameInput() = nullptr;
        Paths() = SavedPaths;
    }

    void Announce(int number)
    {
        Registry.HandleName(DeviceCamera, "10.0.0." + std::to_string(number), std::to_string(number), 1680);
    }
    std::vector<int> Selected()
    {
        std::vector<int> numbers;
        for (std::uint8_t number : SelectedNumbers(Registry))
            numbers.push_back(number);
        return numbers;
    }
    int Run(bool multi, std::vector<ModalScript::TStep> steps)
    {
        ModalScript script(std::move(steps));
        const int result = SelectCameras(multi, false, -1);
        EXPECT_TRUE(script.Done());
        return result;
    }
};

} // namespace

TEST_F(CameraSelectionTest, SingleSelectionTapMakesTheCameraCurrentAndKeepsTheOthers)
{
    Registry.Selection().Add(Registry.SystemByNumber(3));
    EXPECT_EQ(Run(false, {Camera(7)}), CamSelectionOk);
    EXPECT_EQ(Selected(), (std::vector<int>{3, 7}));
    EXPECT_EQ(Registry.CurrentSystem()->Number(), 7);

    // The pressed current camera does nothing: only Cancel closes.
    EXPECT_EQ(Run(false, {Camera(7), Press("F_CamSelection", "But_Cancel")}), CamSelectionCancelled);
    EXPECT_EQ(Registry.CurrentSystem()->Number(), 7);
}

TEST_F(CameraSelectionTest, MultiSelectionOkTakesThePressedCamerasAndCancelRestores)
{
    EXPECT_EQ(Run(true, {Camera(3), Camera(5), Press("F_CamSelection", "But_Ok")}), CamSelectionOk);
    EXPECT_EQ(Selected(), (std::vector<int>{3, 5}));

    EXPECT_EQ(Run(true, {Camera(7), Camera(3), Press("F_CamSelection", "But_Cancel")}), CamSelectionCancelled);
    EXPECT_EQ(Selected(), (std::vector<int>{3, 5}));
}

TEST_F(CameraSelectionTest, GroupsAreCreatedRenamedDeletedAndReadBackByAFreshDialog)
{
    QString notice;
    Names = {"Studio", "Spare", "Stage"};
    Run(true, {
                  Press("F_CamSelection", "But_Options"),
                  Press("F_CamSelectOptions", "But_Rename"),
                  {"F_Notification",
                   [&notice](QWidget* d) {
                       notice = d->findChild<QLabel*>("L_Text")->text();
                       Click(Child(d, "But_Ok"));
                   }},
                  Press("F_CamSelectOptions", "But_Create"),
                  Camera(5),
                  Camera(7),
                  Press("F_CamSelection", "But_Ok"),
                  Press("F_CamSelectOptions", "But_Create"),
                  Camera(3),
                  Press("F_CamSelection", "But_Ok"),
                  Press("F_CamSelectOptions", "But_Rename"),
                  {"F_GroupSelection", [](QWidget* d) { Click(Child(d, "CamFiles1")->findChildren<TCamFile*>().at(0)); }},
                  Press("F_CamSelectOptions", "But_Delete"),
                  {"F_GroupSelection", [](QWidget* d) { Click(Child(d, "CamFiles1")->findChildren<TCamFile*>().at(1)); }},
                  Press("F_CamSelectOptions", "But_Close"),
                  Press("F_CamSelection", "But_Cancel"),
              });
    EXPECT_EQ(notice, "No groups created yet.");
    EXPECT_EQ(Dialog->Groups()->Count(), 3);

    TF_CamSelection fresh(Registry);
    fresh.PrepareButtons();
    ASSERT_EQ(fresh.Groups()->Count(), 3);
    EXPECT_EQ(fresh.Groups()->Get(2)->Group(), (TCameraGroup{"Stage", {5, 7}}));
}

TEST_F(CameraSelectionTest, SystemChangeRefreshesTheButtonOfThatSystem)
{
    Dialog->PrepareButtons();
    const TCameraButton* button = Dialog->Buttons()->Button(9);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->isHidden());

    Announce(9);
    FormController().NotifyCameraSelection(9, true);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(button->isHidden());
}
