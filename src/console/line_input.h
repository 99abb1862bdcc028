// The line editor, the three prompted inputs built on it, and the few text operations the
// screens use.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace mirto {

inline constexpr std::size_t MAX_LINE_LENGTH = 255;

// Prompt and "? ", the edited line, endLine; the first item of the line.
std::string inputLine(Console& console, std::string_view prompt);
// Prompt and "? ", the edited line, endLine; the number at the start of the line (error 6
// when it lies beyond the single range).
float inputNumber(Console& console, std::string_view prompt, Place where = Place::InputNumber);
// Prompt alone, the edited line, endLine; the line as typed.
std::string inputTextLine(Console& console, std::string_view prompt);

// Prompt and "? ", the edited line, endLine; the whole line as typed, which inputLine and
// inputNumber read their item from. The data entry screen checks a response's range on it
// before the response is stored.
std::string inputWholeLine(Console& console, std::string_view prompt);

// Runs the editor at the cursor until Enter: the CP437 codes 32 to 126 and 128 to 255 echoed
// (up to MAX_LINE_LENGTH of them; 127 and the other controls ignored), Backspace and the left
// arrow remove the last one, Escape removes them all. The cursor shows only meanwhile.
std::string editLine(Console& console);

// The first item of a typed line: leading blanks dropped; a quoted item runs to the next
// quote, any other to the first comma, trailing blanks kept.
std::string firstItem(std::string_view line);

int textLength(std::string_view text);
std::string leftText(std::string_view text, int count, Place where = Place::LeftText);
std::string midText(std::string_view text, int start, int count, Place where = Place::MidText);

}  // namespace mirto
