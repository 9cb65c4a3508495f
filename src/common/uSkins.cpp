/*
 * Finds pictures and colours in the active skin's folder and keeps the skin and scene-file choices
 * in the registry. Picture and colour readers both go through ActiveSkinFile, which looks up the
 * active number and its folder on every call, so a skin change takes effect at the next read with
 * no cache to clear. A colour read then parses the page's whole colour file afresh and passes the
 * text it finds to ParseSkinColor. The only changing state held in memory is the set of files
 * already warned about.
 */
#include "common/uSkins.h"

#include "common/uAssert.h"
#include "common/uColorFile.h"
#include "common/uRegistry.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLoggingCategory>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <stdexcept>

namespace {

Q_LOGGING_CATEGORY(lcSkins, "tavrin.skins")

const std::string ActiveSkinValue = "ActiveSkin";
const std::string DirectoryValue = "Directory";
const std::string ColorFileName = "Colors.cfg";
// Far more than any colour file holds; a bigger one is not a colour file.
constexpr qint64 MaxColorFileSize = 1 << 20;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Pages read their files again at every skin change: say once per file what is wrong with it.
void WarnOnce(const QString& path, const QString& problem)
{
    // Lasts until the program ends and goes by path alone: a file logged for skipped lines is not
    // logged again if it later becomes unreadable.
    static QSet<QString> reported;
    if (reported.contains(path))
        return;
    reported.insert(path);
    qCWarning(lcSkins, "%s %s", qPrintable(path), qPrintable(problem));
}

void WarnUnreadable(const QString& path)
{
    WarnOnce(path, QStringLiteral("cannot be read; the built-in pictures and colours stand in for it"));
}

void WarnSkippedLines(const QString& path, const std::vector<std::size_t>& lines)
{
    QStringList numbers;
    for (std::size_t line : lines)
        numbers << QString::number(line);
    WarnOnce(path, QStringLiteral("has lines that are no settings; skipped lines: %1").arg(numbers.join(QStringLiteral(", "))));
}

// The file of the active skin's page folder; false when no skin is active.
bool ActiveSkinFile(const std::string& pageFolder, const std::string& fileName, QString& path)
{
    std::string folder;
    // With no active skin the number is -1, which GetSkinFolder turns down before it asks the
    // registry.
    if (!GetSkinFolder(GetActiveSkin(), folder))
        return false;
    if (!folder.empty() && !IsSeparator(folder.back()))
        folder += '/';
    path = QString::fromStdString(folder + pageFolder + "/" + fileName);
    return true;
}

// The active skin's colour file of the page; nothing when it is missing or unusable.
std::optional<TColorFile> ActiveColorFile(const std::string& pageFolder)
{
    QString path;
    if (!ActiveSkinFile(pageFolder, ColorFileName, path) || !QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    std::optional<TColorFile> colors;
    // The size is tested before anything is read, so an oversized file never reaches memory. It
    // leaves colors empty, just like a failed open or parse, and all three are logged as
    // unreadable.
    if (file.size() <= MaxColorFileSize && file.open(QIODevice::ReadOnly))
        colors = TColorFile::Parse(file.readAll().toStdString());
    if (!colors)
        WarnUnreadable(path);
    else if (!colors->SkippedLines().empty())
        WarnSkippedLines(path, colors->SkippedLines());
    return colors;
}

bool ReadSkinText(std::string& text, const std::string& pageFolder, const std::string& section, const std::string& key)
{
    const auto colors = ActiveColorFile(pageFolder);
    return colors && colors->Value(section, key, text);
}

std::uint8_t HexByte(const std::string& digits, std::size_t at)
{
    std::uint8_t value = 0;
    // Relies on ParseSkinColor having checked for six hexadecimal digits. Two digits at most give
    // 255, so the value always fits: "1F" gives 31.
    std::from_chars(digits.data() + at, digits.data() + at + 2, value, 16);
    return value;
}

} // namespace

std::int32_t GetActiveSkin()
{
    // Survives a missing value, because ReadRegInteger leaves its output untouched then.
    std::int32_t number = -1;
    ReadRegInteger(ActiveSkinValue, number, TRootKey::CurrentUser, RegKeySkins);
    return number;
}

bool SetActiveSkin(std::int32_t number)
{
    std::string folder;
    return GetSkinFolder(number, folder) && WriteRegInteger(ActiveSkinValue, number, TRootKey::CurrentUser, RegKeySkins);
}

bool GetSkinFolder(std::int32_t number, std::string& folder)
{
    return number >= 0 && ReadRegString(std::to_string(number), folder, TRootKey::CurrentUser, RegKeySkins);
}

std::vector<std::string> ListSkinNames()
{
    std::vector<std::string> names;
    std::string folder;
    // The position in the result equals the skin number, which is why the walk ends at the first
    // gap: with 0, 1 and 3 registered, two names are returned.
    for (std::int32_t number = 0; GetSkinFolder(number, folder); ++number) {
        // Trailing separators have to go first, or the search below would stop at the last one and
        // give an empty name.
        while (!folder.empty() && IsSeparator(folder.back()))
            folder.pop_back();
        // The base of the reverse iterator points just behind the separator found, so
        // "/skins/Blue" gives "Blue". Without a separator it is the beginning, and the whole text
        // is the name.
        const auto separator = std::find_if(folder.rbegin(), folder.rend(), IsSeparator);
        names.emplace_back(separator.base(), folder.end());
    }
    return names;
}

bool LoadSkinPicture(QImage& picture, const std::string& pageFolder, const std::string& fileName)
{
    QString path;
    if (!ActiveSkinFile(pageFolder, fileName, path) || !QFileInfo(path).isFile())
        return false;
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1()); // the format follows the extension
    // Read into a local image so that a failed read leaves the caller's picture as it was.
    QImage loaded;
    if (!reader.read(&loaded)) {
        WarnUnreadable(path);
        return false;
    }
    picture = loaded;
    return true;
}

QImage LoadSkinPicture(const std::string& pageFolder, const std::string& fileName)
{
    QImage picture;
    if (LoadSkinPicture(picture, pageFolder, fileName))
        return picture;
    return BuiltinSkinPicture(pageFolder, fileName);
}

QImage BuiltinSkinPicture(const std::string& pageFolder, const std::string& fileName)
{
    return QImage(QString::fromStdString(":/skin/" + pageFolder + "/" + fileName));
}

bool ReadSkinColor(TColor& color, const std::string& pageFolder, const std::string& section, const std::string& key)
{
    std::string text;
    if (!ReadSkinText(text, pageFolder, section, key))
        return false;
    // A key that exists counts as success even when its value is unreadable: the caller's colour
    // is then replaced by the parser's fallback, RgbColor(0, 0, 15).
    color = ParseSkinColor(text);
    return true;
}

bool ReadSkinColorList(std::span<TColor> colors, const std::string& pageFolder, const std::string& section,
                       const std::string& key)
{
    std::string text;
    return ReadSkinText(text, pageFolder, section, key) && ParseSkinColorList(text, colors) == colors.size();
}

std::size_t ParseSkinColorList(const std::string& text, std::span<TColor> colors)
{
    std::size_t count = 0;
    // A trailing comma adds no entry, but an empty place between commas does: "FF0000,00FF00,"
    // counts 2, while "FF0000,,00FF00" counts 3 with the fallback colour in the middle. Empty text
    // counts 0.
    for (std::size_t start = 0; start < text.size(); ++count) {
        // Each entry keeps its comma; the colour parser drops it.
        const auto comma = text.find(',', start);
        const auto end = comma == std::string::npos ? text.size() : comma + 1;
        const TColor color = ParseSkinColor(text.substr(start, end - start));
        if (count < colors.size())
            colors[count] = color;
        start = end;
    }
    return count;
}

TColor ParseSkinColor(const std::string& text)
{
    constexpr TColor Unreadable = RgbColor(0, 0, 15);
    std::string digits = text;
    std::erase_if(digits, [](char c) { return c == ',' || c == ' '; });
    if (digits.size() != 6)
        return Unreadable;
    // The parameter is unsigned char because isxdigit is undefined for negative values, which a
    // plain char above 127 may have.
    if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isxdigit(c); })) {
        const std::string fault = "rgb:" + text; // the value as written, for whoever mends the file
        LogCaughtException(std::invalid_argument(fault), fault);
        return Unreadable;
    }
    // "FF8000" gives red 255, green 128 and blue 0.
    return RgbColor(HexByte(digits, 0), HexByte(digits, 2), HexByte(digits, 4));
}

std::string GetSceneFileDirectory()
{
    std::string folder;
    if (!ReadRegString(DirectoryValue, folder, TRootKey::CurrentUser, RegKeySceneFiles) || !QFileInfo(QString::fromStdString(folder)).isDir())
        return {};
    return folder;
}

bool SetSceneFileDirectory(const std::string& folder)
{
    // The folder is tested first, so a failed call leaves the stored one in place.
    return QFileInfo(QString::fromStdString(folder)).isDir() &&
           WriteRegString(DirectoryValue, folder, TRootKey::CurrentUser, RegKeySceneFiles);
}
