#pragma once
// Skins: folders of pictures and "Colors.cfg" files, registered by number under
// "\Software\Velmora\Tavrin\Skins" of the current user, one of them active. Each page asks here for
// its pictures and colours when it is built and again on a skin change. A missing skin, picture,
// colour file or key is normal: the reader returns false and the caller keeps its built-in
// picture or colour. An unreadable picture or colour file is treated as missing and logged once;
// a line of a colour file that is no setting is skipped and logged once.
//
// The built-in default skin is compiled into the program (":/skin/<page folder>/<file>") and holds
// every picture the pages ask for.

#include "common/uColors.h"

#include <QImage>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The number of the skin in use, or -1 when none is set.
std::int32_t GetActiveSkin();
// Only when skin entry number exists: makes it the active skin and stores that at once.
bool SetActiveSkin(std::int32_t number);
// The registered folder of skin number; false for -1 or a missing entry.
bool GetSkinFolder(std::int32_t number, std::string& folder);
// The last path component of each registered skin, from 0 up to the first missing number.
std::vector<std::string> ListSkinNames();

// Loads pageFolder/fileName from the active skin; false (picture untouched) when there is no active
// skin or it has no such readable picture.
bool LoadSkinPicture(QImage& picture, const std::string& pageFolder, const std::string& fileName);
// The active skin's picture, else the built-in one; a null image when neither exists.
QImage LoadSkinPicture(const std::string& pageFolder, const std::string& fileName);
// The built-in default skin's picture; a null image when it has none of that name.
QImage BuiltinSkinPicture(const std::string& pageFolder, const std::string& fileName);

// Reads key of section from the active skin's pageFolder/"Colors.cfg"; false (color untouched)
// when any of them is missing or the file cannot be read.
bool ReadSkinColor(TColor& color, const std::string& pageFolder, const std::string& section, const std::string& key);
// Reads a comma-separated list of colours into colors[0..size-1]; entries beyond are not stored.
// True only when the list holds exactly colors.size() entries; entries stored stay stored either way.
bool ReadSkinColorList(std::span<TColor> colors, const std::string& pageFolder, const std::string& section,
                       const std::string& key);
// Parses the comma-separated colours of text into colors[0..size-1] (entries beyond are parsed but
// not stored); the number of entries in the text.
std::size_t ParseSkinColorList(const std::string& text, std::span<TColor> colors);
// "RRGGBB" in hexadecimal, commas and blanks ignored. Any other length gives RgbColor(0, 0, 15);
// so do non-hexadecimal digits, which are also recorded as a caught exception "rgb:<text>".
TColor ParseSkinColor(const std::string& text);

// The folder last used for scene files; empty when none is stored or it no longer exists.
std::string GetSceneFileDirectory();
// Only when the folder exists: remembers it (stored at once) and returns true.
bool SetSceneFileDirectory(const std::string& folder);
