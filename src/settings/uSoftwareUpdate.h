#pragma once
// Versions and the software update from a USB stick.
//
// Version scheme: every program of the panel carries a version block, the text
// "TAVRIN-VERSION-INFO:" followed by "key=value;" pairs, among them "FileVersion" (the program's
// version) and "Min OS-Version" (the lowest operating system release it runs on, as four digits
// between dashes: "-0012-"). The operating system's release is the leading number of VERSION_ID
// in the os-release file (the local-machine setting "OsReleaseFile", "/etc/os-release" by
// default; "12" on Debian 12); its text is PRETTY_NAME there.
//
// An update is the stick's program named like the running one, signed by a key the panel trusts
// and carrying the maker's marker; it is staged as the download server's installation does and
// takes the old program's place at the next start.

#include "common/uHelperFuncs.h"
#include "common/uProgramInstaller.h"

#include <functional>
#include <string>

class TNSFunctionBase;


// A value of the version block of the file (or of contents), empty when there is none.
std::string GetVersionString(const std::string& fileName, const std::string& key);
std::string VersionStringOf(const TBuffer& contents, const std::string& key);
std::string GetFileVersionText(const std::string& fileName);

// The operating system's text, "unknown" when the release file does not give it.
std::string GetDeviceModelText();
// The operating system's release number; false when it has none.
bool GetOSVersionNumber(int& version);

// Required := the four digits of the program's "Min OS-Version"; true only when they are a number
// and the operating system's release is at least that.
bool CheckOSVersion(const TBuffer& contents, std::string& required);
bool CheckOSVersion(const std::string& fileName, std::string& required);

// Whether contents is a genuine program of the panel: signed by a trusted key and carrying the
// maker's marker.
bool HasCertificateResource(const TBuffer& contents);

// Shows text in the panel's message dialog of the kind (0 error, 1 confirmation, ...) and gives 1
// for OK, 2 otherwise.
using TNotifier = std::function<int(int kind, const std::string& text)>;
TNotifier PanelNotifier();

// The handler of the software update function: finds, checks and stages the update, then
// restarts the PC. The function shows 1 "Busy", then 2 "Ready" or 3 "Failed".
void UpdateFromRemovableStorage(TNSFunctionBase* function, const std::string& program, const TNotifier& notify);
