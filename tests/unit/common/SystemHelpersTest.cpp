/*
 * Exercises the small helpers behind the pages: level and colour arithmetic, identifier texts,
 * running programs, drives, services, restart, computer name and the hand-over to a service
 * program. Plain calculations are checked against tables, while file and process helpers work on
 * real files in a temporary folder. System services, power and identity go to recorders that the
 * fixture puts in for the platform, so no test restarts the machine or touches its services. Drive
 * roots and settings come from the shared Paths() and the registry, and have to be set before the
 * call that reads them.
 */
#include "CommonFixtures.h"
#include "common/uAuthenticity.h"
#include "common/uRegistry.h"
#include "common/uServiceHandOver.h"
#include "common/uSystemHelpers.h"
#include "platform/Platform.h"
#include "platform/RemovableDrives.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Makes the parent folders too, so a test can lay out a whole tree by naming its files.
void WriteFile(const std::string& path, const QByteArray& contents)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(path)).path()));
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// The result is (value - low) / (high - low) in percent, held to 0 to 100. On a falling scale both
// differences turn negative: 6 from 8 to 0 gives -2 / -8, which is 25.
TEST(SystemHelpers, LevelPercentRoundsHalvesToEven)
{
    // Large values are read as negative 16-bit numbers: 40001 - 65536 = -25535, while 40000 is
    // still taken as it is. A scale whose ends are equal gives 100 and does not divide by zero.
    struct Case {
        std::int32_t value, low, high;
        int percent;
    } cases[] = {
        {65535, 0, 100, 0}, // read as -1
        {50, 100, 0, 50},   // falling scale
        {150, 100, 0, 0},
        {-5, 100, 0, 100},
        {100, 0, 100, 100},
        {1, 0, 8, 12},  // 12.5
        {3, 0, 8, 38},  // 37.5
        {5, 0, 200, 2}, // 2.5
        {7, 0, 200, 4}, // 3.5
        {2, 0, 3, 67},
        {6, 8, 0, 25},
        {5, 5, 5, 100},
        {40001, 0, 100, 0}, // -25535
        {40000, 0, 50000, 80},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LevelPercent(c.value, c.low, c.high), c.percent) << c.value << " " << c.low << " " << c.high;
}

TEST(SystemHelpers, ColourMixes)
{
    // Each channel is halved with its remainder dropped before the two are added: 64 and 159 give
    // 32 + 79 = 111. That is why two equal colours can come out darker, 255 as 254 and 1 as 0.
    const TColor shared = HalfMix(RgbColor(64, 191, 64), RgbColor(159, 159, 159));
    EXPECT_EQ(shared, RgbColor(111, 174, 111));
    // The order of mixing matters, because each step loses remainders of its own: red is 95 + 55 =
    // 150.
    EXPECT_EQ(HalfMix(RgbColor(191, 191, 64), shared), RgbColor(150, 182, 87));
    EXPECT_EQ(HalfMix(RgbColor(1, 1, 1), RgbColor(1, 1, 1)), 0u);
    EXPECT_EQ(HalfMix(RgbColor(255, 255, 255), RgbColor(255, 255, 255)), RgbColor(254, 254, 254));

    const TColor row = RgbColor(200, 100, 3);
    const TColor page = RgbColor(8, 255, 0);
    // The last argument is the second colour's share in 256ths, so 256, not 255, is needed to get
    // it pure.
    EXPECT_EQ(BlendColors(row, page, 0), row);
    EXPECT_EQ(BlendColors(row, page, 256), page);
    EXPECT_EQ(BlendColors(row, page, 32), RgbColor(176, 119, 2)); // (200*224+8*32)/256, (100*224+255*32)/256, 672/256

    EXPECT_EQ(ToQColor(RgbColor(1, 2, 3)), QColor(1, 2, 3));
    // Red is in the lowest byte and blue in the highest: 10, 20 and 30 are 0A, 14 and 1E.
    EXPECT_EQ(ColorFromQColor(QColor(10, 20, 30)), 0x1E140Au);
}

TEST(SystemHelpers, IdentifierText)
{
    TLogRecorder log;
    // Printable bytes are taken as a text of six characters and others as three bytes in hex, so
    // the fourth byte 0xFF is left out. Fewer bytes still give what is there, but are logged with
    // the number expected for their form.
    struct Case {
        TBuffer bytes;
        std::string text;
        std::vector<std::string> logged;
    } cases[] = {
        {{'V', 'K', '3', '-', '0', '7', 0}, "VK3-07", {}},
        {{0x00, 0xAB, 0x0C, 0xFF}, "00AB0C", {}},
        {{' ', 0x01, 0x02}, "200102", {}}, // a blank is not printable here
        {{'V', 'K'}, "VK", {"BufferType? 2 of 6 bytes: \"VK\""}},
        {{0x01}, "01", {"BufferType? 1 of 3 bytes: \"01\""}},
        {{}, "", {"BufferType? 0 of 3 bytes: \"\""}},
    };
    for (const auto& c : cases) {
        log.CaughtExceptions().clear();
        EXPECT_EQ(IdentifierText(c.bytes), c.text);
        EXPECT_EQ(log.CaughtExceptions(), c.logged) << c.text;
    }
}

TEST(SystemHelpers, RunAndWaitTellsWhetherTheProgramRan)
{
    TTemporarySettings folder;
    EXPECT_TRUE(RunAndWait("/bin/true", {}));
    // This program ends with a failure code, and the result is still true: it tells that the
    // program ran, not that it succeeded.
    EXPECT_TRUE(RunAndWait("/bin/false", {}));
    EXPECT_FALSE(RunAndWait(folder.Path("missing-program"), {}));

    // The arguments reach the program as they are, with no shell between.
    const std::string odd = folder.Path("a b; touch $HOME \"x\"");
    EXPECT_TRUE(RunAndWait("/usr/bin/touch", {odd}));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(odd)));
}

TEST(SystemHelpers, DeleteFolderRemovesItsContents)
{
    TTemporarySettings folder;
    // The file lies a level below the folder to delete, so removing an empty folder would not be
    // enough.
    WriteFile(folder.Path("scenes/old/sub/file.tsf"), "x");
    EXPECT_TRUE(DeleteFolder(folder.Path("scenes/old")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder.Path("scenes/old"))));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(folder.Path("scenes"))));
    // An empty path has to be refused, because QDir takes it for the current folder.
    EXPECT_FALSE(DeleteFolder(""));
}

TEST(SystemHelpers, RemovableDrivesFromTheConfiguredRoots)
{
    TTemporarySettings folder;
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder.Path("stick1"))));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder.Path("stick2"))));
    // The entry already in the list shows that drives are added behind it and that the list is not
    // cleared.
    std::vector<std::string> list{"kept"};

    Paths().DriveRoots = {folder.Path("missing")};
    // The result is false when no root exists, and the list stays as it was.
    EXPECT_FALSE(ListRemovableDrives(list));
    EXPECT_EQ(list, std::vector<std::string>{"kept"});

    // A missing root is passed over without ending the search. Each path found ends in exactly one
    // slash, whether or not the root had one.
    Paths().DriveRoots = {folder.Path("stick1"), folder.Path("missing"), folder.Path("stick2/")};
    EXPECT_TRUE(ListRemovableDrives(list));
    EXPECT_EQ(list, (std::vector<std::string>{"kept", folder.Path("stick1/"), folder.Path("stick2/")}));
}

TEST(SystemHelpers, RemovableMountPointsOfTheKernelsRemovableDisks)
{
    TTemporarySettings folder;
    // Laid out like the kernel's block folder: each disk has a removable file with 0 or 1, and a
    // partition is a subfolder of its disk.
    const std::string block = folder.Path("block");
    WriteFile(block + "/sda/removable", "0\n");
    WriteFile(block + "/sda/sda1/partition", "1\n");
    WriteFile(block + "/sdb/removable", "1\n");
    WriteFile(block + "/sdb/sdb1/partition", "1\n");
    WriteFile(block + "/mmcblk0/removable", "1\n");
    // Removable but absent from the mount table, so it must not appear in the result.
    WriteFile(block + "/sr0/removable", "1\n");
    const std::string mounts = folder.Path("mounts");
    // sda1 is on a fixed disk, sdc1 on a disk the block folder does not know, and the last line
    // has too few fields; all three are skipped. \040 is the table's octal spelling of a blank.
    // The card is mounted as a whole disk, without a partition.
    WriteFile(mounts, "/dev/sda1 / ext4 rw 0 0\n"
                      "proc /proc proc rw 0 0\n"
                      "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
                      "tmpfs /run tmpfs rw 0 0\n"
                      "/dev/mmcblk0 /media/card vfat rw 0 0\n"
                      "/dev/sdc1 /media/unknown vfat rw 0 0\n"
                      "broken\n");

    EXPECT_EQ(platform::RemovableMountPoints(mounts, block), (std::vector<std::string>{"/media/usb stick", "/media/card"}));
    EXPECT_TRUE(platform::RemovableMountPoints(folder.Path("no-table"), block).empty());
}

// The services, restart and computer name through the platform's recorders.
class SystemServices : public ::testing::Test {
protected:
    TTemporarySettings Settings;
    platform::RecordingServiceManager Services;
    platform::RecordingPower Power;
    platform::FixedIdentity Identity{"panel-7"};
    // Scope holds pointers to the three recorders, so it is declared after them and goes before
    // they do.
    platform::ScopedPlatform Scope{{.identity = &Identity, .power = &Power, .serviceManager = &Services}};
    std::vector<std::string> Reported;

    SystemServices()
    {
        // The reporter keeps a pointer to this fixture, so the destructor has to take it out again
        // before a later test can call it.
        SetServiceErrorReporter([this](const std::string& text) { Reported.push_back(text); });
    }
    ~SystemServices() override { SetServiceErrorReporter(nullptr); }
};

TEST_F(SystemServices, ServicesByTheirUnitNames)
{
    StartServiceByName("SNMP");
    StopServiceByName("SNMP");
    // A name without a unit of its own simply gets .service added.
    StartServiceByName("Spooler");
    // An entry under Services goes before the built-in unit name. It is looked up at each call, so
    // the next start already uses it.
    ASSERT_TRUE(WriteRegString("SNMP", "net-snmp.service", TRootKey::LocalMachine, "\\SOFTWARE\\Velmora\\Tavrin\\Services"));
    StartServiceByName("SNMP");

    EXPECT_EQ(Services.Calls, (std::vector<std::string>{"start snmpd.service", "stop snmpd.service 9999",
                                                        "start Spooler.service", "start net-snmp.service"}));
    EXPECT_TRUE(Reported.empty());
}

TEST_F(SystemServices, ServiceFailuresAreReported)
{
    // Each kind of failure has its own text, and it reaches the user through the reporter set by
    // the fixture.
    Services.Result = platform::ServiceResult::NoManager;
    StartServiceByName("SNMP");
    Services.Result = platform::ServiceResult::NoService;
    StopServiceByName("SNMP");
    EXPECT_EQ(Reported, (std::vector<std::string>{"Error: OpenSCManager", "Error: OpenService"}));
}

TEST_F(SystemServices, RestartAndComputerName)
{
    EXPECT_TRUE(RebootSystem());
    Power.Result = false;
    EXPECT_FALSE(RebootSystem());
    // The refused restart was passed on as well; only its result differs.
    EXPECT_EQ(Power.Reboots, 2);

    EXPECT_EQ(GetComputerNameText(), "panel-7");
    // The first is too short and the last empty. The second has ten digits, but its first six,
    // which would make the name, are all zeros.
    for (const std::string serial : {"12345", "0000001234", ""}) {
        EXPECT_FALSE(SetComputerNameFromSerial(serial)) << serial;
        // Nothing may have been set at all, so the accepted number has to come after this loop.
        EXPECT_EQ(Identity.NameSet, "") << serial;
    }
    EXPECT_TRUE(SetComputerNameFromSerial("0012345678"));
    // The name takes the first six of the ten digits.
    EXPECT_EQ(Identity.NameSet, "Vek-001234");
}

TEST(SystemHelpers, MissingResourcePicturesLeaveTheGraphicAlone)
{
    QImage graphic(2, 2, QImage::Format_RGB32);
    // A null target is answered with false and not written to.
    EXPECT_FALSE(LoadResourceGraphic(nullptr, "ERROR"));
    EXPECT_FALSE(LoadResourceGraphic(&graphic, "NO_SUCH_PICTURE"));
    EXPECT_EQ(graphic.size(), QSize(2, 2));
    EXPECT_TRUE(LoadResourceGif("NO_SUCH_PICTURE").isNull());
}

// A signed program of the maker on a stick runs to its end with the SNMP agent stopped; the page
// is told when it ended.
TEST_F(SystemServices, AnAcceptedServiceProgramRunsToItsEnd)
{
    TPrivateKey key;
    TPublicKey publicKey;
    ASSERT_TRUE(GenerateKeyPair(key, publicKey));
    ASSERT_TRUE(WriteRegString("0", KeyToText(publicKey), TRootKey::LocalMachine, RegKeyApplication + "\\TrustedKeys"));
    // CheckSticks looks for the program Service in these roots, so the temporary folder plays the
    // stick.
    Paths().DriveRoots = {Settings.Path("stick")};
    const std::string program = Settings.Path("stick/Service");
    const std::string ran = Settings.Path("stick/ran");
    // The marker sits in a shell comment, so the contents count as the maker's and still run as a
    // script. exit 0 ends the shell before it reads anything behind the script in the signed file.
    // Each run adds a line to ran.
    const std::string script = "#!/bin/sh\n# " + std::string(MakerMarker) + "\necho run >> '" + ran + "'\nexit 0\n";
    TBuffer signedProgram;
    std::string error;
    ASSERT_TRUE(SignContents(StringToBytes(script), key, signedProgram, error)) << error;
    WriteFile(program, QByteArray(reinterpret_cast<const char*>(signedProgram.data()), qsizetype(signedProgram.size())));
    // setPermissions replaces all rights: the owner can now read and run the file, but not write
    // it.
    QFile::setPermissions(QString::fromStdString(program), QFile::ReadOwner | QFile::ExeOwner);

    TServiceHandOver handOver;
    int ended = 0;
    std::vector<std::string> servicesAtHandOver;
    // Copies the service calls at the moment of the hand-over, because the final list could not
    // show which came first.
    handOver.OnHandOver = [&] { servicesAtHandOver = Services.Calls; };
    handOver.OnEnded = [&] { ++ended; };
    handOver.OnRefused = [](const std::string& refusal) { ADD_FAILURE() << refusal; };
    // An empty text means that nothing was refused. The end is counted right after the call, so
    // CheckSticks returns only once the program has finished.
    EXPECT_EQ(handOver.CheckSticks(), "");
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(Services.Calls, (std::vector<std::string>{"stop snmpd.service 9999"}));
    EXPECT_EQ(servicesAtHandOver, Services.Calls); // the agent was stopped before the hand-over
    QFile log(QString::fromStdString(ran));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // A single line shows that the program ran exactly once.
    EXPECT_EQ(log.readAll(), "run\n");
}

} // namespace
