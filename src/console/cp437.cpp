#include "console/cp437.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace mirto {

// ---------------------------------------------------------------------------------------------
// UTF-8

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

namespace {

constexpr char32_t LAST_CHARACTER = 0x10FFFF;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool isContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// The length of a sequence is taken from its lead byte and the character checked once it is
// whole: a broken sequence is one malformed unit however far it got, as a terminal shows it.
Utf8Decoder::Step Utf8Decoder::feed(std::uint8_t byte) {
  if (remaining_ > 0) {
    if (!isContinuation(byte)) {
      remaining_ = 0;
      return Step::Broken;
    }
    character_ = character_ << 6 | (byte & 0x3F);
    if (--remaining_ > 0) return Step::Incomplete;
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

std::optional<char32_t> nextUtf8(std::string_view text, std::size_t& at) {
  Utf8Decoder decoder;
  while (at < text.size()) {
    switch (decoder.feed(static_cast<std::uint8_t>(text[at]))) {
      case Utf8Decoder::Step::Incomplete: ++at; break;
      case Utf8Decoder::Step::Character: ++at; return decoder.character();
      case Utf8Decoder::Step::Malformed: ++at; return std::nullopt;
      case Utf8Decoder::Step::Broken: return std::nullopt;
    }
  }
  return std::nullopt;  // cut short by the end of the text
}

// ---------------------------------------------------------------------------------------------
// CP437

namespace {

constexpr std::u32string_view CONTROL_GLYPHS = U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼";
constexpr std::u32string_view HIGH_HALF =
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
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

std::string_view cp437Utf8(std::uint8_t code) {
  static const Utf8Table table;
  return table.bytes[code];
}

std::string cp437ToUtf8(std::string_view cp437) {
  std::string utf8;
  utf8.reserve(cp437.size());
  for (char c : cp437) utf8 += cp437Utf8(static_cast<std::uint8_t>(c));
  return utf8;
}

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
    if (code == 0 && result.firstLacking.empty()) result.firstLacking = utf8.substr(start, at - start);
    result.text += code == 0 ? '?' : static_cast<char>(code);
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// The locale's encoding

bool isPlainBytes(std::string_view codeset) { return codeset == "ANSI_X3.4-1968" || codeset.empty(); }

std::string localeCodeset() {
  std::string codeset = ::nl_langinfo(CODESET);
  if (!isPlainBytes(codeset)) return codeset;
  locale_t user = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (!user) return codeset;
  codeset = ::nl_langinfo_l(CODESET, user);
  ::freelocale(user);
  return codeset;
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

std::optional<std::string> convertEncoding(std::string_view text, const std::string& to, const std::string& from,
                                           char replacement) {
  Converter converter(to, from);
  if (!converter.opened()) return std::nullopt;
  std::string input(text);
  std::string out(input.size() * 4 + 16, '\0');
  char* in = input.data();
  std::size_t inLeft = input.size();
  std::size_t written = 0;
  // Input first, then a call without input that ends any shift state of the output.
  for (bool flushed = false; !flushed;) {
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
      if (written == out.size()) out.resize(out.size() * 2);
      out[written++] = replacement;
    } else {
      return std::nullopt;
    }
  }
  out.resize(written);
  return out;
}

}  // namespace mirto
