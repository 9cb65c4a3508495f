// Staging a new program and putting it in place at the next start, on real files in a
// temporary folder; the re-execution is a stand-in that records what it would have started.
#include "CommonFixtures.h"

#include "common/uAuthenticity.h"
#include "common/uProgramInstaller.h"
#include "common/uRegistry.h"
#include "common/uServiceHandOver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A missing file gives nullopt and an empty one an empty string, so the tests can tell the two
// apart.
std::optional<std::string> ReadFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll().toStdString();
}

// Replaces what the file held. A failed ASSERT_TRUE leaves this function only and the calling test
// runs on; the file is closed on return, so its contents can be read at once.
void WriteFile(const std::string& path, const std::string& text)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

// Folder stands first because Program is built from its path. Reexecute reads StartSucceeds at the
// time of the call, so a test can still change the flag after construction.
struct ProgramInstallerTest : ::testing::Test {
    TTemporarySettings Folder;
    const std::string Program = Folder.Path("tavrin");
    std::vector<std::string> Started;
    bool StartSucceeds = true;
    const TReexecute Reexecute = [this](const std::string& program) {
        Started.push_back(program);
        return StartSucceeds;
    };

    // Each test begins with an installed program and a staged one beside it, as after a finished
    // staging.
    ProgramInstallerTest()
    {
        WriteFile(Program, "old program");
        WriteFile(StagedProgramPath(Program), "new program");
    }
};

TEST_F(ProgramInstallerTest, OnlyTheMakersSignedProgramsAreStaged)
{
    // The constructor has staged a program already. Without this removal the check that a refused
    // program leaves no staged file would fail at once.
    QFile::remove(QString::fromStdString(StagedProgramPath(Program)));
    TPrivateKey maker{}, stranger{};
    TPublicKey makerPublic, strangerPublic;
    ASSERT_TRUE(GenerateKeyPair(maker, makerPublic));
    ASSERT_TRUE(GenerateKeyPair(stranger, strangerPublic));
    // Only the maker's key becomes a trusted one. The stranger's signature is properly made too,
    // so its refusal shows that the key counts and not just the signature.
    ASSERT_TRUE(WriteRegString("0", KeyToText(makerPublic), TRootKey::LocalMachine, RegKeyApplication + "\\TrustedKeys"));
    // The literal is split after \x7F because E is a hex digit: written in one piece, the escape
    // would run on into it.
    const TBuffer program = StringToBytes(std::string("\x7F"
                                                      "ELF ") +
                                          MakerMarker + " the rest");
    // The lambda returns a value, so it has to use EXPECT_TRUE; ASSERT_TRUE compiles only where
    // the function returns void.
    const auto signedBy = [](const TBuffer& contents, const TPrivateKey& key) {
        TBuffer signedFile;
        std::string error;
        EXPECT_TRUE(SignContents(contents, key, signedFile, error));
        return signedFile;
    };
    const struct {
        const char* what;
        std::string program;
        TBuffer contents;
        TStageResult result;
    } cases[] = {
        {"unsigned", Program, program, TStageResult::Refused},
        {"signed by a stranger", Program, signedBy(program, stranger), TStageResult::Refused},
        {"not the maker's program", Program,
         signedBy(StringToBytes("\x7F"
                                "ELF other"),
                  maker),
         TStageResult::Refused},
        {"in a folder that is not there", Folder.Path("gone/tavrin"), signedBy(program, maker), TStageResult::WriteFailed},
        {"signed by the maker", Program, signedBy(program, maker), TStageResult::Staged},
    };
    // The accepted case has to stay last: the ones before it check that no staged file exists, and
    // cases[4] below picks it by its position.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(StageProgram(c.program, c.contents, error), c.result);
        // The error text is filled exactly when staging fails.
        EXPECT_EQ(error.empty(), c.result == TStageResult::Staged) << error;
        if (c.result != TStageResult::Staged) {
            EXPECT_EQ(ReadFile(StagedProgramPath(Program)), std::nullopt);
        }
    }
    const std::string staged = StagedProgramPath(Program);
    // The staged file is the signed one byte for byte, with its signature still in it.
    EXPECT_EQ(ReadFile(staged), std::string(cases[4].contents.begin(), cases[4].contents.end()));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(staged)).isExecutable());
    // The registry written above lies in a subfolder, which QDir::Files leaves out, so just the
    // installed and the staged program may show up.
    EXPECT_EQ(QDir(QString::fromStdString(Folder.Path(""))).entryList(QDir::Files), (QStringList{"tavrin", "tavrin.new"}))
        << "no temporary file is left behind";
}

TEST_F(ProgramInstallerTest, ANewProgramThatConfirmsItsStartStays)
{
    // The first call stands for the start of the old program: it moves that aside, puts the staged
    // one in its place, leaves the start marker and runs the same path again.
    EXPECT_EQ(ApplyPendingProgram(Program, Reexecute), TPendingProgram::Replaced);
    EXPECT_EQ(Started, std::vector<std::string>{Program});
    EXPECT_EQ(ReadFile(Program), "new program");
    EXPECT_EQ(ReadFile(PreviousProgramPath(Program)), "old program");
    EXPECT_EQ(ReadFile(StagedProgramPath(Program)), std::nullopt);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(StartMarkerPath(Program))).exists());

    // This call stands for the start of the new program. The marker is still there, so it is on
    // trial until ConfirmProgramStarted removes the marker.
    EXPECT_EQ(ApplyPendingProgram(Program, Reexecute), TPendingProgram::OnTrial);
    ConfirmProgramStarted(Program);
    EXPECT_FALSE(QFileInfo(QString::fromStdString(StartMarkerPath(Program))).exists());
    // With neither a staged program nor a marker, later starts change nothing, and the kept
    // previous program does not trigger a rollback.
    for (int start = 0; start < 2; ++start)
        EXPECT_EQ(ApplyPendingProgram(Program, Reexecute), TPendingProgram::None);
    EXPECT_EQ(Started.size(), 1u);
    EXPECT_EQ(ReadFile(Program), "new program");
}

TEST_F(ProgramInstallerTest, ANewProgramThatNeverConfirmsIsRolledBack)
{
    EXPECT_EQ(ApplyPendingProgram(Program, Reexecute), TPendingProgram::Replaced);
    EXPECT_EQ(ApplyPendingProgram(Program, Reexecute), TPendingProgram::OnTrial);
    // It went down before its window showed; the next start brings the old one back.
    EXPECT_EQ(ApplyPendingProgram(Program, Reexecute), TPendingProgram::RolledBack);
    // The first entry is the start of the new program, the second that of the old one after the
    // rollback; both run under the same path.
    EXPECT_EQ(Started, (std::vector<std::string>{Program, Program}));
    EXPECT_EQ(ReadFile(Program), "old program");
    EXPECT_FALSE(QFileInfo(QString::fromStdString(StartMarkerPath(Program))).exists());
    // The rejected program is not staged again, so the rollback cannot turn into a loop.
    EXPECT_EQ(ApplyPendingProgram(Program, Reexecute), TPendingProgram::None);
}

TEST_F(ProgramInstallerTest, ANewProgramThatCannotBeStartedIsRolledBackAtOnce)
{
    StartSucceeds = false;
    // One call both replaces and restores, because the failed start is known at once and no trial
    // is needed.
    EXPECT_EQ(ApplyPendingProgram(Program, Reexecute), TPendingProgram::RolledBack);
    // The single entry is the failed attempt; the rollback itself starts nothing here.
    EXPECT_EQ(Started, std::vector<std::string>{Program});
    EXPECT_EQ(ReadFile(Program), "old program");
    EXPECT_FALSE(QFileInfo(QString::fromStdString(StartMarkerPath(Program))).exists());
    EXPECT_EQ(ApplyPendingProgram(Program, Reexecute), TPendingProgram::None);
}

} // namespace
