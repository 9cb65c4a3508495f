#include "common/uRegistry.h"

#include "common/uAssert.h"
#include "common/uPaths.h"

#include <QDir>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

Q_LOGGING_CATEGORY(lcSettings, "tavrin.settings")

// The name as already stored when one differs only in case, else the name as given: the registry's
// key and value names are case-insensitive, the INI file's are not.
QString StoredSpelling(const QStringList& stored, const QString& name)
{
    for (const QString& candidate : stored)
        if (candidate.compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    return name;
}

// A hive opened at a key path ("\Software\Velmora\Tavrin" or "Software/Velmora/Tavrin").
class TOpenKey {
public:
    TOpenKey(TRootKey root, const std::string& key)
        : FSettings(QString::fromStdString(RegistryFile(root)), QSettings::IniFormat)
    {
        static const QRegularExpression separators(R"([/\\])");
        for (const QString& part : QString::fromStdString(key).split(separators, Qt::SkipEmptyParts))
            FSettings.beginGroup(StoredSpelling(FSettings.childGroups(), part));
    }

    QString ValueName(const std::string& name) { return StoredSpelling(FSettings.childKeys(), QString::fromStdString(name)); }

    bool Read(const std::string& name, QVariant& value)
    {
        const QString stored = ValueName(name);
        if (!FSettings.contains(stored))
            return false;
        value = FSettings.value(stored);
        return true;
    }

    QSettings& Settings() { return FSettings; }

private:
    QSettings FSettings;
};

// Makes sure the settings folder exists, applies the change to the hive at key and writes the
// hive to disk. 0 when stored, else the error code, after a warning that says what was lost.
int StoreChange(TRootKey root, const std::string& key, const std::string& what, const std::function<void(TOpenKey&)>& change)
{
    std::error_code folderError;
    std::filesystem::create_directories(Paths().SettingsFolder, folderError);
    if (folderError) {
        qCWarning(lcSettings, "cannot store %s: the settings folder %s cannot be created (%s)", what.c_str(),
                  Paths().SettingsFolder.c_str(), folderError.message().c_str());
        return folderError.value();
    }
    TOpenKey opened(root, key);
    change(opened);
    opened.Settings().sync();
    switch (opened.Settings().status()) {
    case QSettings::NoError:
        return 0;
    case QSettings::FormatError:
        // The file was damaged before: it has been written anew with what could be read of it.
        qCWarning(lcSettings, "%s was damaged; it now holds only the settings that could be read", RegistryFile(root).c_str());
        return 0;
    case QSettings::AccessError:
        break;
    }
    qCWarning(lcSettings, "cannot store %s: %s cannot be written", what.c_str(), RegistryFile(root).c_str());
    return EACCES;
}

int WriteValue(const std::string& name, const QVariant& value, TRootKey root, const std::string& key)
{
    return StoreChange(root, key, "\"" + name + "\" of " + key,
                       [&](TOpenKey& opened) { opened.Settings().setValue(opened.ValueName(name), value); });
}

std::string ErrorText(int code)
{
    const char* description = strerrordesc_np(code);
    return description ? Format("Error %d : %s", code, description) : Format("Error %d", code);
}

} // namespace

std::string RegistryFile(TRootKey root)
{
    const char* file = root == TRootKey::CurrentUser ? "CurrentUser.ini" : "LocalMachine.ini";
    return QDir(QString::fromStdString(Paths().SettingsFolder)).filePath(file).toStdString();
}

bool ReadRegInteger(const std::string& name, std::int32_t& value, TRootKey root, const std::string& key)
{
    QVariant stored;
    if (!TOpenKey(root, key).Read(name, stored))
        return false;
    bool isNumber = false;
    const int number = stored.toInt(&isNumber);
    if (isNumber)
        value = number;
    return isNumber;
}

bool ReadRegString(const std::string& name, std::string& text, TRootKey root, const std::string& key)
{
    QVariant stored;
    if (!TOpenKey(root, key).Read(name, stored))
        return false;
    // An unquoted value with commas reads back as a list.
    text = (stored.typeId() == QMetaType::QStringList ? stored.toStringList().join(',') : stored.toString()).toStdString();
    return true;
}

bool WriteRegInteger(const std::string& name, std::int32_t value, TRootKey root, const std::string& key)
{
    return WriteValue(name, value, root, key) == 0;
}

bool WriteRegString(const std::string& name, const std::string& text, TRootKey root, const std::string& key)
{
    return WriteValue(name, QString::fromStdString(text), root, key) == 0;
}

bool FlushRegistryKey(TRootKey root, const std::string& key)
{
    return StoreChange(root, key, key, [](TOpenKey&) {}) == 0;
}

void FlushPanelSettings()
{
    FlushRegistryKey(TRootKey::LocalMachine, RegKeyApplication + "\\");
    FlushRegistryKey(TRootKey::LocalMachine, RegKeyNetworkParameters);
}

EExRegistryException::EExRegistryException(int errorCode)
    : std::runtime_error(ErrorText(errorCode) + ":" + "Unable to write MULTI_SZ value"), FErrorCode(errorCode)
{
}

void WriteMultiSz(const std::string& name, const std::vector<std::string>& lines, TRootKey root, const std::string& key)
{
    QStringList list;
    for (const auto& line : lines)
        list.append(QString::fromStdString(line));
    if (const int code = WriteValue(name, list, root, key))
        throw EExRegistryException(code);
}
