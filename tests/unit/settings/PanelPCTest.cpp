// The settings of the panel's own PC: the gamma ramps, the screen saver on the virtual clock, the
// display knobs, skins, versions, the update from a stick folder and the touch calibration with
// stand-in programs. Every platform service is a recorder; nothing reaches the real machine.
#include "../common/CommonFixtures.h"

#include "common/uAuthenticity.h"
#include "common/uProgramInstaller.h"
#include "common/uRegistry.h"
#include "common/uServiceHandOver.h"
#include "common/uSkins.h"
#include "device/uNSLocalFunctions.h"
#include "device/uPanelPorts.h"
#include "hardware/uUSB.h"
#include "model/uNSFunctions.h"
#include "platform/KeptMachine.h"
#include "platform/MemorySockets.h"
#include "platform/Platform.h"
#include "platform/VirtualScheduler.h"
#include "settings/uDisplay.h"
#include "settings/uScreenSaver.h"
#include "settings/uSoftwareUpdate.h"
#include "settings/uTouchCalibration.h"
#include "settings/uVekSWSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The bytes are written as given, zero bytes included, because the length comes from the string
// and the file is opened without text translation. An existing file is replaced. A failed ASSERT
// ends only this helper, so the calling test goes on with the failure noted.
void WriteFile(const std::string& path, const std::string& text, bool executable = false)
{
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
    if (executable)
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// A file that cannot be opened gives no value, while an empty file gives an empty text, so a test
// can tell the two apart.
std::optional<std::string> ReadFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll().toStdString();
}

void SetSetting(const char* name, std::int32_t value)
{
    ASSERT_TRUE(WriteRegInteger(name, value, TRootKey::LocalMachine, RegKeyApplication));
}

void SetSetting(const char* name, const std::string& text)
{
    ASSERT_TRUE(WriteRegString(name, text, TRootKey::LocalMachine, RegKeyApplication));
}

// No value means that the setting could not be read, which differs from a stored 0: the refused
// gamma ramp expects the first, the switched-off screen saver the second.
std::optional<std::int32_t> Setting(const char* name)
{
    std::int32_t value = 0;
    if (!ReadRegInteger(name, value, TRootKey::LocalMachine, RegKeyApplication))
        return std::nullopt;
    return value;
}

// A version block of a program. Built at run time: a literal of it would be one more block in
// this test program's own file, beside the block it carries as every program of the panel does.
std::string VersionBlock(const std::string& pairs)
{
    const std::string start = "TAVRIN-VERSION";
    return start + "-INFO:" + pairs;
}

// A panel function of the display's kind: 0 to 99 shown, stepped by the knob.
std::unique_ptr<TNSFunctionBase> DisplayFunction(std::int32_t raw)
{
    // Callers pass the raw value, which is on another scale than the shown one: raw 128 shows as
    // 50, and one step up makes it 51.
    auto function = std::make_unique<TNSFunctionBase>(2323, 0);
    function->SetRange(0, 99);
    function->SetRelative(1);
    function->SetValue(raw);
    return function;
}

// What the operator was shown; confirmations are answered with Answer.
struct RecordedNotifier {
    std::vector<std::string> Texts;
    // 1 confirms and 2 declines. It is read at each call, so it may be set before or after the
    // notifier is handed out.
    int Answer = 1;
    TNotifier Notifier()
    {
        // The lambda points to this recorder, which therefore must stay in place and outlive
        // whatever received the notifier.
        return [this](int, const std::string& text) {
            Texts.push_back(text);
            return Answer;
        };
    }
};

class NoHid : public platform::IHidController {
public:
    std::vector<platform::HidDeviceInfo> enumerate() override { return {}; }
    std::unique_ptr<platform::IHidDevice> open(const std::string&) override { return nullptr; }
};

} // namespace

// The neutral row fits two straight lines that meet at entry 127 with 32768: 32768 / 127 is about
// 258.02 an entry below it, 32767 / 128 about 255.99 above. Entry 1 is therefore 258 and entry 128
// is 33023, with the fraction cut off, not rounded.
TEST(GammaRamp, EntriesFollowBrightnessContrastAndGamma)
{
    const struct {
        int brightness, contrast, gamma;
        std::vector<std::pair<std::size_t, std::uint16_t>> entries;
    } cases[] = {
        {0, 0, 0, {{0, 0}, {1, 258}, {127, 32768}, {128, 33023}, {255, 65535}}},
        {99, 0, 0, {{0, 64880}, {1, 65138}, {2, 65396}, {3, 65535}, {255, 65535}}},
        {-100, 0, 0, {{0, 0}, {128, 0}, {255, 0}}},
        {0, -100, 0, {{0, 32768}, {255, 32768}}},
        {0, 0, 100, {{0, 0}, {127, 7320}, {255, 65535}}},
    };
    // Brightness shifts the ramp, and the result is held within 0 to 65535: at 99, entry 2 is
    // 64880 + 516 = 65396, while entry 3 would pass the top and stays at 65535. Gamma bends the
    // curve but leaves both ends where they are.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.brightness << " " << c.contrast << " " << c.gamma);
        const platform::GammaRamp ramp = BuildGammaRamp(c.brightness, c.contrast, c.gamma);
        for (const auto& [index, value] : c.entries)
            EXPECT_EQ(ramp[index], value) << "entry " << index;
    }
    // Raw 128 is the neutral middle. The pairs fit (raw - 128) * 100 / 128 rounded to the nearest:
    // 129 gives 0.78 and so 1, 255 gives 99.2 and so 99.
    for (const auto& [raw, percent] : std::vector<std::pair<int, int>>{{128, 0}, {255, 99}, {0, -100}, {192, 50}, {129, 1}})
        EXPECT_EQ(DisplayPercent(raw), percent) << raw;
}

TEST(GammaRamp, TablesOfOtherSizesKeepBothEnds)
{
    const platform::GammaRamp ramp = BuildGammaRamp(0, 0, 0);
    // Two entries are the smallest table that can hold both ends. A table of the ramp's own
    // length, 256, must come back value for value.
    for (std::size_t size : {2u, 256u, 1024u}) {
        const std::vector<std::uint16_t> table = platform::ResampleRamp(ramp, size);
        EXPECT_EQ(table.front(), 0) << size;
        EXPECT_EQ(table.back(), 65535) << size;
    }
    EXPECT_EQ(platform::ResampleRamp(ramp, 256), std::vector<std::uint16_t>(ramp.begin(), ramp.end()));
}

// Members are destroyed in reverse order, so Scope, which holds the pointer to Display, goes
// before the display it points to.
struct DisplayTest : ::testing::Test {
    TTemporarySettings Folder;
    platform::RecordingDisplay Display;
    platform::ScopedPlatform Scope{{.display = &Display}};
};

TEST_F(DisplayTest, AKnobStepChangesScreenSettingAndFunctionTogether)
{
    // Contrast 192 is 50 percent and gamma is left unset, which counts as 0. The ramp expected
    // below carries both beside the new brightness, so a step on one knob has to build the ramp
    // from all three settings.
    SetSetting("Contrast", 192);
    const auto brightness = DisplayFunction(128);
    AdjustDisplay(DisplayBrightness, brightness.get(), 1);

    const std::int32_t raised = brightness->ToRaw(51);
    EXPECT_EQ(brightness->Value(), raised);
    EXPECT_EQ(Setting("Brightness"), raised);
    ASSERT_EQ(Display.Ramps.size(), 1u);
    EXPECT_EQ(Display.Ramps.back(), BuildGammaRamp(DisplayPercent(raised), 50, 0));

    AdjustDisplay(DisplayBrightness, brightness.get(), 255); // one step down
    EXPECT_EQ(brightness->DisplayValue(), 50);
}

// Screen, knob and setting have to agree after a refusal: the function keeps raw 128, and no Gamma
// value is written, not even the old one.
TEST_F(DisplayTest, ARefusedRampChangesNothing)
{
    Display.AcceptsRamps = false;
    const auto gamma = DisplayFunction(128);
    AdjustDisplay(DisplayGamma, gamma.get(), 1);
    EXPECT_EQ(gamma->Value(), 128);
    EXPECT_EQ(Setting("Gamma"), std::nullopt);
}

// The whole panel on the virtual clock with recorders for every service.
struct PanelPCTest : ::testing::Test {
    // The order of the members matters. Network takes Clock, Scope takes the addresses of the
    // recorders, and SavedPorts is copied before the constructor body changes the ports.
    // Destruction runs backwards, so Panel, Services and Usb go while the platform and its
    // recorders still stand.
    TTemporarySettings Folder;
    TLogRecorder Log;
    platform::VirtualScheduler Clock;
    platform::MemoryNetwork Network{Clock};
    platform::ManualDeviceWatcher Devices;
    NoHid Hid;
    platform::RecordingEzUsb BareControllers;
    platform::FixedAdapterSource Adapters{{}};
    platform::RecordingAddressConfigurator Addresses;
    platform::RecordingServiceManager ServiceManager;
    platform::RecordingPower Power;
    platform::RecordingDisplay Display;
    platform::RecordingRunner Runner;
    platform::ScopedPlatform Scope{{.scheduler = &Clock,
                                    .sockets = &Network,
                                    .adapters = &Adapters,
                                    .devices = &Devices,
                                    .power = &Power,
                                    .serviceManager = &ServiceManager,
                                    .ezUsb = &BareControllers,
                                    .hid = &Hid,
                                    .addresses = &Addresses,
                                    .display = &Display,
                                    .screenSaverRunner = &Runner}};
    const TPanelPorts SavedPorts = PanelPorts();
    RecordedNotifier Notes;
    const std::string Program = Folder.Path("bin/tavrin");
    std::optional<TUSB> Usb;
    std::optional<TPanelPCServices> Services;
    std::optional<TVek> Panel;

    PanelPCTest()
    {
        PanelPorts().Discover = 0;
        PanelPorts().Connect = 0;
        PanelPorts().ListenAddress = "127.0.0.1";
        SetSetting("ScreenSaverFolder", Folder.Path("savers"));
    }
    // The ports are shared by the whole process, so the saved copy is put back for the tests that
    // follow.
    ~PanelPCTest() override { PanelPorts() = SavedPorts; }

    // Kept apart from the constructor so that a test can first write the settings and files that
    // are read at start. Each object is built from the one before it, which fixes the order.
    void Start()
    {
        Usb.emplace();
        Services.emplace(*Usb, Program, Notes.Notifier());
        Panel.emplace(*Services);
        Panel->Start();
    }

    TNSFunctionBase* F(std::uint16_t id) { return Panel->FindFunction(id, 0); }

    // The script is never run, because the platform's runner only records what it is told to
    // start.
    void AddSaver(const char* name) { WriteFile(Folder.Path("savers/") + name, "#!/bin/sh\n", true); }
};

TEST_F(PanelPCTest, ScreenSaverStartsAfterItsTimeAndEndsAtTheNextInput)
{
    AddSaver("Aquarium.sh");
    AddSaver("AquariumDeep.sh");
    AddSaver("Flames");
    SetSetting("ScreenSaver", 1);
    // The choice counts from 0, so 2 is Flames, as the labels and the started path below confirm.
    SetSetting("ScreenSaverFile", 2);
    Display.HasPointer = true;
    Start();
    EXPECT_EQ(F(2390)->LabelOf(1), "AquariumDeep.sh~0");
    EXPECT_EQ(F(2390)->LabelOf(2), "Flames");
    EXPECT_EQ(F(2314)->DisplayValue(), 1);
    EXPECT_EQ(Display.Timeouts, std::vector<int>{0});

    // The shown time of 1 is one minute: nothing may start at 59999 ms, and the screen saver has
    // to start at 60000 ms.
    Clock.advance(59999);
    EXPECT_TRUE(Runner.Started.empty());
    Clock.advance(1);
    EXPECT_EQ(Runner.Started, std::vector<std::string>{Folder.Path("savers/Flames")});

    // The receiver has no tie to the services, so they can notice this touch only by watching the
    // events of the whole application.
    QObject receiver;
    QEvent touch(QEvent::TouchBegin);
    QCoreApplication::sendEvent(&receiver, &touch);
    EXPECT_EQ(Runner.Ended, 1);
    Clock.advance(59999);
    EXPECT_EQ(Runner.Started.size(), 1u) << "the time counts anew from the touch";
    // By now 59999 ms have passed since the touch. If this call did not restart the count, the
    // screen saver would start one millisecond later.
    Services->UserActivity(); // a knob turn
    Clock.advance(59999);
    EXPECT_EQ(Runner.Started.size(), 1u);
    Clock.advance(1);
    EXPECT_EQ(Runner.Started.size(), 2u);

    // A touch on the screen saver's own window moves the pointer only.
    Clock.advance(5000);
    // With the pointer at rest for five seconds the screen saver stays. Moving PointerX sends no
    // event, so the position has to be read again within the next second for the saver to end.
    EXPECT_EQ(Runner.Ended, 1);
    Display.PointerX = 100;
    Clock.advance(1000);
    EXPECT_EQ(Runner.Ended, 2);

    // Switching off has to store 0, hide the choice and the time, and keep a later touch from
    // arming the timer again.
    F(2354)->SendValue(0);
    EXPECT_EQ(Setting("ScreenSaver"), 0);
    EXPECT_EQ(F(2390)->Availability(), AvailabilityHidden);
    EXPECT_EQ(F(2314)->Availability(), AvailabilityHidden);
    QCoreApplication::sendEvent(&receiver, &touch);
    Clock.advance(10 * 60000);
    EXPECT_EQ(Runner.Started.size(), 2u);
}

TEST_F(PanelPCTest, WithoutScreenSaversTheirFunctionsAreHidden)
{
    Start();
    // The savers folder named in the settings is never created here, so a missing folder has to
    // count as one without screen savers.
    for (std::uint16_t id : {2354, 2390, 2314})
        EXPECT_EQ(F(id)->Availability(), AvailabilityHidden) << id;
}

TEST_F(PanelPCTest, TheDisplayKnobsReachTheScreenAndTheSettingsStay)
{
    SetSetting("Brightness", 192);
    Start();
    ASSERT_FALSE(Display.Ramps.empty());
    EXPECT_EQ(Display.Ramps.back(), BuildGammaRamp(50, 0, 0)) << "the stored values are applied at start";
    // The function takes steps, so 1 means one step up and not the value 1. Contrast was never
    // stored and starts at a shown 50, hence 51. The setting holds the raw value, not the shown
    // one.
    F(2324)->SendValue(1);
    EXPECT_EQ(F(2324)->DisplayValue(), 51);
    EXPECT_EQ(Setting("Contrast"), F(2324)->Value());
}

TEST_F(PanelPCTest, ASkinChangeIsAnnouncedOnlyWhenAnotherSkinBecameActive)
{
    for (const char* number : {"0", "1"})
        ASSERT_TRUE(WriteRegString(number, Folder.Path(QString("skin") + number), TRootKey::CurrentUser, RegKeySkins));
    Start();
    int announced = 0;
    Services->OnSkinChange = [&] { ++announced; };
    F(2356)->SendValue(1);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(GetActiveSkin(), 1);
    // Only skins 0 and 1 are registered, so 5 has to be turned down: the function still reads 1
    // and no second announcement is made.
    F(2356)->SendValue(5);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(F(2356)->Value(), 1);
}

TEST_F(PanelPCTest, VersionsComeFromTheProgramAndTheReleaseFile)
{
    // The lengths are given by hand to keep the zero bytes: 7 takes the six letters and the zero
    // that ends the literal, 5 takes the leading zero and four letters. The version block so
    // stands between two zero bytes.
    WriteFile(Program, std::string("prefix", 7) + VersionBlock("FileVersion=4.5.6;Min OS-Version=-0012-;") + std::string("\0rest", 5));
    WriteFile(Folder.Path("os-release"), "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n");
    SetSetting("OsReleaseFile", Folder.Path("os-release"));
    Start();
    EXPECT_EQ(F(2385)->LabelOf(0), "4.5.6");
    EXPECT_EQ(F(2387)->LabelOf(0), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_FALSE(GetFileVersionText(RunningProgramPath()).empty()) << "every program of the panel carries its version";
    EXPECT_EQ(GetVersionString(RunningProgramPath(), "Min OS-Version"), "-0012-");
}

TEST_F(PanelPCTest, TheUpdateTriggerRunsTheUpdate)
{
    // The stick folder exists but holds no program, so the search works and finds nothing.
    Paths().DriveRoots = {Folder.Path("stick")};
    QDir().mkpath(QString::fromStdString(Folder.Path("stick")));
    Start();
    F(2388)->SendValue(1);
    EXPECT_EQ(F(2388)->Value(), ExecFailed);
    ASSERT_EQ(Notes.Texts.size(), 1u);
    // A search with rfind from position 0 can match only at the beginning, so the rest of the text
    // is left open.
    EXPECT_EQ(Notes.Texts[0].rfind("No update software could be found!", 0), 0u);
}

struct SoftwareUpdateTest : ::testing::Test {
    TTemporarySettings Folder;
    TLogRecorder Log;
    platform::RecordingPower Power;
    platform::ScopedPlatform Scope{{.power = &Power}};
    const std::string Program = Folder.Path("bin/tavrin");
    const std::string Stick = Folder.Path("stick");
    TPrivateKey Maker{};

    // ASSERT macros return from the function and cannot stand in a constructor, so EXPECT is used.
    // The public key is registered as trusted, while the private one stays in Maker for Signed.
    SoftwareUpdateTest()
    {
        TPublicKey makerPublic;
        EXPECT_TRUE(GenerateKeyPair(Maker, makerPublic));
        SetSetting("OsReleaseFile", Folder.Path("os-release"));
        EXPECT_TRUE(WriteRegString("0", KeyToText(makerPublic), TRootKey::LocalMachine, RegKeyApplication + "\\TrustedKeys"));
        WriteFile(Program, "running program");
        QDir().mkpath(QString::fromStdString(Stick));
        // The first root has no program, so a candidate on the stick is found only if the search
        // goes on to the next root.
        Paths().DriveRoots = {Folder.Path("empty stick"), Stick};
        QDir().mkpath(QString::fromStdString(Folder.Path("empty stick")));
    }

    static std::string NewProgram(const char* minOs)
    {
        // The literal is split after \x7F because a hex escape takes in every hex digit that
        // follows, and the E of ELF is one.
        return std::string("\x7F"
                           "ELF ") +
               MakerMarker + " " + VersionBlock(std::string("FileVersion=9.9;Min OS-Version=") + minOs + ";");
    }

    std::string Signed(const std::string& contents) const
    {
        TBuffer signedFile;
        std::string error;
        EXPECT_TRUE(SignContents(StringToBytes(contents), Maker, signedFile, error));
        return std::string(signedFile.begin(), signedFile.end());
    }
};

TEST_F(SoftwareUpdateTest, OnlyASignedProgramForThisSystemIsStagedAndRestarts)
{
    const std::string noUpdate = "No update software could be found! Insert a removable storage device with application software and try "
                                 "again.";
    const std::string corrupt = "Software is corrupt. Upgrade is not possible.";
    const std::string confirm = "This requires a reboot of your Vek. Continue update?";
    const std::string release12 = "VERSION_ID=\"12\"\n";
    // Each case expects exactly one text, so a refused program must not lead to the question about
    // the reboot. The candidate called another maker's is signed with the trusted key but lacks
    // MakerMarker, so a signature alone is not enough.
    const struct {
        const char* what;
        std::optional<std::string> candidate;
        std::string release;
        int answer;
        std::vector<std::string> texts;
        std::int32_t trigger;
    } cases[] = {
        {"missing", std::nullopt, release12, 1, {noUpdate}, ExecFailed},
        {"unsigned", NewProgram("-0012-"), release12, 1, {corrupt}, ExecFailed},
        {"another maker's",
         Signed("\x7F"
                "ELF " +
                VersionBlock("FileVersion=1;Min OS-Version=-0012-;")),
         release12,
         1,
         {corrupt},
         ExecFailed},
        {"for a newer system", Signed(NewProgram("-0013-")), release12, 1, {"Incorrect OS version! OS version required: 0013"}, ExecFailed},
        {"on a system without a release",
         Signed(NewProgram("-0012-")),
         "NAME=x\n",
         1,
         {"Incorrect OS version! OS version required: 0012"},
         ExecFailed},
        {"cancelled", Signed(NewProgram("-0012-")), release12, 2, {confirm}, ExecFailed},
        {"signed for this system", Signed(NewProgram("-0012-")), "VERSION_ID=\"13.1\"\n", 1, {confirm}, ExecReady},
    };
    // The version in the program is a minimum: release 13.1 satisfies 12, release 12 does not
    // satisfy 13, and a release file without VERSION_ID does not satisfy 12.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one fixture, so the staged program and the candidate of the case before
        // are removed first. Otherwise the missing candidate or a refusal could not be told from a
        // leftover.
        QFile::remove(QString::fromStdString(StagedProgramPath(Program)));
        QFile::remove(QString::fromStdString(Stick + "/tavrin"));
        if (c.candidate)
            WriteFile(Stick + "/tavrin", *c.candidate);
        WriteFile(Folder.Path("os-release"), c.release);
        Power.Reboots = 0;
        RecordedNotifier notes;
        notes.Answer = c.answer;
        TNSFunctionBase trigger(2388, 0);

        UpdateFromRemovableStorage(&trigger, Program, notes.Notifier());

        EXPECT_EQ(notes.Texts, c.texts);
        EXPECT_EQ(trigger.Value(), c.trigger);
        const bool installed = c.trigger == ExecReady;
        // The staged file has to equal the candidate byte for byte, signature included, and after
        // a refusal it must not exist.
        EXPECT_EQ(ReadFile(StagedProgramPath(Program)), installed ? c.candidate : std::nullopt);
        EXPECT_EQ(Power.Reboots, installed ? 1 : 0);
        EXPECT_EQ(ReadFile(Program), "running program") << "the running program stays until the restart";
    }
}

TEST(TouchCalibration, TheResultIsKeptOnlyWhenTheProgramGaveOne)
{
    TTemporarySettings folder;
    TLogRecorder log;
    const std::string result = folder.Path("xorg.conf.d/99-calibration.conf");
    const std::string section =
        "Section \"InputClass\"\n\tIdentifier \"calibration\"\n\tOption \"Calibration\" \"10 990 20 980\"\nEndSection";
    // Within single quotes the shell passes on the section's double quotes, tabs and line breaks
    // unchanged. The lines printed around it show that only the section is kept.
    WriteFile(folder.Path("calibrate"), "#!/bin/sh\necho 'Calibrating...'\necho '" + section + "'\necho 'Done'\n", true);
    WriteFile(folder.Path("cancel"), "#!/bin/sh\necho 'Cancelled'\n", true);
    SetSetting("TouchCalibration", result);
    // The cases must stay in this order, as the result file is not removed between them. The first
    // expects no file because none was written yet, and the last two expect the section that the
    // second one saved.
    const struct {
        const char* what;
        std::string program;
        int answer;
        std::optional<std::string> kept;
    } cases[] = {
        {"not confirmed", folder.Path("calibrate"), 2, std::nullopt},
        {"calibrated", folder.Path("calibrate"), 1, section + "\n"},
        {"cancelled in the program", folder.Path("cancel"), 1, section + "\n"},
        {"program missing", folder.Path("nothing"), 1, section + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetSetting("TouchCalibrator", c.program);
        RecordedNotifier notes;
        notes.Answer = c.answer;
        TNSFunctionBase trigger(2355, 0);
        CalibrateTouchScreen(&trigger, notes.Notifier());
        EXPECT_EQ(notes.Texts.size(), 1u);
        // ExecReady is expected even when the operator declines or the program is missing, unlike
        // the software update, which ends such cases with ExecFailed.
        EXPECT_EQ(trigger.Value(), ExecReady);
        EXPECT_EQ(ReadFile(result), c.kept);
    }
}

// A kept machine leaves the screen as it is, but the screen saver must still see the pointer move.
TEST(KeptMachine, ReadsThePointerAndKeepsTheScreen)
{
    platform::RecordingDisplay screen;
    screen.HasPointer = true;
    screen.PointerX = 12;
    screen.PointerY = 34;
    platform::KeptMachine kept(&screen);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(kept.pointerPosition(x, y));
    EXPECT_EQ(std::pair(x, y), std::pair(12, 34));
    // Both calls report success though nothing reaches the screen. A refused ramp would make
    // AdjustDisplay leave the knob and its setting as they were.
    EXPECT_TRUE(kept.setGammaRamp({}));
    EXPECT_TRUE(kept.setMonitorTimeout(60));
    EXPECT_TRUE(screen.Ramps.empty());
    EXPECT_TRUE(screen.Timeouts.empty());
    EXPECT_FALSE(platform::KeptMachine().pointerPosition(x, y));
}

TEST(TouchCalibration, AKeptMachineRunsNoCalibration)
{
    TTemporarySettings folder;
    platform::KeptMachine kept;
    std::string error;
    // The script would leave a file behind, so the absence of that file proves it was not started,
    // which the return value alone would not.
    WriteFile(folder.Path("calibrate"), "#!/bin/sh\ntouch '" + folder.Path("ran") + "'\n", true);
    EXPECT_FALSE(kept.calibrate(folder.Path("calibrate"), folder.Path("result"), error));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder.Path("ran"))));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder.Path("result"))));
}
