#include "console/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>

namespace mirto {
namespace {

std::string utf8(char32_t c) {
  std::string out;
  appendUtf8(out, c);
  return out;
}

// The system's own IBM437 table, to hold the upper half against.
std::string iconvFromCp437(unsigned char code) {
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  char in[1] = {static_cast<char>(code)};
  char out[8] = {};
  char* inPtr = in;
  char* outPtr = out;
  size_t inLeft = 1, outLeft = sizeof out;
  iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  return std::string(out, sizeof out - outLeft);
}

TEST(Cp437, UpperHalfMatchesTheSystemsIbm437Table) {
  if (iconvFromCp437(0xC4).empty()) GTEST_SKIP() << "no IBM437 converter on this system";
  for (int code = 0x80; code <= 0xFF; ++code)
    EXPECT_EQ(cp437Utf8(static_cast<std::uint8_t>(code)), iconvFromCp437(static_cast<unsigned char>(code)))
        << std::hex << code;
}

TEST(Cp437, ControlCodesShowThePcGlyphs) {
  struct Glyph {
    std::uint8_t code;
    char32_t character;
  };
  for (auto [code, character] : {Glyph{0x00, U' '}, {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x03, U'\u2665'},
                                 {0x07, U'\u2022'}, {0x0A, U'\u25D9'}, {0x0D, U'\u266A'}, {0x10, U'\u25BA'},
                                 {0x13, U'\u203C'}, {0x14, U'\u00B6'}, {0x15, U'\u00A7'}, {0x1A, U'\u2192'},
                                 {0x1B, U'\u2190'}, {0x1C, U'\u221F'}, {0x1F, U'\u25BC'}, {0x7F, U'\u2302'}}) {
    EXPECT_EQ(cp437ToUnicode(code), character) << int(code);
  }
  std::set<char32_t> distinct;
  for (int code = 1; code < 0x20; ++code) distinct.insert(cp437ToUnicode(static_cast<std::uint8_t>(code)));
  EXPECT_EQ(distinct.size(), 31u);
  EXPECT_EQ(distinct.count(U' '), 0u);
}

TEST(Cp437, PrintableAsciiIsItself) {
  for (int code = 0x20; code < 0x7F; ++code) EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(code)), char32_t(code));
}

TEST(Cp437, Utf8OfTheRuleCharacterAndOfEachLength) {
  EXPECT_EQ(cp437Utf8(0xC4), "\xe2\x94\x80");  // U+2500
  EXPECT_EQ(cp437Utf8('A'), "A");
  EXPECT_EQ(cp437Utf8(0xFF), "\xc2\xa0");
  EXPECT_EQ(utf8(U'\u00E9'), "\xc3\xa9");
  EXPECT_EQ(utf8(U'\u2800'), "\xe2\xa0\x80");
  EXPECT_EQ(utf8(U'\U0001F600'), "\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace mirto
