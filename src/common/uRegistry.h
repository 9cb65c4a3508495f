#pragma once
// The settings store ("registry"): one INI file per hive in Paths().SettingsFolder, with the key
// paths of the registry ("\Software\Velmora\Tavrin\Skins"). Key and value names are
// case-insensitive, as in the registry: "\SOFTWARE\Velmora\Tavrin" and "Software/Velmora/Tavrin"
// name the same key. Every write reaches the disk before it returns; a write that cannot be
// stored returns false and says so in the log. Readers return false and leave their output
// untouched when the value is missing.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// The hives.
enum class TRootKey { CurrentUser, LocalMachine };

inline const std::string RegKeyApplication = "\\Software\\Velmora\\Tavrin";
inline const std::string RegKeySkins = RegKeyApplication + "\\Skins";
inline const std::string RegKeySceneFiles = RegKeyApplication + "\\SceneFiles";
// The panel's IP settings (address, mask, gateway, link-local addressing).
inline const std::string RegKeyNetworkParameters = "\\SYSTEM\\CurrentControlSet\\Services\\tsharcp\\parameters\\";

// The file that holds a hive: "CurrentUser.ini" or "LocalMachine.ini" in the settings folder.
std::string RegistryFile(TRootKey root);

bool ReadRegInteger(const std::string& name, std::int32_t& value, TRootKey root, const std::string& key);
bool ReadRegString(const std::string& name, std::string& text, TRootKey root, const std::string& key);
bool WriteRegInteger(const std::string& name, std::int32_t value, TRootKey root, const std::string& key);
bool WriteRegString(const std::string& name, const std::string& text, TRootKey root, const std::string& key);
// Forces the hive to disk; false when it cannot be stored.
bool FlushRegistryKey(TRootKey root, const std::string& key);
// Forces the panel's own settings and its network settings to disk, so that a power cut after an
// operator's change loses nothing.
void FlushPanelSettings();

// A multi-string write that could not be stored. The message is the error text ("Error %d : %s",
// or "Error %d" for a code without a description), ":" and "Unable to write MULTI_SZ value".
class EExRegistryException : public std::runtime_error {
public:
    explicit EExRegistryException(int errorCode);
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

// Writes the lines as one multi-string value; raises EExRegistryException when it cannot be stored.
void WriteMultiSz(const std::string& name, const std::vector<std::string>& lines, TRootKey root, const std::string& key);
