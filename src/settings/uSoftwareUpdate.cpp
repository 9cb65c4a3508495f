/*
 * Reads version details from program files and from the operating system's release file, and
 * installs an update found on a removable drive. InstallUpdate finds the candidate, reads it into
 * one buffer and hands that same buffer to the signature check, the operating system check and the
 * staging. The operator is asked only after both checks have passed. Only a staged program leads
 * UpdateFromRemovableStorage to the reboot; any other outcome ends in ExecFailed. The version
 * lookups all end in VersionStringOf, which works on bytes in memory, so files and buffers are
 * read alike.
 */
#include "settings/uSoftwareUpdate.h"

#include "common/uAuthenticity.h"
#include "common/uProgramInstaller.h"
#include "common/uRegistry.h"
#include "common/uServiceHandOver.h"
#include "common/uSystemHelpers.h"
#include "controls/FNotification.h"
#include "device/uPanelServices.h"
#include "model/uNSFunctions.h"

#include <QFile>
#include <QSettings>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>

// This program's version block. Kept in the program file, where the panel's version function and
// the update's checks read it.
extern const char ProgramVersionBlock[];
// The attribute keeps the array in the program although no code here refers to it; the extern
// declaration gives the const array external linkage. The literal's own terminating NUL is the end
// that VersionBlock looks for.
[[gnu::used]] const char ProgramVersionBlock[] = "TAVRIN-VERSION-INFO:FileVersion=" TAVRIN_VERSION ";Min OS-Version=-0012-;";

namespace {

constexpr std::string_view VersionBlockStart = "TAVRIN-VERSION-INFO:";

// The view borrows the buffer's bytes, so contents must outlive it.
std::string_view TextOf(const TBuffer& contents) { return {reinterpret_cast<const char*>(contents.data()), contents.size()}; }

TBuffer ReadWholeFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    // A file that cannot be opened gives the same empty buffer as an empty file; a version lookup
    // then finds no value.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return TBuffer(bytes.begin(), bytes.end());
}

// The pairs of the version block: the first start text followed by a pair (the text the search
// itself uses ends right behind it), up to the NUL that ends the block.
std::string_view VersionBlock(std::string_view text)
{
    for (std::size_t at = text.find(VersionBlockStart); at != std::string_view::npos; at = text.find(VersionBlockStart, at + 1)) {
        const std::size_t begin = at + VersionBlockStart.size();
        // Without a closing NUL, find gives npos; npos - begin still exceeds what is left, so
        // substr takes the rest of the text.
        if (begin < text.size() && text[begin] != '\0')
            return text.substr(begin, text.find('\0', begin) - begin);
    }
    return {};
}

std::string OsReleaseFile()
{
    std::string path = "/etc/os-release";
    ReadRegString("OsReleaseFile", path, TRootKey::LocalMachine, RegKeyApplication);
    return path;
}

std::string OsReleaseValue(const char* key)
{
    // The release file's key=value lines read as INI entries outside any section, and the INI
    // reader strips the quotes around a value such as PRETTY_NAME's.
    const QSettings release(QString::fromStdString(OsReleaseFile()), QSettings::IniFormat);
    return release.value(key).toString().toStdString();
}

bool AllDigits(const std::string& text)
{
    // Empty text is refused because callers pass the text on to std::stoi, which throws on it. The
    // unsigned char parameter matters: std::isdigit is undefined for negative char values.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Where the candidate is: the first ready removable drive whose root holds a file of the name.
std::string FindCandidate(const std::string& name)
{
    std::vector<std::string> drives;
    ListRemovableDrives(drives);
    for (const std::string& root : drives) {
        const std::filesystem::path candidate = std::filesystem::path(root) / name;
        // The error_code overload makes a drive that cannot be read count as a miss instead of
        // throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate.string();
    }
    return {};
}

// Checks the candidate, asks the operator and stages it; false when the update does not go on.
bool InstallUpdate(const std::string& program, const TNotifier& notify)
{
    const std::string candidate = FindCandidate(std::filesystem::path(program).filename().string());
    if (candidate.empty()) {
        notify(0, "No update software could be found! Insert a removable storage device with application software and try again.");
        return false;
    }
    // Read once: the checked bytes are the ones staged.
    const TBuffer contents = ReadWholeFile(candidate);
    if (!HasCertificateResource(contents)) {
        notify(0, "Software is corrupt. Upgrade is not possible.");
        return false;
    }
    std::string required;
    // CheckOSVersion fills required even when it fails, so the message can name the release; it
    // stays empty when the block gives none.
    if (!CheckOSVersion(contents, required)) {
        notify(0, "Incorrect OS version! OS version required: " + required);
        return false;
    }
    if (notify(1, "This requires a reboot of your Vek. Continue update?") != 1)
        return false;
    const TBusyCursor busy;
    std::string error;
    if (StageProgram(program, contents, error) == TStageResult::Staged)
        return true;
    notify(0, error);
    return false;
}

} // namespace

std::string VersionStringOf(const TBuffer& contents, const std::string& key)
{
    std::string_view pairs = VersionBlock(TextOf(contents));
    while (!pairs.empty()) {
        // The last pair may lack its semicolon: find gives npos and min turns that into the
        // remaining length. For the same reason remove_prefix below is capped, since end + 1 would
        // pass the end.
        const std::size_t end = std::min(pairs.find(';'), pairs.size());
        const std::string_view pair = pairs.substr(0, end);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == key)
            return std::string(pair.substr(equals + 1));
        pairs.remove_prefix(std::min(end + 1, pairs.size()));
    }
    return {};
}

std::string GetVersionString(const std::string& fileName, const std::string& key) { return VersionStringOf(ReadWholeFile(fileName), key); }

std::string GetFileVersionText(const std::string& fileName) { return GetVersionString(fileName, "FileVersion"); }

std::string GetDeviceModelText()
{
    const std::string text = OsReleaseValue("PRETTY_NAME");
    return text.empty() ? "unknown" : text;
}

bool GetOSVersionNumber(int& version)
{
    const std::string release = OsReleaseValue("VERSION_ID");
    const std::string number = release.substr(0, release.find('.'));
    // At most four digits keep std::stoi from overflowing. "12" gives 12 and "22.04" gives 22; on
    // failure version is left untouched.
    if (!AllDigits(number) || number.size() > 4)
        return false;
    version = std::stoi(number);
    return true;
}

bool CheckOSVersion(const TBuffer& contents, std::string& required)
{
    const std::string text = VersionStringOf(contents, "Min OS-Version");
    // From "-0012-" this takes "0012", which std::stoi reads as decimal 12. A program without the
    // entry leaves required empty and is refused by AllDigits, which must come before the
    // conversion.
    required = text.size() >= 5 ? text.substr(1, 4) : std::string();
    int os = 0;
    return AllDigits(required) && GetOSVersionNumber(os) && os >= std::stoi(required);
}

bool CheckOSVersion(const std::string& fileName, std::string& required) { return CheckOSVersion(ReadWholeFile(fileName), required); }

bool HasCertificateResource(const TBuffer& contents)
{
    std::size_t size = 0;
    std::string error;
    // The marker counts only within the first size bytes, and size is set by the verification, so
    // the verification has to stand first.
    return VerifySignedContents(contents, TrustedKeys(), size, error) &&
           TextOf(contents).substr(0, size).find(MakerMarker) != std::string_view::npos;
}

TNotifier PanelNotifier()
{
    return [](int kind, const std::string& text) { return ShowNotification(kind, QString::fromStdString(text)); };
}

void UpdateFromRemovableStorage(TNSFunctionBase* function, const std::string& program, const TNotifier& notify)
{
    function->SetValue(ExecBusy);
    if (!InstallUpdate(program, notify)) {
        function->SetValue(ExecFailed);
        return;
    }
    function->SetValue(ExecReady);
    RebootSystem();
}
