/*
 * Plays an operator's taps through the camera selection and the dialogs it opens, and checks the
 * selected cameras, the current one, the group in force and the groups file. SelectCameras does
 * not return until its dialog closes, so Run first sets up a ModalScript, whose timer fires while
 * the dialog is up and plays the next step once the dialog that step names is the active modal
 * one. Small functions build these steps. The fixture gives each test its own registry, folder and
 * virtual clock, and puts back the process-wide hooks it replaces. Within a test the same dialog
 * object serves run after run, so state carried from one run to the next is part of what is
 * tested.
 */
#include "shell/FCamSelectOptions.h"
#include "shell/FCamSelection.h"
#include "shell/FGroupSelection.h"

#include "FakeDevice.h"
#include "Taps.h"
#include "common/uPaths.h"
#include "controls/uNewTranBtn.h"
#include "controls/uScrollBar.h"
#include "files/FKeyBoard.h"
#include "files/uCameraButtons.h"
#include "files/uCameraGroupsFile.h"
#include "model/uNSFunctions.h"
#include "model/uNSSystem.h"
#include "shell/uFormController.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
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
#include <vector>

namespace {

// Searches by object name at any depth and gives null when there is no such child. The callers
// here use the result unchecked, so a wrong name shows up at the tap.
QWidget* Child(QWidget* dialog, const char* name) { return dialog->findChild<QWidget*>(QString::fromLatin1(name)); }

// Plays steps against the modal dialogs as they come up: each step waits for the dialog of its
// name to be the active modal one, then acts on it. A script that gets stuck (a dialog that never
// comes up, or one that does not close) fails the test and closes the modal dialogs instead of
// hanging it.
class ModalScript {
public:
    struct TStep {
        const char* dialog;
        std::function<void(QWidget* dialog)> act;
    };

    // Has to be built before the modal call, which blocks the caller: the timer fires only once an
    // event loop runs, and that is the dialog's own. The lambda needs no disconnecting, as the
    // timer is a member and goes with the script.
    explicit ModalScript(std::vector<TStep> steps) : FSteps(steps.begin(), steps.end())
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start(1);
        FClock.start();
    }
    // True as soon as the last step has been taken from the queue, which is just before that step
    // acts.
    bool Done() const { return FSteps.empty(); }

private:
    // Real time for the whole script, counted from its construction and not anew for each step.
    static constexpr qint64 TimeLimitMs = 20000;

    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // Also reached with no steps left, when the last one did not close its dialog. The failure
        // is reported once, but each further tick rejects the dialog then on top, so nested
        // dialogs close one after another until the blocked call returns.
        if (FClock.hasExpired(TimeLimitMs)) {
            if (!FStuck)
                ADD_FAILURE() << "modal script stuck; next step: " << (FSteps.empty() ? "none" : FSteps.front().dialog);
            FStuck = true;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            return;
        }
        // Another dialog on top, or none yet, is not an error: the step stays queued and the next
        // tick looks again.
        if (FSteps.empty() || !modal || modal->objectName() != QLatin1String(FSteps.front().dialog))
            return;
        // Copied, because a reference to the front would dangle after the pop. The step leaves the
        // queue before it acts, so that the next one is already in front if the action opens a
        // dialog with an event loop of its own.
        const TStep step = FSteps.front();
        FSteps.pop_front();
        // Acted on outside the poll: a timer does not fire again while its own handler runs, and
        // the action may open the next modal dialog.
        QTimer::singleShot(0, modal, [act = step.act, modal] { act(modal); });
    }

    std::deque<TStep> FSteps;
    QTimer FTimer;
    QElapsedTimer FClock;
    bool FStuck = false;
};

ModalScript::TStep Press(const char* dialog, const char* child)
{
    // Only the pointer to the name is captured, and it is used later, so the name must live until
    // the step is played, as a string literal does.
    return {dialog, [child](QWidget* d) { Tap(Child(d, child)); }};
}

ModalScript::TStep Camera(int number)
{
    // The cast relies on the script, which acts only on a dialog of the name given here. The
    // number is the camera's own, not a place on the screen.
    return {"F_CamSelection", [number](QWidget* d) { Tap(static_cast<TF_CamSelection*>(d)->Buttons()->Button(number)); }};
}

ModalScript::TStep GroupTile(int index)
{
    // Tiles 0 and 1 are the built-in groups, so the operator's first group is tile 2.
    // Registry.FCurrentGroup counts in the same way.
    return {"F_CamSelection", [index](QWidget* d) { Tap(static_cast<TF_CamSelection*>(d)->Groups()->Get(index)); }};
}

// Looks at the camera selection without closing it.
ModalScript::TStep Check(std::function<void(TF_CamSelection* dialog)> check)
{
    return {"F_CamSelection", [check](QWidget* d) { check(static_cast<TF_CamSelection*>(d)); }};
}

// Checks the keyboard's prompt and starting text, types text on its keys and confirms.
ModalScript::TStep Keyboard(const QString& prompt, const QString& start, const QString& text)
{
    // The texts are captured by value, because the step is played after this function has
    // returned.
    return {"F_KeyBoard", [=](QWidget* d) {
                EXPECT_EQ(d->findChild<QLabel*>("Header")->text(), prompt);
                EXPECT_EQ(d->findChild<QLineEdit*>("E_GroupName")->text(), start);
                // A character without a matching key is left out silently and shows up as a wrong
                // group name in the test. The captions are compared exactly, upper and lower case
                // included.
                for (QChar character : text) {
                    const QString caption = character == u' ' ? QStringLiteral("space") : QString(character);
                    for (TKey* key : static_cast<TF_KeyBoard*>(d)->Keys())
                        if (key->Text() == caption)
                            Tap(key);
                }
                Tap(Child(d, "But_Ok"));
            }};
}

// Notes the notification's text and confirms it.
ModalScript::TStep Notice(std::vector<QString>& notices)
{
    // The list is captured by reference and has to outlive the run. Several steps may share one
    // list, which then holds the texts in the order shown.
    return {"F_Notification", [&notices](QWidget* d) {
                notices.push_back(d->findChild<QLabel*>("L_Text")->text());
                Tap(Child(d, "But_Ok"));
            }};
}

const QString NoGroupsYet = QStringLiteral("No groups created yet.");

struct CameraSelectionTest : ::testing::Test {
    QTemporaryDir Folder;
    // The saved values are taken while the members are built, before the constructor body replaces
    // the originals.
    TPaths SavedPaths = Paths();
    // Stands before Registry, so its scheduler is there before the systems that are timed by it
    // and is destroyed after them.
    VirtualPlatform Platform;
    TAllSystems Registry;
    std::deque<QString> Names; // the operator's answers to the name input
    TGroupNameInput SavedNameInput = GroupNameInput();
    TF_CamSelection* Dialog;
    // Systems report going on and off line to the dialog as in the running program.
    decltype(TModelHooks::NotifyCameraSelection) SavedNotify = ModelHooks().NotifyCameraSelection;

    CameraSelectionTest()
    {
        Paths().ProgramFolder = Folder.path().toStdString();
        ModelHooks().NotifyCameraSelection = [](std::uint16_t system, bool online) {
            FormController().NotifyCameraSelection(system, online);
        };
        GroupNameInput() = [this](const QString&, QString& text, int) {
            // A test has to queue one name for each time the dialogs ask, as front must not be
            // called on an empty deque. Returning true stands for a confirmed input.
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
        // The dialog goes first, while the registry it shows still exists: the members are
        // destroyed only after this body.
        FreeCameraSelection();
        ModelHooks().NotifyCameraSelection = SavedNotify;
        GroupNameInput() = SavedNameInput;
        Paths() = SavedPaths;
    }

    // Plays a camera's answer to a name request, which brings its system on line or keeps it
    // there.
    void Announce(int number)
    {
        Registry.HandleName(DeviceCamera, "10.0.0." + std::to_string(number), std::to_string(number), 1680);
    }
    // The system misses three name requests in a row while every other one on line keeps answering.
    void Silence(int number)
    {
        constexpr int NameRequestMs = 1000;
        for (int request = 0; request < 3; ++request) {
            // The others answer before each second passes, so only the given system misses its
            // requests. With 3, 5, 7 and 9 on line, Silence(5) lets 3, 7 and 9 answer three times
            // while 5 stays quiet for three virtual seconds.
            for (int other = TAllSystems::FirstNumber; other <= TAllSystems::LastNumber; ++other)
                if (other != number && Registry.SystemByNumber(other)->Online())
                    Announce(other);
            Platform.Scheduler.advance(NameRequestMs);
        }
        ASSERT_FALSE(Registry.SystemByNumber(number)->Online());
    }
    bool Active(int number) { return Registry.SystemByNumber(number)->Active(); }
    QString GroupsPath() const { return QDir(Folder.path()).filePath("CameraGroups.dat"); }
    // Takes the bytes as they are, so a test can also write a damaged file. It may be called
    // between two runs, since the dialog reads the file again when it opens.
    void WriteGroupsFile(const QByteArray& bytes)
    {
        QFile file(GroupsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A missing file and an empty one both give empty bytes.
    QByteArray GroupsFile() const
    {
        QFile file(GroupsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::vector<int> Selected()
    {
        // Widened to int because GoogleTest prints eight-bit numbers as characters in its failure
        // messages.
        std::vector<int> numbers;
        for (std::uint8_t number : SelectedNumbers(Registry))
            numbers.push_back(number);
        return numbers;
    }
    // The steps have to end with one that closes the dialog, or the script runs into its time
    // limit. Steps left over mean that the dialog closed too early, which the check on Done
    // reports.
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
    // A single selection has no confirming step: the tap itself closes the dialog with Ok. Camera
    // 3 stays selected, and only the current camera moves to 7.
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

    // The taps go both ways, 7 being added and 3 released, so Cancel has to undo an addition as
    // well as a removal.
    EXPECT_EQ(Run(true, {Camera(7), Camera(3), Press("F_CamSelection", "But_Cancel")}), CamSelectionCancelled);
    EXPECT_EQ(Selected(), (std::vector<int>{3, 5}));
}

TEST_F(CameraSelectionTest, GroupsAreCreatedRenamedDeletedAndReadBackByAFreshDialog)
{
    std::vector<QString> notices;
    // The names are used in this order: Studio for the group of 5 and 7, Spare for the group of 3,
    // then Stage as the new name of Studio. The first press on rename takes none, because without
    // groups it only brings the notice. Spare is deleted, which leaves the two built-in groups and
    // Stage.
    Names = {"Studio", "Spare", "Stage"};
    Run(true, {
                  Press("F_CamSelection", "But_Options"),
                  Press("F_CamSelectOptions", "But_Rename"),
                  Notice(notices),
                  Press("F_CamSelectOptions", "But_Create"),
                  Camera(5),
                  Camera(7),
                  Press("F_CamSelection", "But_Ok"),
                  Press("F_CamSelectOptions", "But_Create"),
                  Camera(3),
                  Press("F_CamSelection", "But_Ok"),
                  Press("F_CamSelectOptions", "But_Rename"),
                  {"F_GroupSelection", [](QWidget* d) { Tap(Child(d, "CamFiles1")->findChildren<TCamFile*>().at(0)); }},
                  Press("F_CamSelectOptions", "But_Delete"),
                  {"F_GroupSelection", [](QWidget* d) { Tap(Child(d, "CamFiles1")->findChildren<TCamFile*>().at(1)); }},
                  Press("F_CamSelectOptions", "But_Close"),
                  Press("F_CamSelection", "But_Cancel"),
              });
    EXPECT_EQ(notices, std::vector<QString>{NoGroupsYet});
    EXPECT_EQ(Dialog->Groups()->Count(), 3);

    // A second dialog has not seen any of these steps, so it can know the group only from the
    // saved file.
    TF_CamSelection fresh(Registry);
    fresh.PrepareButtons();
    ASSERT_EQ(fresh.Groups()->Count(), 3);
    EXPECT_EQ(fresh.Groups()->Get(2)->Group(), (TCameraGroup{"Stage", {5, 7}}));
}

TEST_F(CameraSelectionTest, GroupNamesAreTypedOnTheOnScreenKeyboard)
{
    // Puts the real name input back, so that the keyboard dialog opens instead of the queued names
    // being used.
    GroupNameInput() = SavedNameInput;
    Run(true, {
                  Press("F_CamSelection", "But_Options"),
                  Press("F_CamSelectOptions", "But_Create"),
                  Camera(5),
                  Press("F_CamSelection", "But_Ok"),
                  Keyboard("Enter group name", "enter name here", "stage 1"),
                  Press("F_CamSelectOptions", "But_Close"),
                  Press("F_CamSelection", "But_Cancel"),
              });
    ASSERT_EQ(Dialog->Groups()->Count(), 3);
    EXPECT_EQ(Dialog->Groups()->Get(2)->Group(), (TCameraGroup{"stage 1", {5}}));
}

TEST_F(CameraSelectionTest, SystemChangeRefreshesTheButtonOfThatSystem)
{
    Dialog->PrepareButtons();
    const TCameraButton* button = Dialog->Buttons()->Button(9);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->isHidden());

    Announce(9);
    FormController().NotifyCameraSelection(9, true);
    // The report reaches the dialog through the event queue, so the button is checked only after
    // the queue has been sent out.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(button->isHidden());
}

TEST_F(CameraSelectionTest, ContinuousSearchFollowsSystemsOnAndOffLineAlsoAfterTheDialogClosed)
{
    Registry.Selection().Add(Registry.SystemByNumber(3));
    // Tile 1 selects the systems on line and keeps following them. From {3} it goes to {3, 5, 7},
    // then 9 joins and 5 drops out, which leaves {3, 7, 9} for Ok to take over.
    EXPECT_EQ(Run(true, {GroupTile(1),
                         Check([this](TF_CamSelection* d) {
                             EXPECT_TRUE(d->isVisible()) << "the built-in group does not close the dialog";
                             EXPECT_TRUE(d->ContinuousSearch());
                             EXPECT_EQ(Registry.FCurrentGroup, 1);

                             Announce(9);
                             QCoreApplication::sendPostedEvents();
                             EXPECT_TRUE(d->Buttons()->Button(9)->isChecked());
                             EXPECT_EQ(Selected(), (std::vector<int>{3, 5, 7, 9}));
                             EXPECT_TRUE(Active(9));

                             // The three seconds this takes are virtual, so they do not count
                             // against the script's time limit.
                             Silence(5);
                             QCoreApplication::sendPostedEvents();
                             EXPECT_TRUE(d->Buttons()->Button(5)->isHidden());
                             EXPECT_EQ(Selected(), (std::vector<int>{3, 7, 9}));
                             EXPECT_FALSE(Active(5));
                         }),
                         Press("F_CamSelection", "But_Ok")}),
              CamSelectionOk);
    EXPECT_EQ(Selected(), (std::vector<int>{3, 7, 9}));

    // The hidden dialog keeps following the systems.
    ASSERT_TRUE(Dialog->isHidden());
    Announce(11);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Selected(), (std::vector<int>{3, 7, 9, 11}));
    EXPECT_TRUE(Active(11));
    // Leaving has to work with the dialog hidden too: 7 goes out of the selection and is no longer
    // active, while 11, which joined after the closing, stays.
    Silence(7);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(Selected(), (std::vector<int>{3, 9, 11}));
    EXPECT_FALSE(Active(7));
}

TEST_F(CameraSelectionTest, CancelRestoresSelectionCurrentAndGroupAfterTapsAndContinuousSearch)
{
    // Each closing has systems of its own that come on line: a system on line already would not report.
    struct {
        const char* how;
        std::function<void(QWidget*)> close;
        int joining; // comes on line while the dialog is open
        int later;   // comes on line after the dialog closed
    } const closings[] = {
        {"Cancel", [](QWidget* d) { Tap(Child(d, "But_Cancel")); }, 9, 11},
        {"Escape", [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }, 12, 13},
    };
    for (const auto& closing : closings) {
        SCOPED_TRACE(closing.how);
        Registry.Selection().Add(Registry.SystemByNumber(3));
        Registry.Selection().Add(Registry.SystemByNumber(5));
        // An index into the selection, not a camera number: with 3 and 5 selected, 1 is camera 5.
        Registry.FCurrent = 1; // system 5

        // The taps disturb all that Cancel has to restore: 7 is added, 3 released, tile 1 changes
        // the group and starts the search, a new system joins, and 5, the current camera, is
        // released last.
        EXPECT_EQ(Run(true, {Camera(7), Camera(3), GroupTile(1),
                             Check([this, &closing](TF_CamSelection*) {
                                 Announce(closing.joining);
                                 QCoreApplication::sendPostedEvents();
                                 EXPECT_GE(Registry.Selection().IndexOf(Registry.SystemByNumber(closing.joining)), 0);
                             }),
                             Camera(5), {"F_CamSelection", closing.close}}),
                  CamSelectionCancelled);
        EXPECT_EQ(Selected(), (std::vector<int>{3, 5}));
        EXPECT_EQ(Registry.CurrentSystem()->Number(), 5);
        EXPECT_EQ(Registry.FCurrentGroup, -1);
        EXPECT_FALSE(Dialog->ContinuousSearch());

        // The search ended with the cancel: a system coming on line now stays out.
        Announce(closing.later);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(Selected(), (std::vector<int>{3, 5}));

        // Empties the selection for the next round, which adds 3 and 5 itself and counts on 5
        // being at index 1.
        for (int number : {3, 5})
            Registry.Selection().Remove(Registry.SystemByNumber(number));
    }
}

TEST_F(CameraSelectionTest, OperatorGroupTileSelectsItsMembersOnLineAndCloses)
{
    // The group names 9, which is off line, and leaves out 3, which is selected. The tap therefore
    // has to replace the selection with 5 and 7 rather than add to it.
    WriteGroupsFile(WriteCameraGroups({{"Studio", {5, 9, 7}}}));
    Registry.Selection().Add(Registry.SystemByNumber(3));

    EXPECT_EQ(Run(true, {GroupTile(2)}), CamSelectionOk);
    EXPECT_EQ(Selected(), (std::vector<int>{5, 7})); // 9 is not on line
    EXPECT_EQ(Registry.FCurrentGroup, 2);
    EXPECT_TRUE(Dialog->Buttons()->Button(3)->isHidden()) << "only the group's members are offered";

    // Opened again, the group in force still limits the buttons to its members.
    EXPECT_EQ(Run(true, {Check([](TF_CamSelection* d) {
                             EXPECT_TRUE(d->Buttons()->Button(3)->isHidden());
                             EXPECT_FALSE(d->Buttons()->Button(9)->isHidden());
                             // A member that is off line is shown but cannot be pressed, while a
                             // camera outside the group is not shown at all.
                             EXPECT_FALSE(d->Buttons()->Button(9)->isEnabled());
                             EXPECT_TRUE(d->Buttons()->Button(5)->isChecked());
                             EXPECT_TRUE(d->Buttons()->Button(7)->isChecked());
                         }),
                         Press("F_CamSelection", "But_Cancel")}),
              CamSelectionCancelled);
    EXPECT_EQ(Selected(), (std::vector<int>{5, 7}));
    EXPECT_EQ(Registry.FCurrentGroup, 2);
}

TEST_F(CameraSelectionTest, ScrollRangeCoversTheShownButtonsThreeRowsAtATime)
{
    // Shown count -> rows beyond the three visible ones.
    const std::pair<int, int> cases[] = {{0, 0}, {30, 0}, {31, 1}, {35, 1}, {40, 1}, {41, 2}, {99, 7}};
    Registry.FCurrentGroup = 2; // a group shows all its members, on line or not
    // The rows hold ten buttons, so three rows show 30. 31 buttons need a fourth row and give 1,
    // 41 need a fifth and give 2, and 99 fill ten rows and give 7. No buttons and exactly 30 both
    // give 0.
    for (const auto& [shown, max] : cases) {
        SCOPED_TRACE(shown);
        std::vector<std::uint8_t> members;
        for (int number = 1; number <= shown; ++number)
            members.push_back(static_cast<std::uint8_t>(number));
        WriteGroupsFile(WriteCameraGroups({{"Big", members}}));
        // Prepares the dialog without running it, so no script is needed. The new groups file is
        // read each time.
        Dialog->Prepare(true, false, -1);
        EXPECT_EQ(Dialog->ScrollBar()->Max(), max);
    }

    // Without a group the shown buttons are the systems on line; the scroll buttons stop at the range.
    Registry.FCurrentGroup = -1;
    for (int number = 1; number <= 35; ++number)
        Announce(number);
    Dialog->Prepare(true, false, -1);
    EXPECT_EQ(Dialog->ScrollBar()->Max(), 1);
    // 35 buttons take four rows, so the range ends at 1 and the second click has no effect. Button
    // 11, the first of the second row, then stands at the top.
    Dialog->But_ScrollDownClick();
    Dialog->But_ScrollDownClick();
    EXPECT_EQ(Dialog->Buttons()->TopRow(), 1);
    EXPECT_EQ(Dialog->Buttons()->Button(11)->y(), 0);
}

TEST_F(CameraSelectionTest, GroupOptionsCreateUpToTenGroupsAndNeedAGroupToChange)
{
    std::vector<TCameraGroup> groups;
    for (int i = 1; i <= 7; ++i)
        groups.push_back({QStringLiteral("Group %1").arg(i), {3}});
    WriteGroupsFile(WriteCameraGroups(groups));

    // The eighth group of the operator makes ten with the built-in ones; a further one is refused.
    std::vector<QString> notices;
    // One name is queued although create is pressed twice: the refusal has to come before a camera
    // or a name is asked for.
    Names = {"Eighth"};
    Run(true, {Press("F_CamSelection", "But_Options"), Press("F_CamSelectOptions", "But_Create"), Camera(5),
               Press("F_CamSelection", "But_Ok"), Press("F_CamSelectOptions", "But_Create"), Notice(notices),
               Press("F_CamSelectOptions", "But_Close"), Press("F_CamSelection", "But_Cancel")});
    groups.push_back({"Eighth", {5}});
    EXPECT_EQ(GroupsFile(), WriteCameraGroups(groups));
    EXPECT_EQ(notices, std::vector<QString>{"Cannot create camera-group. The maximum of 10 groups has already been defined. "
                                            "Delete one or more groups and try again."});

    // Without groups of the operator's there is nothing to rename, delete or edit.
    WriteGroupsFile(WriteCameraGroups({}));
    notices.clear();
    Run(true, {Press("F_CamSelection", "But_Options"), Press("F_CamSelectOptions", "But_Rename"), Notice(notices),
               Press("F_CamSelectOptions", "But_Delete"), Notice(notices), Press("F_CamSelectOptions", "But_Edit"),
               Notice(notices), Press("F_CamSelectOptions", "But_Close"), Press("F_CamSelection", "But_Cancel")});
    EXPECT_EQ(notices, std::vector<QString>(3, NoGroupsYet));
    EXPECT_EQ(GroupsFile(), WriteCameraGroups({}));
}

TEST_F(CameraSelectionTest, GroupPickerShowsAllEightGroupsAndTheGroupInForceFollowsADeletion)
{
    std::vector<TCameraGroup> groups;
    for (int i = 1; i <= 8; ++i)
        groups.push_back({QStringLiteral("Group %1").arg(i), {3}});
    WriteGroupsFile(WriteCameraGroups(groups));
    // The two built-in groups come first, so the operator's fourth group has index 5.
    Registry.FCurrentGroup = 5; // "Group 4"

    // Deletes the group the picker shows at the place, after checking that every tile is shown whole.
    const auto deleteGroup = [](int shownAt) -> std::vector<ModalScript::TStep> {
        return {Press("F_CamSelection", "But_Options"), Press("F_CamSelectOptions", "But_Delete"),
                {"F_GroupSelection",
                 [shownAt](QWidget* d) {
                     // A tile's geometry is given in the coordinates of the widget that holds it,
                     // so it is compared with that widget's own rectangle. A tile cut off at the
                     // edge would fail.
                     const TCamFiles* tiles = static_cast<TF_GroupSelection*>(d)->Groups();
                     for (int i = 0; i < tiles->Count(); ++i)
                         EXPECT_TRUE(tiles->rect().contains(tiles->Get(i)->geometry())) << tiles->Get(i)->GroupName().toStdString();
                     Tap(tiles->Get(shownAt));
                 }},
                Press("F_CamSelectOptions", "But_Close")};
    };
    // Index -1 means that no group is in force. There is no tile to ask for a name then, so the
    // name is compared only from 0 up.
    const auto groupInForce = [this](std::int32_t index, const char* name) {
        return Check([this, index, name](TF_CamSelection* d) {
            EXPECT_EQ(Registry.FCurrentGroup, index);
            EXPECT_EQ(d->Groups()->Selected(), index);
            if (index >= 0) {
                EXPECT_EQ(d->Groups()->Get(index)->GroupName(), QString::fromLatin1(name));
            }
        });
    };
    // The picker shows only the operator's groups, so place 1 is "Group 2", index 3 in the dialog.
    // It stood before index 5, so the group in force moves down to 4 and stays "Group 4".
    std::vector<ModalScript::TStep> steps = deleteGroup(1); // "Group 2", before the group in force
    steps.push_back(groupInForce(4, "Group 4"));
    // With "Group 2" gone the picker shows 1, 3, 4 and so on, which puts "Group 4" at place 2.
    // Deleting the group in force leaves none in force.
    for (auto& step : deleteGroup(2)) // "Group 4" itself
        steps.push_back(step);
    steps.push_back(groupInForce(-1, ""));
    steps.push_back(Press("F_CamSelection", "But_Cancel"));
    Run(true, steps);

    EXPECT_EQ(Registry.FCurrentGroup, -1) << "cancel restores the group at open as it stands now";
    // The later entry is erased first, so that the place of the earlier one does not shift.
    groups.erase(groups.begin() + 3);
    groups.erase(groups.begin() + 1);
    EXPECT_EQ(GroupsFile(), WriteCameraGroups(groups));
}

TEST_F(CameraSelectionTest, DamagedGroupsFileOffersTheGroupsBeforeTheDamageUntilASaveReplacesIt)
{
    const QByteArray whole = WriteCameraGroups({{"Studio", {5, 7}}, {"Stage", {3}}});
    const QByteArray damaged = whole.left(whole.size() - 4); // ends inside the second group
    WriteGroupsFile(damaged);

    // Reported once: the options and the group picker read the same file without a second report.
    std::vector<QString> notices;
    Names = {"Main"};
    // The notice comes up before the selection can be used, so it has to be the first step.
    Run(true, {Notice(notices),
               Check([](TF_CamSelection* d) {
                   // A failed ASSERT leaves only this lambda. The tap below is then skipped, and
                   // the script ends through its time limit instead of going on with wrong tiles.
                   ASSERT_EQ(d->Groups()->Count(), 3);
                   EXPECT_EQ(d->Groups()->Get(2)->Group(), (TCameraGroup{"Studio", {5, 7}}));
                   Tap(Child(d, "But_Options"));
               }),
               Press("F_CamSelectOptions", "But_Rename"),
               {"F_GroupSelection",
                [this, damaged](QWidget* d) {
                    const QList<TCamFile*> tiles = Child(d, "CamFiles1")->findChildren<TCamFile*>();
                    ASSERT_EQ(tiles.size(), 1);
                    EXPECT_EQ(tiles.at(0)->GroupName(), "Studio");
                    EXPECT_EQ(GroupsFile(), damaged) << "the file stays until a save replaces it";
                    Tap(tiles.at(0));
                }},
               Press("F_CamSelectOptions", "But_Close"),
               Check([](TF_CamSelection* d) {
                   EXPECT_EQ(d->Groups()->Count(), 3);
                   Tap(Child(d, "But_Cancel"));
               })});
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices.front().contains("damaged")) << notices.front().toStdString();
    // The save writes the groups that could be read: Studio under its new name Main, with its
    // cameras. The cut-off Stage is gone from the file for good.
    EXPECT_EQ(GroupsFile(), WriteCameraGroups({{"Main", {5, 7}}}));
}
