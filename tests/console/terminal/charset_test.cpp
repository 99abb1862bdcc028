#include "console/terminal/charset.h"

#include <gtest/gtest.h>

#include <string>

#include "console/terminal/painter.h"
#include "support/pty_session.h"

namespace mirto {
namespace {

TEST(CharacterSet, ChosenFromTheVariableTheTerminalAndTheCodeset) {
  struct Case {
    const char* forced;
    const char* term;
    const char* codeset;
    CharacterSet set;
  } cases[] = {
      {"", "xterm-256color", "UTF-8", CharacterSet::Utf8},
      {"", "xterm", "ANSI_X3.4-1968", CharacterSet::DecLineDrawing},
      {"", "screen", "ISO-8859-1", CharacterSet::DecLineDrawing},
      {"", "linux", "UTF-8", CharacterSet::LinuxConsole},
      {"", "linux", "ANSI_X3.4-1968", CharacterSet::LinuxConsole},
      {"utf8", "linux", "ANSI_X3.4-1968", CharacterSet::Utf8},
      {"dec", "xterm", "UTF-8", CharacterSet::DecLineDrawing},
      {"linux", "xterm", "UTF-8", CharacterSet::LinuxConsole},
      {"nonsense", "xterm", "UTF-8", CharacterSet::Utf8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseCharacterSet(c.forced, c.term, c.codeset), c.set) << c.forced << " " << c.term << " " << c.codeset;
  }
}

// What a locale's name alone tells of its codeset, so that the start reads no locale file.
TEST(CharacterSet, CodesetOfALocaleNameWhereTheNameStatesIt) {
  struct Case {
    const char* name;
    const char* codeset;  // empty: the locale's files must tell
  } cases[] = {
      {"C.UTF-8", "UTF-8"},     {"en_US.utf8", "UTF-8"}, {"de_DE.UTF-8@euro", "UTF-8"}, {"fr_FR.Utf8", "UTF-8"},
      {"", "ANSI_X3.4-1968"},   {"C", "ANSI_X3.4-1968"}, {"POSIX", "ANSI_X3.4-1968"},   {"en_US", ""},
      {"de_DE.ISO-8859-1", ""}, {"de_DE@euro", ""},      {"ja_JP.UTF-16", ""},          {"./my.UTF-8", ""},
      {"en_US.UTF-8x", ""},     {"C.UTF-", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(codesetOfLocaleName(c.name), c.codeset) << c.name;
}

// Checked with psfgettable against Lat15 and Uni2 (Fixed, VGA, Terminus).
TEST(CharacterSet, LinuxConsoleFontsHaveLinesButNoBrailleOrHalfBlocks) {
  for (char32_t c : {U'a', U'é', U'─', U'┼', U'╬', U'━', U'╋', U'█', U'░', U'±', U'°'}) {
    EXPECT_TRUE(linuxConsoleHas(c)) << static_cast<int>(c);
  }
  for (char32_t c : {U'\u2801', U'\u28FF', U'▀', U'▄', U'▌', U'▐', U'▓', U'☺', U'⌂', U'▖'}) {
    EXPECT_FALSE(linuxConsoleHas(c)) << static_cast<int>(c);
  }
}

// The line-drawing set as libvterm keeps it: box drawing shows as lines, the letters after it
// as letters, and every byte sent is ASCII.
TEST(CharacterSet, DecFrameReplayedShowsLinesAndAscii) {
  TextFrame frame;
  const std::u32string row = U"┌──┐ qx é ╬ ±";
  for (std::size_t i = 0; i < row.size(); ++i) frame.cells[2][i] = row[i];
  frame.cells[24][79] = U'│';
  TerminalState state;
  const std::string bytes = paintText(state, frame, CharacterSet::DecLineDrawing);
  for (unsigned char b : bytes) ASSERT_LT(b, 0x80);
  testing::VirtualScreen terminal(25, 80);
  terminal.feed(ENTER_TERMINAL);
  terminal.feed(bytes);
  EXPECT_EQ(terminal.row(3).substr(0, std::string("┌──┐ qx e ┼ ±").size()), "┌──┐ qx e ┼ ±");
  EXPECT_EQ(terminal.cell(25, 80), "│");
  // The next frame starts in ASCII: a letter written alone is that letter.
  frame.cells[4][0] = U'q';
  terminal.feed(paintText(state, frame, CharacterSet::DecLineDrawing));
  EXPECT_EQ(terminal.cell(5, 1), "q");
}

}  // namespace
}  // namespace mirto
