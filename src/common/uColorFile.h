#pragma once
// The text of a skin's "Colors.cfg": an INI file of "[Section]" headers and "Key=Value" lines.
// Section and key names are case-insensitive, blanks around names and values are dropped, lines
// beginning with ";" or "#" are comments, and the first of repeated keys counts. A line that is
// none of these is skipped, so one slip of the pen costs that line and not the page's colours;
// the keys below an unclosed section header belong to no section.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TColorFile {
public:
    // Nothing when the text is not such a file at all: it holds a NUL byte.
    static std::optional<TColorFile> Parse(std::string_view text);

    // The value of key in section; false (value untouched) when there is none.
    bool Value(const std::string& section, const std::string& key, std::string& value) const;
    // The numbers (from 1) of the lines that were skipped.
    const std::vector<std::size_t>& SkippedLines() const { return FSkippedLines; }

private:
    std::map<std::pair<std::string, std::string>, std::string> FValues; // by lower-case section and key
    std::vector<std::size_t> FSkippedLines;
};
