/*
 * Checks the keys that KeyDecoder makes of terminal input: escape sequences, control bytes, UTF-8
 * and single-byte text. One table of byte strings is decoded twice, in one piece and byte by byte,
 * and both ways must give the same keys. The decoder holds an unfinished sequence between calls of
 * feed, so the later tests look at that held state: completed by more bytes, given up by timeOut,
 * or dropped by reset.
 */
#include "console/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirto {

// GoogleTest finds this printer through the namespace of Key, so it stays in mirto itself, outside
// the unnamed namespace. The casts to int print codes as numbers, so a control code does not reach
// the test output raw.
void PrintTo(const Key& key, std::ostream* out) {
  if (key.name == KeyName::Character) *out << "char " << int(key.code);
  else *out << "key " << int(key.name);
}

namespace {

using Keys = std::vector<Key>;

// The cast goes through an unsigned byte because plain char may be signed.
Key ch(char c) { return Key::character(static_cast<std::uint8_t>(c)); }
Key sp(KeyName name) { return Key::special(name); }
// Takes a CP437 code, for keys whose character lies outside ASCII: cp(0x82) is é.
Key cp(int code) { return Key::character(static_cast<std::uint8_t>(code)); }
// These constants must stay above CASES, which copies them: objects in one source file are
// initialised in the order of their definitions.
const Key ENTER = Key::character(KEY_ENTER);
const Key ESCAPE = Key::character(KEY_ESCAPE);
const Key BACKSPACE = Key::character(KEY_BACKSPACE);
const Key UNKNOWN = sp(KeyName::Unknown);

// All bytes at once, then the delay without a further byte.
Keys decodeWhole(std::string_view bytes) {
  KeyDecoder decoder;
  Keys keys;
  decoder.feed(bytes, keys);
  // Without this call a lone Escape or a sequence cut short would stay held, and its key would be
  // absent from the result.
  decoder.timeOut(keys);
  return keys;
}

// One byte per read, as a slow line delivers them.
Keys decodeBytewise(std::string_view bytes) {
  KeyDecoder decoder;
  Keys keys;
  // The view points at the loop variable and is good for this one call, so the decoder has to keep
  // its own copy of what it holds.
  for (char c : bytes) decoder.feed(std::string_view(&c, 1), keys);
  decoder.timeOut(keys);
  return keys;
}

struct Case {
  const char* what;
  // A literal fills this only up to its first zero byte. A hex escape also swallows every hex
  // digit after it, which is why cases split the literal, as in "\x1b" "6", where the next
  // character is such a digit.
  std::string bytes;
  Keys keys;
};

// A broken sequence yields one UNKNOWN, and the byte that broke it is decoded afresh: ESC [ 1 CR a
// gives UNKNOWN, ENTER, a. Malformed UTF-8 depends on its lead byte: F4 90 80 80 has a valid lead
// and counts as one UNKNOWN, while F5 can start nothing, so F5 80 80 80 gives four. Complete
// replies and mouse reports give no key at all.
const std::vector<Case> CASES = {
    {"printable", "a1 ~", {ch('a'), ch('1'), ch(' '), ch('~')}},
    {"Enter is CR, also LF", "\r\n", {ENTER, ENTER}},
    {"Backspace as DEL and as Ctrl+H", "\x7f\b", {BACKSPACE, BACKSPACE}},
    {"Ctrl+C is Ctrl+Break", "\x03", {sp(KeyName::Break)}},
    {"lone Escape after the delay", "\x1b", {ESCAPE}},
    {"Escape then a key that starts no sequence",
     "\x1b"
     "6",
     {ESCAPE, ch('6')}},
    {"two Escapes", "\x1b\x1b", {ESCAPE, ESCAPE}},
    {"Escape then an arrow", "\x1b\x1b[A", {ESCAPE, sp(KeyName::Up)}},
    {"CSI arrows",
     "\x1b[A\x1b[B\x1b[C\x1b[D",
     {sp(KeyName::Up), sp(KeyName::Down), sp(KeyName::Right), sp(KeyName::Left)}},
    {"SS3 arrows",
     "\x1bOA\x1bOB\x1bOC\x1bOD",
     {sp(KeyName::Up), sp(KeyName::Down), sp(KeyName::Right), sp(KeyName::Left)}},
    {"arrows with modifiers", "\x1b[1;5D\x1b[1;2A", {sp(KeyName::Left), sp(KeyName::Up)}},
    {"Home and End, xterm",
     "\x1b[H\x1b[F\x1bOH\x1bOF",
     {sp(KeyName::Home), sp(KeyName::End), sp(KeyName::Home), sp(KeyName::End)}},
    {"Home and End, VT220 and rxvt",
     "\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
     {sp(KeyName::Home), sp(KeyName::End), sp(KeyName::Home), sp(KeyName::End)}},
    {"editing keys",
     "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
     {sp(KeyName::Insert), sp(KeyName::Delete), sp(KeyName::PageUp), sp(KeyName::PageDown)}},
    {"editing keys with modifiers, xterm and rxvt",
     "\x1b[3;5~\x1b[2^\x1b[6$",
     {sp(KeyName::Delete), sp(KeyName::Insert), sp(KeyName::PageDown)}},
    {"F1-F4, SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {sp(KeyName::F1), sp(KeyName::F2), sp(KeyName::F3), sp(KeyName::F4)}},
    {"F1-F4, rxvt",
     "\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
     {sp(KeyName::F1), sp(KeyName::F2), sp(KeyName::F3), sp(KeyName::F4)}},
    {"F1-F5, Linux console",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {sp(KeyName::F1), sp(KeyName::F2), sp(KeyName::F3), sp(KeyName::F4), sp(KeyName::F5)}},
    {"F5-F12",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {sp(KeyName::F5), sp(KeyName::F6), sp(KeyName::F7), sp(KeyName::F8), sp(KeyName::F9), sp(KeyName::F10),
      sp(KeyName::F11), sp(KeyName::F12)}},
    {"F1 with a modifier, xterm and SS3", "\x1b[1;2P\x1bO5Q", {sp(KeyName::F1), sp(KeyName::F2)}},
    {"keypad Enter", "\x1bOM", {ENTER}},
    {"unknown CSI keys", "\x1b[Z\x1b[99~\x1b[E", {UNKNOWN, UNKNOWN, UNKNOWN}},
    {"a terminal's late reply is dropped",
     "\x1b[?62;22c"
     "x"
     "\x1b[?2;0;640;200S",
     {ch('x')}},
    {"a mouse report is dropped",
     "\x1b[<0;12;3M"
     "x",
     {ch('x')}},
    {"an endless parameter list", "\x1b[" + std::string(200, '1') + "Ax", {UNKNOWN, ch('x')}},
    {"a huge number", "\x1b[99999999999999~x", {UNKNOWN, ch('x')}},
    {"a sequence broken by a control byte", "\x1b[1\ra", {UNKNOWN, ENTER, ch('a')}},
    {"a broken SS3", "\x1bO\rb", {UNKNOWN, ENTER, ch('b')}},
    {"an unfinished CSI at the delay", "\x1b[1;", {UNKNOWN}},
    {"an unfinished SS3 at the delay", "\x1bO", {UNKNOWN}},
    // CP437 codes from its table: é 0x82, è 0x8A, ü 0x81, ° 0xF8, ± 0xF1, µ 0xE6, ² 0xFD, ½ 0xAB.
    {"UTF-8 characters that CP437 has",
     "\xc3\xa9\xc3\xa8\xc3\xbc\xc2\xb0\xc2\xb1\xc2\xb5\xc2\xb2\xc2\xbd",
     {cp(0x82), cp(0x8A), cp(0x81), cp(0xF8), cp(0xF1), cp(0xE6), cp(0xFD), cp(0xAB)}},
    {"box drawing and Greek typed as UTF-8", "\xe2\x94\x80\xce\xb1", {cp(0xC4), cp(0xE0)}},
    {"two- three- and four-byte UTF-8 that CP437 lacks",
     "\xc3\xb5"
     "\xe2\x82\xac"
     "\xf0\x9f\x98\x80"
     "z",
     {UNKNOWN, UNKNOWN, UNKNOWN, ch('z')}},
    {"an overlong UTF-8 form is no character",
     "\xe0\x80\xa9"
     "\xc1\xa9",
     {UNKNOWN, UNKNOWN, UNKNOWN}},
    {"a surrogate and a code point beyond U+10FFFF are no characters",
     "\xed\xa0\x80"
     "\xf4\x90\x80\x80"
     "a",
     {UNKNOWN, UNKNOWN, ch('a')}},
    {"a lead byte above F4 starts no sequence",
     "\xf5\x80\x80\x80"
     "a",
     {UNKNOWN, UNKNOWN, UNKNOWN, UNKNOWN, ch('a')}},
    {"a Latin-1 byte in UTF-8 keeps the blank after it",
     "Caf\xe9 Amp",
     {ch('C'), ch('a'), ch('f'), UNKNOWN, ch(' '), ch('A'), ch('m'), ch('p')}},
    {"stray UTF-8 bytes",
     "\x80\xff\xc0"
     "a",
     {UNKNOWN, UNKNOWN, UNKNOWN, ch('a')}},
    {"a UTF-8 lead byte cut short",
     "\xe2\x82"
     "a",
     {UNKNOWN, ch('a')}},
    {"a UTF-8 character unfinished at the delay", "\xe2", {UNKNOWN}},
    {"a pasted line with keys", "ab\x1b[Acd\r", {ch('a'), ch('b'), sp(KeyName::Up), ch('c'), ch('d'), ENTER}},
};

TEST(KeyDecoder, DecodesEveryByteSequenceWholeAndSplitIntoSingleBytes) {
  for (const auto& c : CASES) {
    EXPECT_EQ(decodeWhole(c.bytes), c.keys) << c.what;
    EXPECT_EQ(decodeBytewise(c.bytes), c.keys) << c.what << " (byte by byte)";
  }
}

TEST(KeyDecoder, HoldsAnUnfinishedSequenceUntilItsRestComes) {
  KeyDecoder decoder;
  Keys keys;
  decoder.feed("x\x1b[1", keys);
  EXPECT_EQ(keys, Keys{ch('x')});
  EXPECT_TRUE(decoder.pending());
  // Together with the held ESC [ 1 this makes ESC [ 15 ~, which is F5.
  decoder.feed("5~", keys);
  EXPECT_EQ(keys, (Keys{ch('x'), sp(KeyName::F5)}));
  EXPECT_FALSE(decoder.pending());
}

TEST(KeyDecoder, ALoneEscapeWaitsForTheDelayAndTheNextKeyIsItsOwn) {
  KeyDecoder decoder;
  Keys keys;
  decoder.feed("\x1b", keys);
  // An ESC may still be the start of an arrow or function key, so no key comes out before the
  // delay has passed.
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.pending());
  decoder.timeOut(keys);
  EXPECT_EQ(keys, Keys{ESCAPE});
  decoder.feed("[A", keys);  // after the delay these are ordinary keys
  EXPECT_EQ(keys, (Keys{ESCAPE, ch('['), ch('A')}));
  decoder.timeOut(keys);  // nothing held: nothing added
  EXPECT_EQ(keys.size(), 3u);
}

TEST(KeyDecoder, ResetDropsWhatIsHeld) {
  KeyDecoder decoder;
  Keys keys;
  decoder.feed("\x1b[2", keys);
  // Had the held ESC [ 2 survived, the next byte would complete it to Insert.
  decoder.reset();
  decoder.feed("~", keys);
  EXPECT_EQ(keys, Keys{ch('~')});
}

// Every byte value after every state: no input crashes the decoder, leaves it stuck, or holds
// more than the delay.
TEST(KeyDecoder, NoByteAfterAnyPrefixLeavesItHolding) {
  // The prefixes stop at different points: nothing held, after ESC, inside CSI with and without
  // parameters, the Linux console's form, SS3, and one or two bytes of a three-byte character.
  for (std::string prefix : {"", "\x1b", "\x1b[", "\x1b[1;", "\x1b[[", "\x1bO", "\xe2", "\xe2\x82"}) {
    for (int b = 0; b < 256; ++b) {
      KeyDecoder decoder;
      Keys keys;
      decoder.feed(prefix + static_cast<char>(b), keys);
      decoder.timeOut(keys);
      EXPECT_FALSE(decoder.pending());
      // At most one key for the held prefix and one for the byte that broke it: ESC [ 1 ; then CR
      // gives UNKNOWN and ENTER.
      EXPECT_LE(keys.size(), 2u);
    }
  }
}

// ISO 8859-1: each byte stands for the code point of its own value.
TEST(KeyDecoder, SingleByteLocaleMapsItsUpperHalfToCp437) {
  UpperHalf latin1{};
  // Entry i belongs to byte 0x80 + i. Byte 0xE9 uses entry 0x69, which is U+00E9, é, and comes out
  // as CP437 code 0x82; in UTF-8 the same byte before a blank is UNKNOWN.
  for (int i = 0; i < 128; ++i) latin1[i] = static_cast<char32_t>(0x80 + i);
  KeyDecoder decoder(latin1);
  Keys keys;
  decoder.feed("Caf\xe9 \xb0\xb5\xb1\xa4\xbd\x1b[A", keys);
  decoder.timeOut(keys);
  EXPECT_EQ(keys, (Keys{ch('C'), ch('a'), ch('f'), cp(0x82), ch(' '), cp(0xF8), cp(0xE6), cp(0xF1), UNKNOWN, cp(0xAB),
                        sp(KeyName::Up)}))
      << "¤ (0xA4) is not in CP437";
}

}  // namespace
}  // namespace mirto
