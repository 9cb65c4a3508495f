/*
 * Exercises the video adjust page as a whole: its layout, when it rebuilds its rows, and how the
 * strip, tally, waiting notice, diagnose button and service stick check react. The fixture holds a
 * registry of systems and a page already shown; a test gives a system functions by setting
 * descriptors, selects the system and then fires its change callback, which makes the page build
 * widgets. Most results are read back by looking up child widgets by object name. The service
 * stick test builds its own page, because folders, key and device watcher must be in place first.
 */
#include "model/uDescriptor.h"
#include "shell/FMain.h"

#include "FakeDevice.h"
#include "common/uAssert.h"
#include "common/uAuthenticity.h"
#include "common/uPaths.h"
#include "common/uRegistry.h"
#include "controls/uMenuselect.h"
#include "controls/uNewTranBtn.h"
#include "controls/uPanelEvents.h"
#include "model/uNSGroups.h"
#include "model/uNSSystem.h"
#include "shell/uVAParameters.h"
#include "widgets/uFunctionGroups.h"
#include "widgets/uNSLedWidgets.h"
#include "widgets/uNSWidgetFactory.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The camera functions the default selection shows, in the page's order.
std::vector<std::uint16_t> CameraFunctionIds()
{
    std::vector<std::uint16_t> ids;
    for (std::uint16_t id : FunctionIds()) {
        if (InGroupSet(DefaultCameraGroups, MasterTable()[id]->Group))
            ids.push_back(id);
    }
    return ids;
}

// Zero stands for no camera function at all, so callers check for it before they use the id.
std::uint16_t CameraFunctionId()
{
    const std::vector<std::uint16_t> ids = CameraFunctionIds();
    return ids.empty() ? 0 : ids.front();
}

// The texts of the exceptions recorded as caught while it lives.
class CaughtTexts {
public:
    CaughtTexts()
    {
        // The list is static and outlives the object, so texts from an earlier test are dropped
        // before recording starts.
        Texts().clear();
        SetCaughtExceptionRecorder([](const std::exception&, const std::string& text) { Texts().push_back(text); });
    }
    ~CaughtTexts() { SetCaughtExceptionRecorder(nullptr); }
    static std::vector<std::string>& Texts()
    {
        static std::vector<std::string> texts;
        return texts;
    }
};

// The page is the last member, so it is built after the platform and the registry and destroyed
// before them.
struct VideoAdjustTest : ::testing::Test {
    VirtualPlatform Platform;
    TAllSystems Registry;
    TF_VideoAdjust Page;

    VideoAdjustTest() { Page.FormShow(); }

    TNSSystem& System(int n) { return *Registry.SystemByNumber(n); }
    // The result is null when the area has no widget for the id, and that is how the tests see
    // that a function was not built.
    TNSWidget* ShownWidget(std::uint16_t id) { return Page.findChild<TVek3Parameters*>("Vek3Parameters1")->FindWidget(id); }
};

} // namespace

TEST_F(VideoAdjustTest, ComponentsSitAtTheirPlaces)
{
    // The places fit together without gaps: 110 + 438 reaches the right border at 548, 548 + 94
    // gives the page width 642, and 428 + 52 gives its height 480.
    const struct {
        const char* name;
        QRect place; // in the parent's coordinates
    } expected[] = {
        {"ButtonPanel1", {0, 0, 110, 428}},        {"But_ScrollUp", {-2, -1, 50, 50}},
        {"VScrollBar", {0, 49, 28, 328}},          {"But_ScrollDown", {-2, 377, 50, 50}},
        {"Vek3Parameters1", {110, 0, 438, 428}},   {"P_RightBorder", {548, 0, 94, 428}},
        {"P_MainMenu", {17, 0, 77, 428}},          {"But_VideoAdjust", {2, -1, 73, 37}},
        {"But_SystemActive", {7, 36, 65, 32}},     {"Img_SystemInactive", {7, 36, 65, 32}},
        {"But_FSelectActive", {7, 67, 65, 33}},    {"Img_FSelectInactive", {7, 67, 65, 33}},
        {"But_SettingsOverview", {2, 104, 73, 37}}, {"But_FileManagement", {2, 140, 74, 37}},
        {"ScreenLock", {4, 303, 72, 36}},          {"CallIndicator1", {4, 344, 72, 36}},
        {"DiagnoseButton1", {4, 385, 72, 36}},     {"P_Bottom", {0, 428, 642, 52}},
        {"L_GroupName", {0, 0, 100, 47}},          {"L_LeftVal", {100, 0, 110, 40}},
        {"L_CenterText", {210, 30, 110, 20}},      {"L_MasterVal", {430, 0, 110, 40}},
        {"CamSelect_Hotspot", {539, 3, 103, 49}},  {"NSCamTypeWidgets1", {555, 4, 83, 17}},
        {"L_CamNr", {560, 19, 50, 29}},            {"NSLedWidgets1", {610, 22, 24, 24}},
    };
    EXPECT_EQ(Page.size(), QSize(642, 480));
    EXPECT_EQ(Page.windowTitle(), "Tavrin");
    for (const auto& c : expected) {
        const QWidget* widget = Page.findChild<QWidget*>(c.name);
        ASSERT_TRUE(widget) << c.name;
        EXPECT_EQ(widget->geometry(), c.place) << c.name;
    }
    // Nobody selected: the strip asks for a camera.
    EXPECT_EQ(Page.findChild<QLabel*>("L_CamNr")->text(), "cam");
    EXPECT_TRUE(Page.findChild<QWidget*>("But_SystemActive")->isHidden());
    EXPECT_TRUE(Page.findChild<QWidget*>("L_LeftVal")->isHidden());
}

TEST_F(VideoAdjustTest, OnlyTheCurrentSystemsChangesRebuild)
{
    const std::uint16_t id = CameraFunctionId();
    ASSERT_NE(id, 0);
    // The first system added becomes the current one; adding system 7 afterwards does not change
    // that.
    Registry.Selection().Add(&System(5));
    Registry.Selection().Add(&System(7));
    ASSERT_EQ(Registry.CurrentSystem(), &System(5));
    EXPECT_EQ(Page.findChild<QLabel*>("L_CamNr")->text(), "5");
    EXPECT_FALSE(ShownWidget(id));
    System(5).Camera()->Functions().GetOrCreate(id)->SetDescriptor(KindAnalog);
    System(7).Camera()->Functions().GetOrCreate(id)->SetDescriptor(KindAnalog);

    ASSERT_TRUE(System(7).OnChange);
    // System 7 has the same function and reports its change in two ways, yet the page must not
    // build a row, because system 5 is current.
    System(7).OnChange(&System(7));
    System(7).DeviceStarted(nullptr); // also tells the selection
    EXPECT_FALSE(ShownWidget(id));

    // The descriptor was set earlier, but the row appears only with the current system's own
    // change callback.
    System(5).OnChange(&System(5));
    EXPECT_TRUE(ShownWidget(id));
}

TEST_F(VideoAdjustTest, ARebuildFocusesTheRememberedRowAgainAndShowsItsKnobValues)
{
    // The hook is shared state: it is set before the rebuild that needs the knob positions, and
    // cleared at the end so that later tests don't inherit it.
    WidgetFactoryHooks().MenuEntry = ActiveMenuDefinition; // knob positions from the menu
    Registry.Selection().Add(&System(5));
    const std::uint16_t red = 513, green = 514, blue = 515; // the Gain row: knobs 0, 1, 2
    for (std::uint16_t id : {red, green, blue}) {
        TNSFunctionBase* function = System(5).Camera()->Functions().GetOrCreate(id);
        function->SetDescriptor(KindAnalog);
        // The values become 33, 34 and 35, so each knob has its own and a mix-up between the
        // labels would show.
        function->SetValue(id - 480);
    }
    System(5).OnChange(&System(5));
    auto* area = Page.findChild<TVek3Parameters*>("Vek3Parameters1");
    auto* row = dynamic_cast<TGroup*>(ShownWidget(red)->parentWidget());
    ASSERT_TRUE(row);
    area->SetFocusedGroup(row); // the operator taps the row
    Page.Vek3Parameters1FocusChanged(row);
    // The caption is copied now because the row pointer must not be used after the rebuild.
    const QString caption = row->Caption();

    // The page is rebuilt (a device of the camera finished starting): new rows, same focus. The
    // window is not active here, so the row gets no input focus; the strip must not depend on it.
    System(5).OnChange(&System(5));
    TNSWidget* redAfter = ShownWidget(red);
    ASSERT_TRUE(redAfter);
    // Without this check the next comparison would also hold if both sides were null.
    EXPECT_NE(area->FocusedGroup(), nullptr);
    EXPECT_EQ(area->FocusedGroup(), redAfter->parentWidget());
    const std::pair<const char*, std::uint16_t> strip[] = {{"L_LeftVal", red}, {"L_CenterVal", green}, {"L_RightVal", blue}};
    for (const auto& [label, id] : strip) {
        const QLabel* value = Page.findChild<QLabel*>(label);
        EXPECT_FALSE(value->isHidden()) << label;
        // The label is compared with the text of the new widget, so the test doesn't depend on how
        // a value is formatted.
        EXPECT_EQ(value->text(), ShownWidget(id)->DisplayText()) << label;
    }
    EXPECT_EQ(Page.findChild<QLabel*>("L_GroupName")->text(), caption);
    EXPECT_TRUE(Page.findChild<QLabel*>("L_MasterVal")->isHidden());
    WidgetFactoryHooks().MenuEntry = nullptr;
}

TEST_F(VideoAdjustTest, AFunctionWithoutAWidgetCostsOnlyItself)
{
    CaughtTexts caught;
    const std::vector<std::uint16_t> ids = CameraFunctionIds();
    ASSERT_GE(ids.size(), 2u);
    Registry.Selection().Add(&System(5));
    // The function that fails comes first in the page's order, so the one after it shows whether
    // building went on.
    System(5).Camera()->Functions().GetOrCreate(ids[0])->SetDescriptor(KindList); // no widget shows a list
    System(5).Camera()->Functions().GetOrCreate(ids[1])->SetDescriptor(KindAnalog);
    System(5).OnChange(&System(5));

    EXPECT_FALSE(ShownWidget(ids[0]));
    TNSWidget* after = ShownWidget(ids[1]);
    ASSERT_TRUE(after) << "the functions after the bad one are built";
    // The page is three parents up from the widget; the first of them is its row. Its index is the
    // key under which the shortcut panel keeps the button.
    const auto* page = dynamic_cast<TPage*>(after->parentWidget()->parentWidget()->parentWidget());
    ASSERT_TRUE(page);
    EXPECT_NE(Page.findChild<TButtonPanel*>("ButtonPanel1")->ButtonByKey(page->PageIndex()), nullptr) << "and the shortcuts";
    ASSERT_EQ(caught.Texts().size(), 1u);
    const std::string expected = "function " + std::to_string(ids[0]) + " of kind 3 on system 5 skipped: Unknown functiontype : 3";
    // Searching backwards from position 0 finds only a match at the very start, so this is a
    // prefix test and the recorded text may go on after it.
    EXPECT_EQ(caught.Texts()[0].rfind(expected, 0), 0u) << caught.Texts()[0];
}

TEST_F(VideoAdjustTest, TallyLedsAreNeutralWhenTheCurrentCameraHasNoTally)
{
    TNSFunctionBase* tally = System(5).Camera()->Functions().GetOrCreate(1809);
    tally->SetDescriptor(KindMode);
    tally->SetValue(tsOnair);
    Registry.Selection().Add(&System(5));
    Registry.Selection().Add(&System(7)); // without a tally function
    const auto* leds = Page.findChild<TNSLedWidgets*>("NSLedWidgets1");
    // Index 0 is system 5 with its tally on air, index 1 is system 7 without one. Going back to 0
    // shows that the neutral state doesn't stick.
    const struct {
        std::int32_t current; // index in the selection
        TTallyStates shown;
    } steps[] = {{0, tsOnair}, {1, tsNone}, {0, tsOnair}};
    for (const auto& step : steps) {
        // Writing the index directly tells nobody, so the page is refreshed by hand.
        Registry.FCurrent = step.current;
        Page.RefreshPage(nullptr);
        EXPECT_EQ(leds->Tally(), step.shown) << "current " << step.current;
    }
    Registry.Selection().Remove(&System(5));
    Registry.Selection().Remove(&System(7));
    ASSERT_EQ(Registry.CurrentSystem(), nullptr);
    EXPECT_EQ(leds->Tally(), tsNone) << "no camera current";
}

TEST_F(VideoAdjustTest, TheEmptyAreaSaysWhichCameraItWaitsFor)
{
    const auto* notice = Page.findChild<QLabel*>("L_Waiting");
    TNSFunctionBase* link = System(5).Camera()->Functions().GetOrCreate(CameraCommId);
    EXPECT_TRUE(notice->isHidden()) << "no camera chosen";
    Registry.Selection().Add(&System(5));
    // The same status 0 gives two texts, depending on what came before: until the first connection
    // the page waits for the camera to connect, after one it reports the camera as lost. The steps
    // therefore only work in this order.
    const struct {
        std::int32_t linkStatus;
        const char* text; // empty: no notice
    } steps[] = {
        {0, "Camera 5 - waiting for it to connect"},
        {1, ""},
        {0, "Camera 5 lost - waiting for it to come back"},
        {1, ""},
    };
    for (const auto& step : steps) {
        link->SetValue(step.linkStatus);
        EXPECT_EQ(notice->isHidden(), *step.text == 0) << step.linkStatus;
        if (*step.text) {
            EXPECT_EQ(notice->text(), step.text);
        }
    }
    // The link drops while the page shows the system settings, and the notice has to stay hidden
    // even though camera 5 is still selected.
    Page.But_SystemClick();
    link->SetValue(0);
    EXPECT_TRUE(notice->isHidden()) << "the panel's own settings wait for no camera";
}

TEST_F(VideoAdjustTest, DiagnoseButtonFollowsTheStateChangeMessage)
{
    auto* button = Page.findChild<TDiagnoseButton*>("DiagnoseButton1");
    Registry.Selection().Add(&System(3));
    System(3).Activate();
    Platform.Scheduler.runPending();
    TNSFunctionBase* cable = System(3).BaseStation()->Functions().GetOrCreate(1060);

    // Before the message the button still shows the previous state: no error while the alarm is
    // already set, then an error while it is already cleared. That is why the two values must
    // differ at first.
    for (const bool alarm : {true, false}) {
        cable->SetDescriptor(TDescriptor().With(TDescriptor::Alarm, alarm).Word());
        EXPECT_NE(button->DiagError(), alarm) << "follows only the message";
        // The message is only queued here; the button follows once the events are processed.
        PostPanelMessage(&Page, WM_STATECHANGE, 1);
        QApplication::processEvents();
        EXPECT_EQ(button->DiagError(), alarm);
    }
}

TEST(VideoAdjustServiceStick, RefusesUnsignedProgramsAndProgramsWithoutTheMarker)
{
    QTemporaryDir settings, stick;
    // The paths are shared by the whole process and no fixture resets them, so they are saved here
    // and put back on the last line.
    const TPaths saved = Paths();
    Paths().SettingsFolder = settings.path().toStdString();
    Paths().DriveRoots = {stick.path().toStdString()};
    TPrivateKey key;
    TPublicKey publicKey;
    ASSERT_TRUE(GenerateKeyPair(key, publicKey));
    ASSERT_TRUE(WriteRegString("0", KeyToText(publicKey), TRootKey::LocalMachine, RegKeyApplication + "\\TrustedKeys"));
    platform::ManualDeviceWatcher devices;
    const platform::ScopedPlatform scope({.devices = &devices});
    TF_VideoAdjust page;

    // EXPECT is used because ASSERT returns without a value, which a lambda that returns a buffer
    // can't do.
    const auto signedBytes = [&key](const std::string& contents) {
        TBuffer file;
        std::string error;
        EXPECT_TRUE(SignContents(StringToBytes(contents), key, file, error)) << error;
        return file;
    };
    // Each program fails just one condition: the first has the marker but no signature, the second
    // is signed but lacks the marker. The expected word tells which check refused it.
    const struct {
        const char* name;
        TBuffer contents;
        const char* error;
    } refused[] = {
        {"Service", StringToBytes(std::string("#!/bin/sh\n# ") + MakerMarker + "\n"), "signature"},
        {"Service.exe", signedBytes("#!/bin/sh\n# no marker\n"), "maker"},
    };
    for (const auto& c : refused) {
        const QString path = stick.filePath(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(c.contents.data()), qint64(c.contents.size()));
        file.close();
        QString shown;
        // The timer is started before the stick is announced because the error dialog blocks that
        // call. It fires inside the dialog's event loop, reads the text and closes the dialog. If
        // no dialog opens, the text stays empty and the check below fails.
        QTimer::singleShot(0, [&shown] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                shown = dialog->findChild<QLabel*>("L_Text")->text();
                dialog->close();
            }
        });
        devices.NotifyDevicesChanged(); // the stick is mounted
        EXPECT_NE(shown.indexOf(c.error), -1) << c.name << ": " << shown.toStdString();
        // The program is removed so that the next case, and the empty stick at the end, don't find
        // it.
        QFile::remove(path);
    }
    EXPECT_EQ(page.CheckServiceStick(), ""); // an empty stick
    Paths() = saved;
}
