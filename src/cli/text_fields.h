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

// A text of the command line (a title) as a set keeps it: from the locale's encoding into
// CP437, '?' for what CP437 lacks and for control codes, which would end a line or the whole
// data file, with a warning on standard error that names `what` and the first such character.
std::string commandLineText(std::string_view text, std::string_view what);

}  // namespace mirto::cli
