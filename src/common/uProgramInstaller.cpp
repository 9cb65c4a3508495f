/*
 * Takes a new program from received bytes to a confirmed start, keeping all progress in files
 * beside the program so that it outlasts the process. StageProgram checks the bytes and writes the
 * staged file. At the next start ApplyPendingProgram looks for that file first and for the start
 * marker second, and from these it swaps the programs, lets the new one run on trial or brings the
 * previous one back. ConfirmProgramStarted ends the trial by removing the marker; if it is not
 * called, the following start rolls back.
 */
#include "common/uProgramInstaller.h"

#include "common/uAuthenticity.h"
#include "common/uServiceHandOver.h"

#include "platform/UniqueFd.h"

#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcInstaller, "tavrin.installer")

namespace fs = std::filesystem;

constexpr mode_t ProgramMode = 0755;
constexpr mode_t MarkerMode = 0644;
// The start marker's states: written when a new program is put in place, then by its first start.
const std::string MarkerApplied = "applied";
const std::string MarkerStarted = "started";

// Reads errno, so it has to run before another system call can change it.
std::string SystemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Makes what was renamed in the program's folder survive a power cut.
void SyncFolderOf(const std::string& path)
{
    // A rename changes the folder's entries, not the file, so it is the folder that is flushed; a
    // path without a folder part means the current one.
    const fs::path folder = fs::path(path).parent_path();
    const platform::UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t count)
{
    // One write may take fewer bytes than asked, so the loop goes on from where it stopped; a call
    // interrupted by a signal is simply repeated.
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

bool WriteFileAtomically(const std::string& path, const TBuffer& bytes, mode_t mode, std::string& error)
{
    // The temporary file lies in the same folder because a rename cannot cross file systems.
    // mkostemp replaces the X's in this string, which afterwards holds the real name.
    std::string temporary = path + ".XXXXXX";
    platform::UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.valid()) {
        error = SystemError("Cannot create a file beside " + path);
        return false;
    }
    // mkostemp creates the file for its owner alone, hence the fchmod. The fsync comes before the
    // rename so that the final name does not point at data that is not yet on disk.
    const bool written = WriteAll(fd.get(), bytes.data(), bytes.size()) && ::fchmod(fd.get(), mode) == 0 && ::fsync(fd.get()) == 0;
    if (!written)
        error = SystemError("Cannot write " + temporary);
    fd.reset();
    if (written && ::rename(temporary.c_str(), path.c_str()) == 0) {
        SyncFolderOf(path);
        return true;
    }
    // A failed write has set its own error already; this one is for the rename, and is taken
    // before unlink can change errno.
    if (written)
        error = SystemError("Cannot rename " + temporary + " to " + path);
    ::unlink(temporary.c_str());
    return false;
}

bool HoldsMakerMarker(const TBuffer& contents, std::size_t size)
{
    // Searches just the first size bytes, the count that VerifySignedContents gave, so a match
    // further back does not count.
    const std::string_view text(reinterpret_cast<const char*>(contents.data()), size);
    return text.find(MakerMarker) != std::string_view::npos;
}

std::string ReadMarker(const std::string& program)
{
    // A marker that cannot be read gives an empty state, which is not "applied", so
    // ApplyPendingProgram rolls back as it does for "started".
    std::ifstream in(StartMarkerPath(program));
    std::string state;
    std::getline(in, state);
    return state;
}

bool WriteMarker(const std::string& program, const std::string& state)
{
    std::string error;
    if (WriteFileAtomically(StartMarkerPath(program), StringToBytes(state), MarkerMode, error))
        return true;
    qCWarning(lcInstaller, "%s", error.c_str());
    return false;
}

void RemoveMarker(const std::string& program)
{
    std::error_code ignored;
    fs::remove(StartMarkerPath(program), ignored);
    SyncFolderOf(program);
}

// Flushes a copied file to disk; a second name for the same file needs nothing.
void SyncFile(const std::string& path)
{
    const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.valid())
        ::fsync(fd.get());
}

// The running program stays as "<program>.previous": a second name for the same file where the
// file system allows it, a copy otherwise.
bool KeepPrevious(const std::string& program)
{
    const std::string previous = PreviousProgramPath(program);
    const std::string temporary = previous + ".tmp";
    std::error_code e;
    // A leftover from an interrupted run would make the hard link fail, since a link does not
    // replace an existing name.
    fs::remove(temporary, e);
    fs::create_hard_link(program, temporary, e);
    if (e) {
        e.clear();
        fs::copy_file(program, temporary, fs::copy_options::overwrite_existing, e);
        SyncFile(temporary);
    }
    // The older previous program is replaced only once the new link or copy is complete, so a
    // failure up to here leaves it as it was.
    if (!e)
        fs::rename(temporary, previous, e);
    if (!e)
        return true;
    qCWarning(lcInstaller, "the program %s cannot be kept as %s: %s", program.c_str(), previous.c_str(), e.message().c_str());
    fs::remove(temporary, e);
    return false;
}

// Puts "<program>.previous" back in place of the program and starts it, unless reexecute is null.
TPendingProgram PutPreviousBack(const std::string& program, const TReexecute* reexecute)
{
    std::error_code e;
    fs::rename(PreviousProgramPath(program), program, e);
    // The marker goes even when the rename failed; otherwise each later start would attempt the
    // same rollback again.
    RemoveMarker(program);
    if (e) {
        qCWarning(lcInstaller, "the previous program cannot be put back: %s", e.message().c_str());
        return TPendingProgram::None;
    }
    qCWarning(lcInstaller, "the previous program is back in place of %s", program.c_str());
    if (reexecute)
        (*reexecute)(program);
    return TPendingProgram::RolledBack;
}

TPendingProgram PutStagedProgramInPlace(const std::string& program, const TReexecute& reexecute)
{
    // The marker goes first: after a power cut from here on, the next start finds the staged
    // program still there, or the new program in place with its marker.
    if (!WriteMarker(program, MarkerApplied))
        return TPendingProgram::None;
    std::error_code e;
    if (KeepPrevious(program))
        fs::rename(StagedProgramPath(program), program, e);
    else
        e = std::make_error_code(std::errc::io_error);
    if (e) {
        qCWarning(lcInstaller, "the new program is left staged: %s", e.message().c_str());
        // The marker must not stand for a program that was not put in place. The staged file
        // stays, so the next start tries again.
        RemoveMarker(program);
        return TPendingProgram::None;
    }
    SyncFolderOf(program);
    qCInfo(lcInstaller, "the new program is in place of %s; the previous one is kept", program.c_str());
    if (reexecute(program))
        return TPendingProgram::Replaced;
    // This process is still the previous program: it only needs its file back.
    qCWarning(lcInstaller, "the new program cannot be started");
    return PutPreviousBack(program, nullptr);
}

} // namespace

std::string RunningProgramPath()
{
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).string();
}

std::string StagedProgramPath(const std::string& program) { return program + ".new"; }

std::string PreviousProgramPath(const std::string& program) { return program + ".previous"; }

std::string StartMarkerPath(const std::string& program) { return program + ".starting"; }

TStageResult StageProgram(const std::string& program, const TBuffer& contents, std::string& error)
{
    // The signature check comes first because it also supplies the size that the marker search
    // needs.
    std::size_t size = 0;
    if (!VerifySignedContents(contents, TrustedKeys(), size, error))
        return TStageResult::Refused;
    if (!HoldsMakerMarker(contents, size)) {
        error = "The file is not a program of this panel's maker";
        return TStageResult::Refused;
    }
    if (!WriteFileAtomically(StagedProgramPath(program), contents, ProgramMode, error))
        return TStageResult::WriteFailed;
    return TStageResult::Staged;
}

TPendingProgram ApplyPendingProgram(const std::string& program, const TReexecute& reexecute)
{
    std::error_code e;
    // The staged file is tested before the marker because a power cut between writing the marker
    // and the rename leaves both, and the old program would then be taken for the new one on
    // trial.
    if (fs::exists(StagedProgramPath(program), e))
        return PutStagedProgramInPlace(program, reexecute);
    if (!fs::exists(StartMarkerPath(program), e))
        return TPendingProgram::None;
    if (ReadMarker(program) == MarkerApplied) {
        // The state changes before the program goes on, so a crash during this run counts as a
        // failed trial: the first start turns "applied" into "started", and a second one without a
        // confirmation finds "started" and rolls back.
        WriteMarker(program, MarkerStarted);
        return TPendingProgram::OnTrial;
    }
    qCWarning(lcInstaller, "the new program %s started before and never confirmed", program.c_str());
    return PutPreviousBack(program, &reexecute);
}

void ConfirmProgramStarted(const std::string& program)
{
    std::error_code e;
    // An ordinary start has no marker and ends here, without flushing the folder or logging.
    if (!fs::exists(StartMarkerPath(program), e))
        return;
    RemoveMarker(program);
    qCInfo(lcInstaller, "the new program %s has started; it stays", program.c_str());
}
