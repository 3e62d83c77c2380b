#pragma once

#include <string>
#include <string_view>

namespace platform::text {

// Windows-1252 bytes <-> UTF-8. Bytes with no mapping become '?' on the way to ANSI.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

std::string TrimRight(std::string_view s);
std::string Trim(std::string_view s);
std::string UpperCase(std::string_view s);  // ASCII letters only, bytes otherwise kept
bool SameText(std::string_view a, std::string_view b);

}  // namespace platform::text
