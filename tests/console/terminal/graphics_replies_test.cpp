/*
 * Checks how parseGraphicsReplies sorts a terminal's answers to graphics queries from the other
 * bytes that arrive with them. Each case hands it one complete input string and compares the
 * fields of the result. A recognised reply sets its fields and vanishes from the input; what
 * remains must come back in otherBytes, in order.
 */
#include "console/terminal/graphics_replies.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace mirto {
namespace {

TEST(GraphicsReplies, TellSixelFromTheDeviceAttributesAndReadTheArea) {
  struct Reply {
    const char* what;
    std::string input;
    bool seen, sixel;
    int width, height;
    std::string other;
  };
  // Attribute 4 means sixel only after the first parameter: ?62;4 has it, ?4;6 does not. The
  // refused area, ?2;3;0, leaves both sizes 0.
  const Reply replies[] = {
      {"xterm as a VT340", "\x1b[?2;0;1000;1000S\x1b[?63;1;2;4;6;9;15;16;22;28c", true, true, 1000, 1000, ""},
      {"no sixel", "\x1b[?62;22c", true, false, 0, 0, ""},
      {"a VT100", "\x1b[?1;2c", true, false, 0, 0, ""},
      {"attribute 4 only as the class number", "\x1b[?4;6c", true, false, 0, 0, ""},
      {"the area refused", "\x1b[?2;3;0S\x1b[?62;4c", true, true, 0, 0, ""},
      {"no answer yet", "", false, false, 0, 0, ""},
      {"a reply cut short", "\x1b[?62;4", false, false, 0, 0, "\x1b[?62;4"},
      {"keys typed around the replies", "a\x1b[?2;0;640;200Sb\x1b[?64;4cc", true, true, 640, 200, "abc"},
      {"a key sequence is no reply", "\x1b[A\x1b[?65;4c", true, true, 0, 0, "\x1b[A"},
  };
  for (const auto& r : replies) {
    GraphicsReplies parsed = parseGraphicsReplies(r.input);
    EXPECT_EQ(parsed.deviceAttributesSeen, r.seen) << r.what;
    EXPECT_EQ(parsed.sixel, r.sixel) << r.what;
    EXPECT_EQ(parsed.areaWidth, r.width) << r.what;
    EXPECT_EQ(parsed.areaHeight, r.height) << r.what;
    // With keys typed in between, the first c of "4cc" ends the attributes and the second is a
    // key, hence "abc".
    EXPECT_EQ(parsed.otherBytes, r.other) << r.what;
  }
}

TEST(GraphicsReplies, XTVersionNamesTheTerminalAndIsNoKey) {
  GraphicsReplies parsed = parseGraphicsReplies("\x1b[?2;0;640;400S\x1bP>|XTerm(379)\x1b\\x\x1b[?63;1;4c");
  EXPECT_EQ(parsed.terminalName, "XTerm(379)");
  EXPECT_EQ(parsed.otherBytes, "x");
  EXPECT_TRUE(parsed.sixel);
}

// kitty answers its query "OK", or an error code in its place; the answer is no key.
TEST(GraphicsReplies, KittyAnswersOkToItsQuery) {
  struct Case {
    std::string_view input;
    bool kitty, sixel;
  } cases[] = {
      {"\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", true, false},
      {"\x1b_Gi=31;ENOTSUPPORTED:no images\x1b\\\x1b[?62;22c", false, false},
      {"\x1b_Gi=31;OK\x1b\\\x1b[?62;4;22c", true, true},
      {"\x1b[?62;22c", false, false},
  };
  for (const Case& c : cases) {
    const GraphicsReplies replies = parseGraphicsReplies(c.input);
    // Leaves the leading ESC out of the message; substr(1) throws on an empty input, so a case
    // needs at least one byte.
    EXPECT_EQ(replies.kitty, c.kitty) << c.input.substr(1);
    EXPECT_EQ(replies.sixel, c.sixel) << c.input.substr(1);
    EXPECT_TRUE(replies.deviceAttributesSeen);
    EXPECT_EQ(replies.otherBytes, "");
  }
}

}  // namespace
}  // namespace mirto
