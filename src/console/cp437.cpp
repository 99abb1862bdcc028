/*
 * Translates text between CP437, Unicode, UTF-8 and the locale's encoding, and makes raw text
 * presentable in messages. Two glyph strings give each CP437 code its Unicode character, and the
 * UTF-8 table and the sorted reverse table are both built from them. Locale text is brought to
 * UTF-8 first and then to CP437; the way back reads a table with one spelling per code.
 * localeCodeset picks the path for both directions and for the message functions. The lookup
 * tables and the environment's codeset are kept in function-local statics, and the two that can be
 * replaced later are each guarded by a mutex.
 */
#include "console/cp437.h"

#include "console/closest_ascii.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace mirto {

// ---------------------------------------------------------------------------------------------
// UTF-8

void appendUtf8(std::string& out, char32_t c) {
  // Four bytes are enough for the longest form. U+2500 takes the three-byte branch and becomes E2
  // 94 80. Surrogates and values above U+10FFFF are not checked here, so the caller must pass a
  // real character.
  char bytes[4];
  std::size_t size = 0;
  if (c < 0x80) {
    bytes[size++] = static_cast<char>(c);
  } else if (c < 0x800) {
    bytes[size++] = static_cast<char>(0xC0 | (c >> 6));
    bytes[size++] = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    bytes[size++] = static_cast<char>(0xE0 | (c >> 12));
    bytes[size++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[size++] = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    bytes[size++] = static_cast<char>(0xF0 | (c >> 18));
    bytes[size++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[size++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[size++] = static_cast<char>(0x80 | (c & 0x3F));
  }
  out.append(bytes, size);
}

namespace {

constexpr char32_t LAST_CHARACTER = 0x10FFFF;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool isContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// The length of a sequence is taken from its lead byte and the character checked once it is
// whole: a broken sequence is one malformed unit however far it got, as a terminal shows it.
Utf8Decoder::Step Utf8Decoder::feed(std::uint8_t byte) {
  // A sequence is in progress. A byte that does not continue it gives Broken and is not consumed:
  // the state is reset, and the caller must feed the same byte again as the start of something
  // new.
  if (remaining_ > 0) {
    if (!isContinuation(byte)) {
      remaining_ = 0;
      return Step::Broken;
    }
    // Each continuation byte adds six bits. For C3 A9 the lead leaves 0x03, and 0x03 << 6 | 0x29
    // gives U+00E9.
    character_ = character_ << 6 | (byte & 0x3F);
    if (--remaining_ > 0) return Step::Incomplete;
    // The lower bound rejects overlong forms: E0 80 80 decodes to 0, below the 0x800 a three-byte
    // sequence must reach. The upper bound is needed because the lead F4 can still reach 0x110000,
    // as in F4 90 80 80.
    const bool valid = character_ >= smallest_ && character_ <= LAST_CHARACTER && !isSurrogate(character_);
    return valid ? Step::Character : Step::Malformed;
  }
  if (byte < 0x80) {
    character_ = byte;
    return Step::Character;
  }
  if (byte < 0xC2 || byte > 0xF4) return Step::Malformed;  // a continuation, C0/C1, or beyond U+10FFFF
  remaining_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
  character_ = byte & (byte >= 0xF0 ? 0x07 : byte >= 0xE0 ? 0x0F : 0x1F);
  smallest_ = byte >= 0xF0 ? 0x10000 : byte >= 0xE0 ? 0x800 : 0x80;
  return Step::Incomplete;
}

// Reads one character or one malformed unit and moves `at` past it. When `at` is inside the text
// it advances by at least one byte, since Broken can only follow a lead byte already passed; loops
// over a text rely on this to end.
std::optional<char32_t> nextUtf8(std::string_view text, std::size_t& at) {
  Utf8Decoder decoder;
  while (at < text.size()) {
    switch (decoder.feed(static_cast<std::uint8_t>(text[at]))) {
      case Utf8Decoder::Step::Incomplete: ++at; break;
      case Utf8Decoder::Step::Character: ++at; return decoder.character();
      case Utf8Decoder::Step::Malformed: ++at; return std::nullopt;
      // `at` stays on the byte that broke the sequence, so the next call reads it afresh: in C3 41
      // the C3 is malformed and the 'A' survives.
      case Utf8Decoder::Step::Broken: return std::nullopt;
    }
  }
  return std::nullopt;  // cut short by the end of the text
}

// ---------------------------------------------------------------------------------------------
// CP437

namespace {

// Indexed directly by code, so the order must not change. Code 0 shows as a blank.
constexpr std::u32string_view CONTROL_GLYPHS = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr std::u32string_view HIGH_HALF =
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
// A glyph lost or added while editing would shift the codes after it; the size check stops the
// build instead.
static_assert(CONTROL_GLYPHS.size() == 32 && HIGH_HALF.size() == 128);

// Each code's UTF-8, worked out once: the painter looks one up for every cell it writes.
struct Utf8Table {
  std::array<std::string, 256> bytes;
  Utf8Table() {
    for (int code = 0; code < 256; ++code) appendUtf8(bytes[code], cp437ToUnicode(static_cast<std::uint8_t>(code)));
  }
};

// The codes beyond printable ASCII by the character each shows, sorted for a binary search:
// the painter asks for every cell in a console font or the line-drawing set.
struct CodeTable {
  // 160 entries are codes 1 to 31, 0x7F and the 128 of the upper half. Code 0 is left out because
  // codeOf returns 0 for "not found".
  std::array<std::pair<char32_t, std::uint8_t>, 160> sorted{};
  CodeTable() {
    std::size_t i = 0;
    for (int code = 1; code < 256; ++code) {
      if (code >= 0x20 && code < 0x7F) continue;
      sorted[i++] = {cp437ToUnicode(static_cast<std::uint8_t>(code)), static_cast<std::uint8_t>(code)};
    }
    std::sort(sorted.begin(), sorted.end());
  }
  std::uint8_t codeOf(char32_t character) const {
    // Pairs compare by character first and code second, so code 0 in the probe sorts before the
    // entry for the same character and lower_bound lands on it.
    auto found = std::lower_bound(sorted.begin(), sorted.end(), std::pair<char32_t, std::uint8_t>{character, 0});
    return found != sorted.end() && found->first == character ? found->second : 0;
  }
};

bool isControlCode(std::uint8_t code) { return code < 0x20 || code == 0x7F; }

}  // namespace

char32_t cp437ToUnicode(std::uint8_t code) {
  if (code < 0x20) return CONTROL_GLYPHS[code];
  if (code == 0x7F) return U'⌂';
  if (code < 0x80) return code;
  return HIGH_HALF[code - 0x80];
}

// The view points into the static table, so it stays valid after the call returns.
std::string_view cp437Utf8(std::uint8_t code) {
  static const Utf8Table table;
  return table.bytes[code];
}

// Codes are taken as glyphs, control codes too: byte 10 becomes ◙, not a line end.
std::string cp437ToUtf8(std::string_view cp437) {
  std::string utf8;
  utf8.reserve(cp437.size());
  for (char c : cp437) utf8 += cp437Utf8(static_cast<std::uint8_t>(c));
  return utf8;
}

// Returns 0 where CP437 has no code. ASCII control characters give 0 as well, since CP437's low
// codes stand here for pictures: U+263A gives 1 when control glyphs are included, while U+0001
// gives 0.
std::uint8_t unicodeToCp437(char32_t character, ControlGlyphs controls) {
  if (character >= 0x20 && character < 0x7F) return static_cast<std::uint8_t>(character);
  if (character < 0x80) return 0;
  static const CodeTable table;
  const std::uint8_t code = table.codeOf(character);
  return isControlCode(code) && controls == ControlGlyphs::Excluded ? 0 : code;
}

Cp437Text utf8ToCp437(std::string_view utf8, ControlGlyphs controls) {
  Cp437Text result;
  result.text.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t start = at;
    const std::optional<char32_t> character = nextUtf8(utf8, at);
    const std::uint8_t code = character ? unicodeToCp437(*character, controls) : 0;
    // Only the first unit without a code is recorded, with its original bytes. A malformed
    // sequence counts as one unit and yields one '?', however many bytes it has.
    if (code == 0 && result.firstLacking.empty()) result.firstLacking = utf8.substr(start, at - start);
    result.text += code == 0 ? '?' : static_cast<char>(code);
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// The locale's encoding

bool isPlainBytes(std::string_view codeset) { return codeset == "ANSI_X3.4-1968" || codeset.empty(); }

namespace {

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The codeset of the locale the environment names, or `otherwise` where it names none that
// loads. Loading a locale takes 20 to 120 us and a command asks for each text it converts, so
// it is loaded again only when the environment names another.
std::string environmentCodeset(const std::string& otherwise) {
  static std::mutex guard;
  // Optional, so that the first call loads the locale even when all three variables are unset and
  // the joined name is just two line feeds.
  static std::optional<std::string> naming;
  static std::string codeset;
  // The separators keep the variables apart: the same name in LC_ALL and in LANG gives different
  // keys.
  std::string now = environmentValue("LC_ALL") + '\n' + environmentValue("LC_CTYPE") + '\n' + environmentValue("LANG");
  const std::lock_guard<std::mutex> lock(guard);
  // An empty codeset remembers that the locale did not load. The fallback is not stored, so each
  // caller gets its own.
  if (naming == now) return codeset.empty() ? otherwise : codeset;
  naming = std::move(now);
  codeset.clear();
  if (locale_t user = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    // Copied into the string before freelocale, because the returned pointer may not outlive the
    // locale object.
    codeset = ::nl_langinfo_l(CODESET, user);
    ::freelocale(user);
  }
  return codeset.empty() ? otherwise : codeset;
}

}  // namespace

// The program's current locale wins if it names a real encoding. In the C locale, which is in
// force until setlocale is called, the environment is asked instead.
std::string localeCodeset() {
  const std::string codeset = ::nl_langinfo(CODESET);
  if (!isPlainBytes(codeset)) return codeset;
  return environmentCodeset(codeset);
}

namespace {

struct Converter {
  iconv_t handle;
  Converter(const std::string& to, const std::string& from) : handle(::iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (opened()) ::iconv_close(handle);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  // iconv_open reports failure with (iconv_t)-1, not null, and such a handle must not be closed.
  bool opened() const { return handle != reinterpret_cast<iconv_t>(-1); }
};

// How many bytes of `rest` a replacement stands for: a whole character where the input is
// UTF-8, a byte otherwise.
std::size_t skippedBytes(std::string_view rest, std::string_view from) {
  if (from != "UTF-8") return 1;
  std::size_t at = 0;
  nextUtf8(rest, at);
  return std::max<std::size_t>(at, 1);
}

}  // namespace

// Returns nothing if the pair of encodings is unknown, or if a character cannot be converted and
// `replacement` is 0. Empty input goes straight to the flushing call.
std::optional<std::string> convertEncoding(std::string_view text, const std::string& to, const std::string& from,
                                           char replacement) {
  Converter converter(to, from);
  if (!converter.opened()) return std::nullopt;
  std::string input(text);
  // A guess at the size, never zero, so that doubling it on E2BIG makes room.
  std::string out(input.size() * 4 + 16, '\0');
  char* in = input.data();
  std::size_t inLeft = input.size();
  std::size_t written = 0;
  // Input first, then a call without input that ends any shift state of the output.
  for (bool flushed = false; !flushed;) {
    // Recomputed on each pass, since a resize may move the buffer. After E2BIG, `in` and `inLeft`
    // already stand behind what was converted, so the work resumes there.
    char* put = out.data() + written;
    std::size_t outLeft = out.size() - written;
    const bool flushing = inLeft == 0;
    const std::size_t result = ::iconv(converter.handle, flushing ? nullptr : &in, &inLeft, &put, &outLeft);
    written = out.size() - outLeft;
    if (result != static_cast<std::size_t>(-1)) {
      flushed = flushing;
    } else if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else if (replacement != 0 && !flushing && (errno == EILSEQ || errno == EINVAL)) {
      const std::size_t skip = std::min(inLeft, skippedBytes(std::string_view(in, inLeft), from));
      in += skip;
      inLeft -= skip;
      // iconv may stop at a bad character with the buffer exactly full, which leaves no room for
      // the replacement.
      if (written == out.size()) out.resize(out.size() * 2);
      out[written++] = replacement;
    } else {
      return std::nullopt;
    }
  }
  out.resize(written);
  return out;
}

Cp437Text localeToCp437(std::string_view text) {
  const std::string codeset = localeCodeset();
  if (codeset == "UTF-8") return utf8ToCp437(text);
  std::string utf8;
  if (isPlainBytes(codeset)) {
    // Without a known encoding each byte is read as the Unicode character of the same number: 0xE9
    // becomes U+00E9 and then CP437 0x82.
    for (char c : text) appendUtf8(utf8, static_cast<unsigned char>(c));
  } else {
    utf8 = convertEncoding(text, "UTF-8", codeset, '?').value_or(std::string(text.size(), '?'));
  }
  return utf8ToCp437(utf8);
}

namespace {

// What each CP437 code is in one locale encoding, worked out once for it.
struct LocaleTable {
  std::string codeset;
  std::array<std::string, 256> bytes;

  explicit LocaleTable(std::string name) : codeset(std::move(name)) {
    for (int code = 0; code < 256; ++code) {
      const auto c = static_cast<std::uint8_t>(code);
      std::optional<std::string> spelled;
      if (!isPlainBytes(codeset)) spelled = convertEncoding(cp437Utf8(c), codeset, "UTF-8");
      // Codes the encoding cannot spell fall back to ASCII, so no entry is empty. In the C locale
      // 0xC4, a horizontal line, becomes '-'.
      bytes[code] = spelled && !spelled->empty() ? *spelled : std::string(1, closestAscii(cp437ToUnicode(c)));
    }
  }
};

}  // namespace

std::string cp437ToLocale(std::string_view cp437) {
  const std::string codeset = localeCodeset();
  if (codeset == "UTF-8") return cp437ToUtf8(cp437);
  static std::mutex guard;
  static std::unique_ptr<LocaleTable> table;
  // Held until the text is built, because another thread with a different codeset would replace
  // the table being read.
  const std::lock_guard<std::mutex> lock(guard);
  if (!table || table->codeset != codeset) table = std::make_unique<LocaleTable>(codeset);
  std::string text;
  for (char c : cp437) text += table->bytes[static_cast<std::uint8_t>(c)];
  return text;
}

// ---------------------------------------------------------------------------------------------
// Texts in messages

namespace {

void appendEscapedByte(std::string& out, std::uint8_t byte) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  out += "\\x";
  out += DIGITS[byte >> 4];
  out += DIGITS[byte & 0x0F];
}

void appendCodePoint(std::string& out, char32_t character) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
  out += name;
}

bool isC0OrDelete(char32_t c) { return c < 0x20 || c == 0x7F; }
bool isC1(char32_t c) { return c >= 0x80 && c < 0xA0; }
// Characters a terminal takes as the end of a line or that change the order of what follows.
bool isLayoutControl(char32_t c) {
  return c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

void appendShownUtf8(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const std::optional<char32_t> character = nextUtf8(text, at);
    if (!character) {
      // Each byte of a malformed unit is escaped, so the output remains valid UTF-8.
      for (std::size_t i = start; i < at; ++i) appendEscapedByte(out, static_cast<std::uint8_t>(text[i]));
    } else if (isC0OrDelete(*character)) {
      appendEscapedByte(out, static_cast<std::uint8_t>(*character));
    } else if (isC1(*character) || isLayoutControl(*character)) {
      // In UTF-8 these take several bytes, so the code point names them better than escapes:
      // U+202E is written out as "U+202E".
      appendCodePoint(out, *character);
    } else {
      out.append(text.substr(start, at - start));
    }
  }
}

// A single-byte locale: the C locale gives the upper half no meaning, ISO 8859 puts its C1
// controls at 0x80-0x9F.
void appendShownBytes(std::string& out, std::string_view text, bool upperHalfShown) {
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    const bool shown = byte >= 0x20 && byte != 0x7F && (byte < 0x80 || (upperHalfShown && byte >= 0xA0));
    if (shown) out += c;
    else appendEscapedByte(out, byte);
  }
}

}  // namespace

std::string shownText(std::string_view text) {
  const std::string codeset = localeCodeset();
  std::string out;
  out.reserve(text.size());
  if (codeset == "UTF-8") appendShownUtf8(out, text);
  else appendShownBytes(out, text, !isPlainBytes(codeset));
  return out;
}

std::string describedCharacter(std::string_view utf8) {
  std::size_t at = 0;
  const std::optional<char32_t> character = nextUtf8(utf8, at);
  std::string out;
  // Anything but exactly one whole character is shown as escaped bytes.
  if (!character || at != utf8.size()) {
    for (char c : utf8) appendEscapedByte(out, static_cast<std::uint8_t>(c));
    return out;
  }
  appendCodePoint(out, *character);
  const bool printable = !isC0OrDelete(*character) && !isC1(*character) && !isLayoutControl(*character);
  // The character itself is added only in a UTF-8 locale, because its bytes are UTF-8: "U+00E9
  // 'é'".
  if (printable && localeCodeset() == "UTF-8") out += " '" + std::string(utf8) + "'";
  return out;
}

// `longest` counts bytes before escaping, so the result can be longer. Text after the first line
// end, or the line end alone, counts as cut and adds the dots.
std::string quotedExcerpt(std::string_view text, std::size_t longest) {
  std::string_view line = text.substr(0, text.find_first_of("\r\n"));
  bool cut = line.size() < text.size();
  if (line.size() > longest) {
    std::size_t end = longest;
    // Not inside a UTF-8 character.
    while (end > 0 && (static_cast<std::uint8_t>(line[end]) & 0xC0) == 0x80) --end;
    // With `longest` 4, "abcé" is five bytes and byte 4 is a continuation, so the end steps back
    // to 3 and the result is 'abc...'.
    line = line.substr(0, end);
    cut = true;
  }
  return "'" + shownText(line) + (cut ? "...'" : "'");
}

}  // namespace mirto
