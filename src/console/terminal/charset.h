// The terminal's character set: how the characters of a frame become bytes, and what the
// bytes of a single-byte locale's keyboard stand for. Chosen once at start.
#pragma once

#include <string>
#include <string_view>

#include "console/terminal/key_decoder.h"

namespace mirto {

enum class CharacterSet {
  Utf8,            // every character as itself
  DecLineDrawing,  // any other locale: lines through the terminal's line-drawing set, the rest ASCII
  LinuxConsole,    // UTF-8, but only what Debian's console fonts have: no braille, no half blocks
};

// MIRTO_CHARSET ("utf8", "dec", "linux") when it names one; else TERM=linux; else UTF-8 when
// the locale's codeset is, and the line-drawing set when it is not.
CharacterSet chooseCharacterSet(std::string_view forced, std::string_view term, std::string_view codeset);

// The codeset a locale's name states: "UTF-8" for a name whose codeset part is UTF-8 in any of
// its spellings, "ANSI_X3.4-1968" for C, POSIX and no name at all; empty where only the
// locale's own files can tell.
std::string_view codesetOfLocaleName(std::string_view name);

// The codeset of LC_CTYPE as the environment chooses it (LC_ALL, LC_CTYPE, LANG). The locale's
// files are read, and LC_CTYPE set from the environment, only where the name leaves it open: a
// start in a UTF-8 or the C locale reads none.
std::string terminalCodeset();

// The character set of this process: its environment and the codeset of terminalCodeset.
CharacterSet terminalCharacterSet(std::string_view codeset);

// What the bytes 0x80-0xFF of the locale stand for; ISO 8859-1 where the locale gives them
// no meaning (the C locale), as terminals in it send.
UpperHalf localeUpperHalf();

// Whether Debian's console fonts (Lat15 and Uni2) have a glyph for `character`.
bool linuxConsoleHas(char32_t character);

// Appends the characters of a frame in a character set. In the line-drawing set, box drawing
// goes out between ESC ( 0 and ESC ( B; `finish` ends a frame back in ASCII.
class CharacterWriter {
 public:
  explicit CharacterWriter(CharacterSet set) : set_(set) {}
  void append(std::string& out, char32_t character);
  void finish(std::string& out);
  // The bytes `character` takes, without a change of set.
  std::size_t width(char32_t character) const;

 private:
  CharacterSet set_;
  bool lineDrawing_ = false;
};

}  // namespace mirto
