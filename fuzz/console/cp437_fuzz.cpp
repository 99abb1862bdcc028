// The codec on any bytes: the decoder takes each character in its one shortest form and
// nothing a UTF-8 character cannot be; what the program keeps holds no control code; what a
// message shows holds none either, and stays one line.
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "support/fuzz_check.h"

namespace {

using namespace mirto;

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void checkDecoding(std::string_view bytes) {
  std::string again;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t start = at;
    const std::optional<char32_t> character = nextUtf8(bytes, at);
    FUZZ_CHECK(at > start && at <= start + 4 && at <= bytes.size());
    const std::string_view unit = bytes.substr(start, at - start);
    if (character) {
      FUZZ_CHECK(*character <= 0x10FFFF && !isSurrogate(*character));
      std::string shortest;
      appendUtf8(shortest, *character);
      FUZZ_CHECK(shortest == unit);
    }
    again += unit;
  }
  FUZZ_CHECK(again == bytes);
}

void checkKeptText(std::string_view bytes) {
  const Cp437Text kept = utf8ToCp437(bytes);
  for (char c : kept.text) {
    const auto code = static_cast<std::uint8_t>(c);
    FUZZ_CHECK(code >= 0x20 && code != 0x7F);
    FUZZ_CHECK(code == '?' || unicodeToCp437(cp437ToUnicode(code)) == code);
  }
  FUZZ_CHECK(kept.text.size() <= bytes.size());
  // Each character that became '?' adds one to those the text held itself.
  const auto marks = [](std::string_view text) { return std::count(text.begin(), text.end(), '?'); };
  FUZZ_CHECK(kept.firstLacking.empty() == (marks(kept.text) == marks(bytes)));
}

void checkShown(std::string_view bytes) {
  for (const std::string& shown : {shownText(bytes), quotedExcerpt(bytes)}) {
    std::size_t at = 0;
    while (at < shown.size()) {
      const std::optional<char32_t> character = nextUtf8(shown, at);
      FUZZ_CHECK(character.has_value());
      FUZZ_CHECK(*character >= 0x20 && *character != 0x7F && !(*character >= 0x80 && *character < 0xA0));
      FUZZ_CHECK(*character != 0x2028 && *character != 0x2029);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool utf8Locale = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  FUZZ_CHECK(utf8Locale);
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkDecoding(bytes);
  checkKeptText(bytes);
  checkShown(bytes);
  return 0;
}
