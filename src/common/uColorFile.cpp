/*
 * Reads the text in a single pass into a map, and later lookups use that map alone. Parse cuts one
 * line after another off the front of the view and carries the current section from each header to
 * the keys below it. Value folds its arguments with the same LowerCase that Parse used for the
 * stored names, and the two must stay alike or lookups miss.
 */
#include "common/uColorFile.h"

#include <algorithm>

namespace {

// No header names it: a line break never is part of a section name.
const std::string NoSection = "\n";

std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string LowerCase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return lower;
}

} // namespace

std::optional<TColorFile> TColorFile::Parse(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    TColorFile file;
    std::string section;
    for (std::size_t number = 1; !text.empty(); ++number) {
        const auto end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        // A last line without a line break gives npos, and npos + 1 would wrap to 0: nothing would
        // be removed and the loop would not end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const bool closed = line.back() == ']';
            section = closed ? LowerCase(Trimmed(line.substr(1, line.size() - 2))) : NoSection;
            if (!closed)
                file.FSkippedLines.push_back(number);
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) {
            file.FSkippedLines.push_back(number);
            continue;
        }
        // The first "=" splits the line, so "A=b=c" stores "b=c" under "a"; try_emplace leaves an
        // entry that is already there alone.
        file.FValues.try_emplace({section, LowerCase(Trimmed(line.substr(0, equals)))}, Trimmed(line.substr(equals + 1)));
    }
    return file;
}

bool TColorFile::Value(const std::string& section, const std::string& key, std::string& value) const
{
    const auto found = FValues.find({LowerCase(section), LowerCase(key)});
    if (found == FValues.end())
        return false;
    value = found->second;
    return true;
}
