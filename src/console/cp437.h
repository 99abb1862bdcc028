// The program's one codec. Texts live in the PC character set, code page 437; the terminal, the
// file system and the command line speak the locale's encoding, UTF-8 as a rule. Every
// conversion between them goes through here: one strict UTF-8 decoder, one table from Unicode to
// CP437 and one door to iconv for the other locale encodings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirto {

// ---------------------------------------------------------------------------------------------
// UTF-8

void appendUtf8(std::string& out, char32_t character);

// UTF-8 read one byte at a time, strictly: a sequence longer than its character needs (an
// overlong form such as C0 AF for '/'), a surrogate (U+D800-U+DFFF), anything above U+10FFFF,
// a lone continuation byte, a lead byte C0, C1 or F5-FF and a sequence cut short are all
// malformed, never a character.
class Utf8Decoder {
 public:
  enum class Step {
    Incomplete,  // the byte belongs to a sequence that goes on
    Character,   // a whole character, in character()
    Malformed,   // the byte ends a malformed sequence (or is one by itself)
    Broken,      // the sequence in hand was cut short; the byte is not part of it: feed it again
  };

  Step feed(std::uint8_t byte);
  char32_t character() const { return character_; }
  // True while a sequence is begun and not yet whole.
  bool pending() const { return remaining_ > 0; }
  void reset() { remaining_ = 0; }

 private:
  char32_t character_ = 0;
  char32_t smallest_ = 0;  // the least character the length in hand may stand for
  int remaining_ = 0;      // continuation bytes still expected
};

// The character that begins at `at` in `text`, `at` moved past it; nullopt for a malformed
// sequence, `at` then past the bytes it took (the lead byte and the continuation bytes that
// followed it).
std::optional<char32_t> nextUtf8(std::string_view text, std::size_t& at);

// ---------------------------------------------------------------------------------------------
// CP437

// The Unicode character shown for a CP437 code, the PC's glyphs of the control codes 0x01-0x1F
// and 0x7F included; 0x00 is a blank, like 0x20.
char32_t cp437ToUnicode(std::uint8_t code);

// The UTF-8 bytes of that character.
std::string_view cp437Utf8(std::uint8_t code);

// A CP437 text in UTF-8, every code as the character the PC shows for it.
std::string cp437ToUtf8(std::string_view cp437);

// Whether the glyphs of the control codes (☺ ♥ → ⌂ ...) stand for those codes. Where a text
// is kept (a typed key, a title, a file name) they do not: a control code in a data file ends
// its line or the file. Where a character is only shown, they do.
enum class ControlGlyphs { Excluded, Included };

// The CP437 code of a character: printable ASCII as itself, the characters of the upper half
// (é, °, ±, µ, ², ½ ...) as their codes, the control glyphs as theirs when included; 0 for a
// character CP437 lacks and for a control character.
std::uint8_t unicodeToCp437(char32_t character, ControlGlyphs controls = ControlGlyphs::Excluded);

// A UTF-8 text in CP437, without control codes: each character CP437 lacks, each control
// character and each malformed sequence becomes '?'.
struct Cp437Text {
  std::string text;
  std::string firstLacking;  // the bytes of the first character that became '?'; empty if none
};
Cp437Text utf8ToCp437(std::string_view utf8, ControlGlyphs controls = ControlGlyphs::Excluded);

// ---------------------------------------------------------------------------------------------
// The locale's encoding

// The encoding of the program's LC_CTYPE, or of the user's (the environment's) while the program
// has chosen none: "UTF-8", "ISO-8859-1", ...; "ANSI_X3.4-1968" or empty in the C locale.
std::string localeCodeset();

// The C locale names no encoding: bytes are taken as they are.
bool isPlainBytes(std::string_view codeset);

// `text` converted by iconv from the encoding `from` to `to`. Input that is not `from`, or that
// `to` lacks, becomes `replacement`, once for each input byte skipped; without a replacement
// (0) the conversion fails there. nullopt when it fails, or when iconv knows no such conversion.
std::optional<std::string> convertEncoding(std::string_view text, const std::string& to, const std::string& from,
                                           char replacement = 0);

// A text in the locale's encoding, as a command line or the environment gives it, in CP437 as
// utf8ToCp437 makes it: '?' for what CP437 lacks, no control codes. In the C locale the bytes
// 0x80-0xFF stand for ISO 8859-1, as the screens take the keys of a terminal in it.
Cp437Text localeToCp437(std::string_view text);

// A CP437 text in the locale's encoding, each code as the screens show it: the control codes as
// their glyphs, where the locale has them, and any character it lacks as its nearest ASCII.
std::string cp437ToLocale(std::string_view cp437);

// ---------------------------------------------------------------------------------------------
// Texts in messages

// Bytes in the locale's encoding (a file name, a piece of a file) as a message on a terminal
// shows them, so that nothing a file holds can move the cursor or retitle the window: a control
// code, a NUL and a line end as \xNN, a C1 control or a line separator as U+XXXX, bytes that
// are not the locale's encoding as \xNN each; the rest as it is.
std::string shownText(std::string_view text);

// A character for a message: U+XXXX, then the character in quotes where the locale's encoding
// shows it. `utf8` is the character's UTF-8; bytes that are no character are shown as \xNN.
std::string describedCharacter(std::string_view utf8);

// A piece of a file quoted in a message: its first line only and at most `longest` bytes of it,
// "..." marking a cut, shown as shownText shows it.
std::string quotedExcerpt(std::string_view text, std::size_t longest = 40);

}  // namespace mirto
