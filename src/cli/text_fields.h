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

}  // namespace mirto::cli
