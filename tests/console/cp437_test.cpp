/*
 * Checks conversions between CP437, Unicode, UTF-8 and the locale's encoding, and the printable
 * form of text in messages. Expected values are mostly tables of cases, while the upper half of
 * CP437 is compared with the system's iconv. Malformed UTF-8 is judged unit by unit, first over
 * whole texts and then byte by byte through the decoder. The later tests depend on LC_CTYPE and
 * LC_ALL, which belong to the whole process, so they put both back before the next test runs.
 */
#include "console/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
  // iconv_open reports failure as -1 cast to its handle type, not as null. The empty string
  // returned then is what makes the table test skip.
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  char in[1] = {static_cast<char>(code)};
  char out[8] = {};
  char* inPtr = in;
  char* outPtr = out;
  size_t inLeft = 1, outLeft = sizeof out;
  iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  // iconv lowers outLeft by the bytes it writes: code 0xC4 becomes three bytes, leaving 5 of 8, so
  // the string has length 3.
  return std::string(out, sizeof out - outLeft);
}

TEST(Cp437, UpperHalfMatchesTheSystemsIbm437Table) {
  if (iconvFromCp437(0xC4).empty()) GTEST_SKIP() << "no IBM437 converter on this system";
  // The counter is an int because an 8-bit one would wrap from 0xFF to 0 and the loop would not
  // end.
  for (int code = 0x80; code <= 0xFF; ++code)
    EXPECT_EQ(cp437Utf8(static_cast<std::uint8_t>(code)), iconvFromCp437(static_cast<unsigned char>(code)))
        << std::hex << code;
}

TEST(Cp437, ControlCodesShowThePcGlyphs) {
  struct Glyph {
    std::uint8_t code;
    char32_t character;
  };
  // Only the first entry names Glyph; the list's element type is deduced from it, and the other
  // entries are converted to it.
  for (auto [code, character] : {Glyph{0x00, U' '},
                                 {0x01, U'\u263A'},
                                 {0x02, U'\u263B'},
                                 {0x03, U'\u2665'},
                                 {0x07, U'\u2022'},
                                 {0x0A, U'\u25D9'},
                                 {0x0D, U'\u266A'},
                                 {0x10, U'\u25BA'},
                                 {0x13, U'\u203C'},
                                 {0x14, U'\u00B6'},
                                 {0x15, U'\u00A7'},
                                 {0x1A, U'\u2192'},
                                 {0x1B, U'\u2190'},
                                 {0x1C, U'\u221F'},
                                 {0x1F, U'\u25BC'},
                                 {0x7F, U'\u2302'}}) {
    EXPECT_EQ(cp437ToUnicode(code), character) << int(code);
  }
  // A glyph used twice would shrink the set below 31. The space is checked apart, since it is what
  // code 0 shows and would make a control code invisible.
  std::set<char32_t> distinct;
  for (int code = 1; code < 0x20; ++code) distinct.insert(cp437ToUnicode(static_cast<std::uint8_t>(code)));
  EXPECT_EQ(distinct.size(), 31u);
  EXPECT_EQ(distinct.count(U' '), 0u);
}

TEST(Cp437, PrintableAsciiIsItself) {
  // Stops before 0x7F, which shows U+2302 instead of itself.
  for (int code = 0x20; code < 0x7F; ++code) EXPECT_EQ(cp437ToUnicode(static_cast<std::uint8_t>(code)), char32_t(code));
}

TEST(Cp437, Utf8OfTheRuleCharacterAndOfEachLength) {
  // U+2500 splits into the bits 0010, 010100 and 000000, which give E2, 94 and 80. The table's
  // characters end at three bytes, so the four-byte form is checked through appendUtf8 directly.
  EXPECT_EQ(cp437Utf8(0xC4), "\xe2\x94\x80");  // U+2500
  EXPECT_EQ(cp437Utf8('A'), "A");
  EXPECT_EQ(cp437Utf8(0xFF), "\xc2\xa0");
  EXPECT_EQ(utf8(U'\u00E9'), "\xc3\xa9");
  EXPECT_EQ(utf8(U'\u2800'), "\xe2\xa0\x80");
  EXPECT_EQ(utf8(U'\U0001F600'), "\xf0\x9f\x98\x80");
}

// What nextUtf8 makes of a whole text: each character, or nullopt for each malformed unit.
std::vector<std::optional<char32_t>> decodedUnits(std::string_view text) {
  std::vector<std::optional<char32_t>> units;
  // The loop has no step of its own: nextUtf8 moves `at` past what it took, malformed units
  // included. For E2 82 'a' it gives nullopt for the first two bytes together, then 'a'.
  for (std::size_t at = 0; at < text.size();) units.push_back(nextUtf8(text, at));
  return units;
}

constexpr std::nullopt_t BAD = std::nullopt;

struct Utf8Case {
  const char* what;
  std::string bytes;
  std::vector<std::optional<char32_t>> units;
};

// The number of nullopts matters as much as their place. A lead that can start a sequence takes
// its continuation bytes with it, so E0 80 AF is one unit, while C0 starts nothing and C0 AF is
// two. Some literals are split because a hex escape swallows the hex digits after it: "\xaf"
// followed by b would otherwise be read as one number.
const Utf8Case UTF8_CASES[] = {
    {"the least and the greatest of each length",
     "\x7f"
     "\xc2\x80"
     "\xdf\xbf"
     "\xe0\xa0\x80"
     "\xef\xbf\xbf"
     "\xf0\x90\x80\x80"
     "\xf4\x8f\xbf\xbf",
     {U'\x7f', U'\u0080', U'\u07ff', U'\u0800', U'\uffff', U'\U00010000', U'\U0010ffff'}},
    {"'/' overlong in two bytes: C0 is no lead, AF a lone continuation",
     "a\xc0\xaf"
     "b",
     {U'a', BAD, BAD, U'b'}},
    {"C1 is no lead either", "\xc1\xbf", {BAD, BAD}},
    {"overlong in three and in four bytes, each one unit",
     "\xe0\x80\xaf"
     "\xe0\x9f\xbf"
     "\xf0\x80\x80\xaf"
     "\xf0\x8f\xbf\xbf",
     {BAD, BAD, BAD, BAD}},
    {"surrogates, between the characters around them",
     "\xed\x9f\xbf"
     "\xed\xa0\x80"
     "\xed\xbf\xbf"
     "\xee\x80\x80",
     {U'\ud7ff', BAD, BAD, U'\ue000'}},
    {"beyond U+10FFFF",
     "\xf4\x90\x80\x80"
     "\xf4\xbf\xbf\xbf",
     {BAD, BAD}},
    {"leads F5 to FF start nothing",
     "\xf5\xf6\xf7\xf8\xf9\xfa\xfb\xfc\xfd\xfe\xff",
     {BAD, BAD, BAD, BAD, BAD, BAD, BAD, BAD, BAD, BAD, BAD}},
    {"F5 with what would follow a four-byte lead", "\xf5\x80\x80\x80", {BAD, BAD, BAD, BAD}},
    {"lone continuation bytes", "\x80\xbf", {BAD, BAD}},
    {"cut short by a character, which stays",
     "\xe2\x82"
     "a"
     "\xf0\x9f\x98"
     "\xc3\xa9",
     {BAD, U'a', BAD, U'\u00e9'}},
    {"cut short by the end of the text", "z\xf0\x9f\x98", {U'z', BAD}},
};

TEST(Utf8Decoder, TakesWellFormedCharactersAndRefusesEveryMalformedSequence) {
  for (const Utf8Case& c : UTF8_CASES) EXPECT_EQ(decodedUnits(c.bytes), c.units) << c.what;
}

TEST(Utf8Decoder, ByteByByteTellsABreakFromTheEndOfAMalformedSequence) {
  Utf8Decoder decoder;
  EXPECT_EQ(decoder.feed(0xE2), Utf8Decoder::Step::Incomplete);
  EXPECT_TRUE(decoder.pending());
  // Broken means the byte was not consumed: it ends the pending sequence but belongs to the next
  // character, so the caller must feed it again or lose it.
  EXPECT_EQ(decoder.feed('a'), Utf8Decoder::Step::Broken);  // 'a' is fed again
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(decoder.feed('a'), Utf8Decoder::Step::Character);
  EXPECT_EQ(decoder.character(), U'a');
  EXPECT_EQ(decoder.feed(0xED), Utf8Decoder::Step::Incomplete);
  EXPECT_EQ(decoder.feed(0xA0), Utf8Decoder::Step::Incomplete);
  // ED A0 can already only be a surrogate, yet the decoder waits for the third byte and consumes
  // it. That keeps the sequence one malformed unit, and unlike after Broken, nothing is fed again.
  EXPECT_EQ(decoder.feed(0x80), Utf8Decoder::Step::Malformed);  // the surrogate's last byte is taken
}

TEST(Cp437, EveryCodeFindsItselfFromItsCharacterControlGlyphsOnlyWhenIncluded) {
  // Starts at 1 because code 0 shows a space, which maps back to 0x20, and because 0 is the answer
  // for a character without a code.
  for (int code = 1; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    const bool control = code < 0x20 || code == 0x7F;
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(c), ControlGlyphs::Included), c) << code;
    EXPECT_EQ(unicodeToCp437(cp437ToUnicode(c), ControlGlyphs::Excluded), control ? 0 : c) << code;
  }
  // The control characters themselves have no code even with the glyphs included: U+2190 gives
  // 0x1B, but U+001B gives 0.
  for (char32_t control : {U'\0', U'\x01', U'\t', U'\n', U'\x1a', U'\x1b', U'\x7f', U'\x9b'}) {
    EXPECT_EQ(unicodeToCp437(control, ControlGlyphs::Included), 0) << static_cast<int>(control);
  }
  EXPECT_EQ(unicodeToCp437(U'\u20ac'), 0);  // the euro sign: CP437 has none
}

TEST(Cp437, Utf8TextsBecomeCp437WithAQuestionMarkForWhatItLacks) {
  struct Case {
    const char* what;
    std::string utf8;
    ControlGlyphs controls;
    std::string cp437;
    std::string firstLacking;
  };
  // One question mark stands for one unit, not one byte: in the last case C0 and AF give two, and
  // the cut E2 82 gives one. firstLacking holds the original bytes of the first unit replaced and
  // stays empty when nothing was.
  const Case cases[] = {
      {"letters of the upper half", "Gr\xc3\xbcn \xc2\xb1\xc2\xbd", ControlGlyphs::Excluded, "Gr\x81n \xf1\xab", ""},
      {"an arrow, a control glyph, kept out", "amp \xe2\x86\x92 speaker", ControlGlyphs::Excluded, "amp ? speaker",
       "\xe2\x86\x92"},
      {"the same arrow as the code it shows", "amp \xe2\x86\x92 speaker", ControlGlyphs::Included, "amp \x1a speaker",
       ""},
      {"control characters never pass",
       "a\x1b]0;x\x07"
       "b\r",
       ControlGlyphs::Included, "a?]0;x?b?", "\x1b"},
      {"characters CP437 lacks, the first one named", "\xe6\x97\xa5\xe2\x82\xac", ControlGlyphs::Excluded, "??",
       "\xe6\x97\xa5"},
      {"malformed bytes",
       "a\xc0\xaf"
       "b\xe2\x82",
       ControlGlyphs::Excluded, "a??b?", "\xc0"},
  };
  for (const Case& c : cases) {
    const Cp437Text converted = utf8ToCp437(c.utf8, c.controls);
    EXPECT_EQ(converted.text, c.cp437) << c.what;
    EXPECT_EQ(converted.firstLacking, c.firstLacking) << c.what;
  }
  // The way back takes no choice about control glyphs: 0x1A becomes its arrow.
  EXPECT_EQ(cp437ToUtf8("Gr\x81n\x1a"), "Gr\xc3\xbcn\xe2\x86\x92");
}

TEST(Encoding, IconvConvertsAndReplacesWhatTheTargetLacks) {
  struct Case {
    const char* what;
    std::string text, to, from;
    char replacement;
    std::optional<std::string> converted;
  };
  // A replacement of 0 means none, so a character the target lacks makes the whole conversion fail
  // with nullopt. An unknown encoding fails even when a replacement is given.
  const Case cases[] = {
      {"Latin-1 to UTF-8", "Gr\xfcn", "UTF-8", "ISO-8859-1", 0, "Gr\xc3\xbcn"},
      {"UTF-8 to CP437",
       "Stra\xc3\x9f"
       "e",
       "CP437", "UTF-8", 0,
       "Stra\xe1"
       "e"},
      {"a character the target lacks fails without a replacement", "\xe2\x82\xac", "ISO-8859-1", "UTF-8", 0,
       std::nullopt},
      {"and is replaced once with one",
       "a\xe2\x82\xac"
       "b",
       "ISO-8859-1", "UTF-8", '?', "a?b"},
      {"bytes that are no UTF-8 are replaced",
       "a\xff"
       "b",
       "ISO-8859-1", "UTF-8", '?', "a?b"},
      {"a cut sequence at the end is replaced", "a\xe2\x82", "ISO-8859-1", "UTF-8", '?', "a?"},
      {"an encoding iconv does not know", "a", "NO-SUCH-ENCODING", "UTF-8", '?', std::nullopt},
      {"a long text grows the output", std::string(1000, '\xb0'), "UTF-8", "ISO-8859-1", 0,
       [] {
         // A degree sign is one byte in ISO 8859-1 and two in UTF-8, so 1000 bytes of input need
         // 2000 of output.
         std::string degrees;
         for (int i = 0; i < 1000; ++i) degrees += "\xc2\xb0";
         return degrees;
       }()},
  };
  for (const Case& c : cases) EXPECT_EQ(convertEncoding(c.text, c.to, c.from, c.replacement), c.converted) << c.what;
}

TEST(Encoding, TheProgramsCodesetOrTheUsersWhileTheProgramHasChosenNone) {
  const char* before = std::getenv("LC_ALL");
  // The value is copied before setenv, which may invalidate the pointer from getenv. Afterwards
  // `before` serves only to tell an unset variable from an empty one.
  const std::string saved = before ? before : "";
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  ::setenv("LC_ALL", "C", 1);
  // The two settings disagree here, and the locale the program has set wins over the environment.
  EXPECT_EQ(localeCodeset(), "UTF-8");
  std::setlocale(LC_CTYPE, "C");
  EXPECT_TRUE(isPlainBytes(localeCodeset()));
  ::setenv("LC_ALL", "C.UTF-8", 1);
  // LC_CTYPE is still C at this point, so the answer can only come from the environment.
  EXPECT_EQ(localeCodeset(), "UTF-8");
  if (before) ::setenv("LC_ALL", saved.c_str(), 1);
  else ::unsetenv("LC_ALL");
}

// Runs `check` with LC_CTYPE and the environment's LC_ALL set to `locale`; afterwards the C
// locale and the environment as they were.
template <typename Check>
void inLocale(const char* locale, Check check) {
  const char* before = std::getenv("LC_ALL");
  const std::string saved = before ? before : "";
  ::setenv("LC_ALL", locale, 1);
  // A locale that is not installed fails the test rather than skipping it, and the restoring below
  // still happens. It also happens after a failed EXPECT inside `check`, which records the failure
  // and goes on.
  if (std::setlocale(LC_CTYPE, locale)) check();
  else ADD_FAILURE() << "no locale " << locale;
  std::setlocale(LC_CTYPE, "C");
  if (before) ::setenv("LC_ALL", saved.c_str(), 1);
  else ::unsetenv("LC_ALL");
}

TEST(Encoding, CommandLineTextsComeFromTheLocalesEncoding) {
  inLocale("C.UTF-8", [] {
    EXPECT_EQ(localeToCp437("Stra\xc3\x9f"
                            "e")
                  .text,
              "Stra\xe1"
              "e");
    // CP437 does have this arrow, as 0x1A, but that is a control code, so command-line text gets a
    // question mark instead.
    EXPECT_EQ(localeToCp437("a \xe2\x86\x92 b").text, "a ? b");
  });
  // The C locale's bytes beyond ASCII as ISO 8859-1, as the screens take a terminal's keys in it.
  inLocale("C", [] { EXPECT_EQ(localeToCp437("Gr\xfcn\x1a").text, "Gr\x81n?"); });
}

TEST(Encoding, Cp437TextsGoToTheLocaleAsTheScreensShowThem) {
  // A title with an escape sequence, the end-of-file code, a rule and a letter of the upper half.
  const std::string title = "a\x1b]0;x\x07\x1a\xc4\x81";
  // Codes 1B, 07, 1A, C4 and 81 come out as a left arrow, a bullet, a right arrow, a rule and ü.
  // No control code reaches the output.
  inLocale("C.UTF-8", [&] { EXPECT_EQ(cp437ToLocale(title), "a\u2190]0;x\u2022\u2192\u2500\u00fc"); });
  // The same glyphs reduced to ASCII: `<`, `.`, `>`, `-` and `u`.
  inLocale("C", [&] { EXPECT_EQ(cp437ToLocale(title), "a<]0;x.>-u"); });
}

TEST(Messages, ShownTextNeverHoldsAControlCode) {
  struct Case {
    const char* what;
    const char* locale;
    std::string text;
    std::string shown;
  };
  // Two notations keep apart what was found: \x and two digits for an ASCII control or a byte that
  // does not decode, U+ and the number for a decoded character beyond ASCII that must not be shown
  // raw. The NUL case gives its length, as the literal would otherwise end at the NUL.
  const Case cases[] = {
      {"a window title change", "C.UTF-8",
       "a\x1b]0;owned\x07"
       "b",
       "a\\x1B]0;owned\\x07b"},
      {"a NUL cuts nothing", "C.UTF-8", std::string("a\0b", 3), "a\\x00b"},
      {"line ends and tabs", "C.UTF-8", "a\r\n\tb", "a\\x0D\\x0A\\x09b"},
      {"a C1 control and a line separator", "C.UTF-8",
       "a\xc2\x9b"
       "2J\xe2\x80\xa8",
       "aU+009B2JU+2028"},
      {"letters as they are", "C.UTF-8", "Gr\xc3\xbcn \xe6\x97\xa5", "Gr\xc3\xbcn \xe6\x97\xa5"},
      {"bytes that are no UTF-8", "C.UTF-8", "a\xc0\xaf\x9b", "a\\xC0\\xAF\\x9B"},
      {"the C locale's upper half", "C", "Gr\xfcn\x1b", "Gr\\xFCn\\x1B"},
  };
  for (const Case& c : cases) {
    inLocale(c.locale, [&] { EXPECT_EQ(shownText(c.text), c.shown) << c.what; });
  }
}

TEST(Messages, AQuotedExcerptIsOneLineAndShortAndACharacterIsNamed) {
  inLocale("C.UTF-8", [] {
    EXPECT_EQ(quotedExcerpt("loud"), "'loud'");
    EXPECT_EQ(quotedExcerpt("first\nsecond\nthird"), "'first...'");
    EXPECT_EQ(quotedExcerpt(std::string(50, 'x'), 10), "'xxxxxxxxxx...'");
    // The limit counts bytes: the second ü would end at byte 4, past the limit of 3, so only the
    // first is kept.
    EXPECT_EQ(quotedExcerpt("\xc3\xbc\xc3\xbc", 3), "'\xc3\xbc...'");  // not cut inside a character
    // The literal is split so that 2 does not join the hex escape and 0 does not join the octal
    // one. The length of 6 keeps the NULs in the string.
    EXPECT_EQ(quotedExcerpt(std::string("\xff\xfe"
                                        "2\0"
                                        "0\0",
                                        6)),
              "'\\xFF\\xFE2\\x000\\x00'");
    EXPECT_EQ(describedCharacter("\xe2\x86\x92"), "U+2192 '\xe2\x86\x92'");
    EXPECT_EQ(describedCharacter("\x1b"), "U+001B");
    EXPECT_EQ(describedCharacter("\xc0"), "\\xC0");
  });
  // The C locale cannot show the arrow, so the number stands alone.
  inLocale("C", [] { EXPECT_EQ(describedCharacter("\xe2\x86\x92"), "U+2192"); });
}

}  // namespace
}  // namespace mirto
