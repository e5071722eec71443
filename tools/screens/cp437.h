// Code page 437, the character set of the PC's text mode, to and from Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tools {

// The Unicode character that CP437 code c shows (code 0, which shows blank, as U+0000).
char32_t cp437_to_unicode(std::uint8_t c);
// The CP437 code that shows u, or nothing when the text mode has no such character.
std::optional<std::uint8_t> unicode_to_cp437(char32_t u);

void append_utf8(std::string& out, char32_t u);
// The next character of a UTF-8 text from at, moving at past it; nothing on a malformed sequence.
std::optional<char32_t> next_utf8(const std::string& text, std::size_t& at);

}  // namespace tools
