// Small pieces of text handling the command line's readers and writers share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirto::cli {

// `text` without blanks and tabs at either end.
std::string_view trimmed(std::string_view text);

// A number in the program's number format without the sign position and trailing blank.
std::string plainNumber(float value);

// The lines of `text`, ended by LF, CR LF or CR; a last line without an end counts too.
std::vector<std::string_view> splitLines(std::string_view text);

// A CP437 text in UTF-8, every code as the character the PC shows for it.
std::string cp437ToUtf8(std::string_view cp437);
// The reverse; false, with the first character CP437 has no code for (or the first bytes
// that are not UTF-8) in `offending`.
bool utf8ToCp437(std::string_view utf8, std::string& cp437, std::string& offending);

}  // namespace mirto::cli
