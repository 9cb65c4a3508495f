#pragma once
// Replacing the panel's program with a new one that came from outside (over the network or on a
// stick). A new program is staged beside the running one as "<program>.new" and takes its place
// at the next start, before anything else runs; the program it replaces is kept as
// "<program>.previous". Until the new program confirms that it started (its main window shows),
// a start marker "<program>.starting" stands: a start that finds the marker of a new program
// that never confirmed puts the previous program back.
//
// Every file is written to a temporary file first, flushed to disk and renamed over its place,
// so that a power cut leaves either the old file or the new one, never a part of it; the program
// path always names a whole program.

#include "common/uHelperFuncs.h"

#include <functional>
#include <string>

// The program file of this process, which a downloaded or updated program replaces.
std::string RunningProgramPath();
std::string StagedProgramPath(const std::string& program);
std::string PreviousProgramPath(const std::string& program);
std::string StartMarkerPath(const std::string& program);

enum class TStageResult {
    Staged,
    // Not a program of the panel's maker, or not signed with a key the panel trusts.
    Refused,
    // The file could not be written; nothing was staged.
    WriteFailed,
};

// Checks that contents is a program of the panel's maker, signed (its trailer kept) with one of
// the keys the local-machine settings trust, and stages it as "<program>.new", executable,
// replacing an older staged one. error says why when it was not staged.
TStageResult StageProgram(const std::string& program, const TBuffer& contents, std::string& error);

enum class TPendingProgram {
    // Nothing to do: the program runs as usual.
    None,
    // The staged program is in place and was started in place of this process.
    Replaced,
    // This is the first start of a new program: it confirms with ConfirmProgramStarted.
    OnTrial,
    // The previous program is back in place, either because a new one started before without
    // confirming or because the new one could not be started at all. It was started in place
    // of this process when it could be; otherwise this process carries on.
    RolledBack,
};

// Starts the program at the path in place of the running process; returns only when that
// failed (false). A stand-in for tests returns true, as if the process had been replaced.
using TReexecute = std::function<bool(const std::string& program)>;

// Called first thing at start. Puts a staged program in place and re-executes; after a new
// program's start that never confirmed, puts the previous one back and re-executes.
TPendingProgram ApplyPendingProgram(const std::string& program, const TReexecute& reexecute);
// The new program has come up: it stays. Called once the main window shows.
void ConfirmProgramStarted(const std::string& program);
