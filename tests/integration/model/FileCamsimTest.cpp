// The file links of a system against the device simulator over real loopback sockets: the files
// of the camera head and the base station, their commands and answers, the faults of the device,
// and a settings file that goes to the panel's storage and comes back.
#include "CamsimRegistry.h"

#include "model/uNSFile.h"
#include "model/uNSSceneFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every test starts the simulator with its own arguments, lets StartSystem bring system 1 up, then
// sends file commands and compares the state texts that the answers leave behind. StartSystem has
// to come first, because File and Gain look into lists that the connected links fill. The gain is
// the witness for stored settings: a test moves it over the control link, and a recall or a load
// must bring the old value back. Questions that the model would put to a user are answered by
// functions set in FileHooks().
constexpr std::uint16_t GainRedId = 513;

struct FileCamsimTest : ::testing::Test, CamsimRegistry {
    QTemporaryDir Folder;
    int FileChanges = 0;

    // The hooks can capture the fixture or a test's locals, so they must not outlive it. This body
    // runs before the members and base classes are destroyed.
    ~FileCamsimTest() override { FileHooks() = {}; }

    TNSSystem& System() { return *Registry->SystemByNumber(1); }
    // Starts the simulator and system 1, and waits until both file links have listed their files.
    void StartSystem(QStringList arguments = {})
    {
        StartCamsim(arguments << "--systems"
                              << "1");
        // Set before Activate, so that the first listing of each link is counted too.
        System().OnFileChange = [this](TNSSystem*) { ++FileChanges; };
        System().Activate();
        ASSERT_TRUE(Until([&] { return Listed(System().Camera()) && Listed(System().BaseStation()); }));
        // The files come over links of their own, so finished lists say nothing about the control
        // link. Tests read the gain straight after this, which needs that link up as well.
        ASSERT_TRUE(Until([&] { return System().Camera()->Functions().GetOrCreate(CameraCommId)->Value() == 1; }));
    }
    // File() is null for a device without files, such as the OCP, so it is tested before the state
    // is read.
    static bool Listed(TNSDevice* device) { return device->File() && device->File()->ServerState() == 1; }
    // Gives null once the device has removed the file, so callers look it up again instead of
    // keeping the pointer over a wait. The device itself must have a file link.
    TNSFileFunction* File(std::uint16_t id, TNSDevice* device = nullptr)
    {
        return (device ? device : System().Camera())->File()->Files().Find(id);
    }
    // Writes the command and waits for the file's answer: its state text.
    std::string Run(std::uint16_t id, std::uint8_t command)
    {
        File(id)->SendValue(command);
        EXPECT_EQ(File(id)->StateText(), "Busy");
        // The result of the wait is dropped on purpose: after a timeout the text is still "Busy",
        // which fails the caller's comparison. A file that vanishes also ends the wait.
        Until([&] { return !File(id) || File(id)->FState != FileStateBusy; }, 15000);
        return File(id) ? File(id)->StateText() : "(removed)";
    }
    TNSFunctionBase* Gain() { return System().FindFunction(GainRedId, DeviceCamera); }
    // Another value of the gain than the one it has.
    std::int32_t OtherGain() { return Gain()->Value() > 100 ? Gain()->Value() - 50 : Gain()->Value() + 50; }
    bool GainBecomes(std::int32_t value)
    {
        return Until([&] { return Gain()->Value() == value; }, 3000);
    }
    std::string Path(const char* name) const { return QDir(Folder.path()).filePath(name).toStdString(); }
};

// Puts id, type text and state text of each file on one line in list order, so one comparison
// covers content, order and count.
std::vector<std::string> Listing(TNSFile* link)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < link->Files().Count(); ++i) {
        const TNSFileFunction* f = link->Files().At(i);
        lines.push_back(std::to_string(f->FFileId) + " " + FileTypeText(f->FFileType) + " " + f->StateText());
    }
    return lines;
}

} // namespace

TEST_F(FileCamsimTest, CameraAndBaseStationListTheirFiles)
{
    StartSystem();
    EXPECT_EQ(Listing(System().Camera()->File()),
              (std::vector<std::string>{"1 Scene file 1 Scene 1", "2 Scene file 2 Scene 2", "3 Scene file 3 Scene 3",
                                        "4 Scene file 4 Scene 4", "5 Customer std. Customer"})); // "Std. settings" not listed
    EXPECT_EQ(Listing(System().BaseStation()->File()), (std::vector<std::string>{"1 Scene file 1 Base 1", "2 Scene file 2 Base 2"}));
    EXPECT_EQ(File(1)->FTexts,
              (std::vector<std::string>{"save to usb", "load from usb", "store", "recall", "rename", "delete", "protect", "unprotect"}));
    EXPECT_TRUE(File(1)->Supports(FileSelectiveLoad));
    EXPECT_FALSE(File(5)->Supports(FileSelectiveLoad));
    EXPECT_EQ(System().Ocp()->File(), nullptr);
    EXPECT_GE(FileChanges, 2); // each link's ready
}

TEST_F(FileCamsimTest, CommandsAreAnsweredAndRecallSetsTheValues)
{
    StartSystem();
    FileHooks().AskName = [](std::string& text, const std::string&, int) {
        text = "Late show";
        return true;
    };
    const std::int32_t stored = Gain()->Value();
    // The order matters, as each step builds on the state left by the one before: protecting makes
    // the next store and rename answer "ReadOnly", and only after unprotecting does the rename go
    // through.
    const struct {
        std::uint16_t file;
        std::uint8_t command;
        const char* answer;
    } steps[] = {
        {2, FileRecall, "Empty file"}, // never stored
        {1, FileStore, "Succesful"},   {1, FileProtect, "Succesful"},   {1, FileStore, "ReadOnly"},
        {1, FileRename, "ReadOnly"},   {1, FileUnprotect, "Succesful"}, {1, FileRename, "Succesful"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(CommandText(step.command));
        EXPECT_EQ(Run(step.file, step.command), step.answer);
    }
    EXPECT_EQ(File(1)->FFileName, "Late show");

    // A gain of 120 gives 70 and one of 100 gives 150, so the new value differs from the stored
    // one.
    const std::int32_t other = OtherGain();
    Gain()->SendValue(other);
    // Without this wait the check after the recall could pass on the old value, before the gain
    // had moved at all.
    ASSERT_TRUE(GainBecomes(other));
    EXPECT_EQ(Run(1, FileRecall), "Succesful");
    EXPECT_TRUE(GainBecomes(stored)); // the control link reports the recalled value

    EXPECT_EQ(Run(1, FileDelete), "Succesful");
    EXPECT_EQ(Run(1, FileRecall), "Empty file");
    // The answer's text shows only for a while. Once idle, the deleted file has no text left to
    // show.
    Until([&] { return File(1)->FState == FileStateIdle; }, 3000);
    EXPECT_EQ(File(1)->StateText(), "");
}

TEST_F(FileCamsimTest, ACommandWithoutAnswerFailsAfterTheBusyTime)
{
    StartSystem({"--file-fault", "never-answer"});
    // Taken before the command goes out, so the measured span cannot come out shorter than the
    // busy time.
    const std::int64_t sent = Clock.nowMs();
    EXPECT_EQ(Run(1, FileStore), "Failed");
    EXPECT_GE(Clock.nowMs() - sent, FileBusyTimeoutMs);
}

TEST_F(FileCamsimTest, DeviceFaultsReachTheFiles)
{
    StartSystem({"--file-fault", "error-status"});
    std::vector<std::string> notes;
    FileHooks().Notify = [&notes](int kind, const std::string& text) { notes.push_back(std::to_string(kind) + ":" + text); };
    EXPECT_EQ(Run(3, FileStore), "Unknown Error");
    // The note may come later than the file's answer, so it gets a wait of its own.
    ASSERT_TRUE(Until([&] { return !notes.empty(); }, 1000));
    EXPECT_EQ(notes, std::vector<std::string>{"0:Error 14 while sending cmd 12 for file 3"});
}

TEST_F(FileCamsimTest, ARemovedFileLeavesTheList)
{
    StartSystem({"--file-fault", "remove-in-use"});
    EXPECT_EQ(Run(2, FileStore), "(removed)");
    EXPECT_EQ(Listing(System().Camera()->File()).size(), 4u);
    EXPECT_NE(File(1), nullptr);
}

TEST_F(FileCamsimTest, AChangedListIsAskedForAgain)
{
    StartSystem({"--file-fault", "list-changed"});
    const int before = FileChanges;
    // Sent directly, because Run would stop as soon as the file left the list, and here it must
    // also come back.
    File(3)->SendValue(FileStore);
    ASSERT_TRUE(Until([&] { return FileChanges >= before + 2; })); // the files went, and came again
    ASSERT_TRUE(Until([&] { return Listed(System().Camera()); }));
    EXPECT_EQ(Listing(System().Camera()->File()).size(), 5u);
    EXPECT_EQ(File(3)->StateText(), "Scene 3");
}

TEST_F(FileCamsimTest, ALostLinkHidesTheFiles)
{
    StartSystem();
    // This pointer is used after the link is lost: the file stays in the list, hidden and without
    // values, and is not removed.
    TNSFileFunction* file = File(1);
    Sim.Stop();
    ASSERT_TRUE(Until([&] { return file->Availability() == AvailabilityHidden; }, 15000));
    EXPECT_TRUE(file->FValues.empty());
    EXPECT_EQ(System().Camera()->File()->ServerState(), 0);
}

TEST_F(FileCamsimTest, SavedSettingsComeBackFromTheFile)
{
    StartSystem();
    const std::int32_t stored = Gain()->Value();
    ASSERT_EQ(Run(1, FileStore), "Succesful");
    std::string cameraType;
    FileHooks().ChooseSaveFile = [&](std::string& path, std::string& comment, const std::string& type) {
        cameraType = type;
        path = Path("studio.tsf");
        comment = "Studio";
        return true;
    };
    ASSERT_EQ(Run(1, FileSaveToUsb), "Succesful");
    EXPECT_EQ(cameraType, System().CameraTypeText());
    TNSSceneFile saved(nullptr, SceneFileKind);
    ASSERT_TRUE(saved.LoadFromFile(Path("studio.tsf")));
    EXPECT_GT(saved.ValueData().size(), 512u); // more than one part of the simulator's transfer
    EXPECT_EQ(saved.CameraType(), System().CameraTypeText());

    const std::int32_t other = OtherGain();
    Gain()->SendValue(other);
    ASSERT_TRUE(GainBecomes(other));
    FileHooks().ChooseLoadFile = [this](std::string& path, bool) {
        path = Path("studio.tsf");
        return true;
    };
    // Loaded into file 2, which was never stored, so the gain can only come back from the settings
    // on disk and not from what the device keeps in file 1.
    EXPECT_EQ(Run(2, FileLoadFromUsb), "Succesful");
    EXPECT_TRUE(GainBecomes(stored));
    // The name matches the base name of studio.tsf, in lower case, and not the comment "Studio".
    EXPECT_EQ(File(2)->FFileName, "studio"); // the whole file came with its name
}
