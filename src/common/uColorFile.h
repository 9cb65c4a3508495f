#pragma once
// The text of a skin's "Colors.cfg": an INI file of "[Section]" headers and "Key=Value" lines.
// Section and key names are case-insensitive, blanks around names and values are dropped, lines
// beginning with ";" or "#" are comments, and the first of repeated keys counts.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

class TColorFile {
public:
    // Nothing when the text is not such a file: it holds a NUL byte, an unclosed section header or
    // a line that is neither blank, comment, header nor "Key=Value".
    static std::optional<TColorFile> Parse(std::string_view text);

    // The value of key in section; false (value untouched) when there is none.
    bool Value(const std::string& section, const std::string& key, std::string& value) const;

private:
    std::map<std::pair<std::string, std::string>, std::string> FValues; // by lower-case section and key
};
