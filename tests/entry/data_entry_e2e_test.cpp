// The real binary in a pseudo-terminal: a whole measurement typed in on the data entry
// screen, and the line editor's keys as a real terminal sends them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/pty_session.h"
#include "support/screen_rows.h"

namespace mirto::testing {
namespace {

const std::string ENTER = "\r";
const std::string BACKSPACE = "\x7f";
const std::string ESCAPE = "\x1b";
const std::string LEFT = "\x1b[D";

std::string rule() {
  std::string line;
  for (int i = 0; i < 79; ++i) line += "\u2500";
  return line + " ";
}

bool atCursor(PtySession& session, int row, int column) {
  return session.cursor() == std::pair(row, column) && session.cursorVisible();
}

// The text at row, column and the visible cursor at cursorRow, cursorColumn, in one frame.
std::function<bool(PtySession&)> showsAt(int row, int column, const std::string& text, int cursorRow,
                                         int cursorColumn) {
  return [=](PtySession& s) {
    return s.text(row, column, static_cast<int>(text.size())) == text && atCursor(s, cursorRow, cursorColumn);
  };
}

// From the main menu to the title prompt.
void openDataEntry(PtySession& session) {
  ASSERT_TRUE(session.waitForText(12, 13, "Enter Selection"));
  session.send("1");
  ASSERT_TRUE(session.waitForText(2, 1, "Enter Plot Title :? "));
  ASSERT_TRUE(session.waitForScreen([](PtySession& s) { return atCursor(s, 2, 21); }));
}

struct Band {
  const char* caption;
  const char* typed;
  const char* shown;  // the stored single in the number format, then five blanks
};

const Band BANDS[13] = {
    {"  31.5", "-3.5 dB", "-3.5      "},
    {"    63", "-1", "-1      "},
    {"   125", "0.1", " .1000000014901161      "},
    {"   250", "", " 0      "},
    {"   500", "12,5", " 12      "},
    {" 1,000", "+2", " 2      "},
    {" 2,000", "1.5", " 1.5      "},
    {" 4,000", "abc", " 0      "},
    {" 8,000", "0.05", " 5.000000074505806E-002      "},
    {"10,000", "-2", "-2      "},
    {"12,500", "3", " 3      "},
    {"16,000", "-4.25", "-4.25      "},
    {"20,000", "1.000000", " 1      "},
};

TEST(DataEntryEndToEnd, AWholeSetTypedInStandsOnTheScreen) {
  PtySession session;
  ASSERT_NO_FATAL_FAILURE(openDataEntry(session));
  session.send("Amp A, left channel" + ENTER);
  ASSERT_TRUE(session.waitForText(2, 1, "Amp A "));
  ASSERT_TRUE(session.waitForText(18, 1, "20,000"));
  EXPECT_EQ(session.row(1), "Frequency Response Plotting" + blanks(53));
  EXPECT_EQ(session.row(2), "Amp A" + blanks(75));
  EXPECT_EQ(session.row(4), "Frequency          Response" + blanks(53));
  EXPECT_EQ(session.row(5), rule());

  for (int b = 1; b <= 13; ++b) {
    const Band& band = BANDS[b - 1];
    int row = 5 + b;
    ASSERT_TRUE(session.waitForScreen(showsAt(row, 20, "? ", row, 22))) << "band " << b;
    if (b == 3) {
      // Beyond the single range: the band is asked again, with a message on row 19.
      session.send("1E39" + ENTER);
      ASSERT_TRUE(session.waitForScreen([row](PtySession& s) {
        return s.text(19, 1, 37) == "Response out of range, enter it again" && showsAt(row, 20, "?     ", row, 22)(s);
      })) << session.row(19);
    }
    session.send(std::string(band.typed) + ENTER);
    ASSERT_TRUE(session.waitForText(row, 20, band.shown)) << "band " << b << ": " << session.row(row);
  }
  ASSERT_TRUE(session.waitForText(20, 1, "Do you need to add text to Printout (Y/N) "));
  ASSERT_TRUE(session.waitForScreen([](PtySession& s) { return !s.cursorVisible(); }));
  EXPECT_EQ(session.row(19), blanks(80));
  for (int b = 1; b <= 13; ++b) {
    const Band& band = BANDS[b - 1];
    std::string expected = band.caption + blanks(13) + band.shown;
    if (b == 13) expected += "00";  // the end of «1.000000» beyond the reprint
    EXPECT_EQ(session.row(5 + b), expected + blanks(80 - expected.size())) << "band " << b;
  }

  session.send("y");
  ASSERT_TRUE(session.waitForText(4, 1, "Printed Text:" + blanks(40)));
  ASSERT_TRUE(session.waitForText(20, 1, " 15 :" + blanks(37)));
  for (int n = 1; n <= 15; ++n) {
    ASSERT_TRUE(session.waitForScreen([n](PtySession& s) { return atCursor(s, n + 5, 6); })) << "line " << n;
    std::string line = n == 1 ? "Measured 22 Dec, \"room 2\"" : "line " + std::to_string(n);
    session.send(line);
    ASSERT_TRUE(session.waitForText(n + 5, 6, line)) << "line " << n;
    if (n < 15) session.send(ENTER);
  }
  EXPECT_EQ(session.row(6), " 1 : Measured 22 Dec, \"room 2\"" + blanks(50));
  EXPECT_EQ(session.row(20), " 15 :line 15" + blanks(68));
  session.send(ENTER);
  ASSERT_TRUE(session.waitForText(12, 13, "Enter Selection"));
  session.send("6");
  EXPECT_EQ(session.waitForExit(), 0);
}

// Each wait names the text and the cursor together: the cursor alone stands at the same
// place one frame earlier too.
TEST(DataEntryEndToEnd, LineEditorKeysOfARealTerminal) {
  PtySession session;
  ASSERT_NO_FATAL_FAILURE(openDataEntry(session));
  session.send("abc" + BACKSPACE);
  EXPECT_TRUE(session.waitForScreen(showsAt(2, 21, "ab  ", 2, 23))) << session.row(2);
  session.send(LEFT + "\x08" + "xyz");
  EXPECT_TRUE(session.waitForScreen(showsAt(2, 21, "xyz ", 2, 24))) << session.row(2);
  session.send(ESCAPE);
  EXPECT_TRUE(session.waitForScreen(showsAt(2, 1, "Enter Plot Title :? " + blanks(60), 2, 21))) << session.row(2);
  session.send("Amp" + ENTER);
  EXPECT_TRUE(session.waitForScreen(showsAt(2, 1, "Amp" + blanks(77), 6, 22))) << session.row(2);
}

TEST(DataEntryEndToEnd, PastedTextLosesNoKeyAndTypingRepaintsOnlyTheNewCell) {
  PtySession session;
  ASSERT_NO_FATAL_FAILURE(openDataEntry(session));
  std::size_t before = session.output().size();
  session.send("a");
  ASSERT_TRUE(session.waitForText(2, 21, "a"));
  ASSERT_TRUE(session.waitForScreen([](PtySession& s) { return atCursor(s, 2, 22); }));
  // One cell changed: a few bytes at most, far from a repainted row.
  EXPECT_LE(session.output().size() - before, 16u);

  session.send(std::string(300, 'p'));  // one write, as a paste arrives
  // 254 more characters make 255: to column 80 of row 2, rows 3 and 4, 35 cells of row 5.
  ASSERT_TRUE(session.waitForText(5, 1, std::string(35, 'p') + " ")) << session.row(5);
  EXPECT_EQ(session.row(2), "Enter Plot Title :? a" + std::string(59, 'p'));
  EXPECT_EQ(session.row(3), std::string(80, 'p'));
  EXPECT_EQ(session.row(4), std::string(80, 'p'));
  EXPECT_EQ(session.row(5), std::string(35, 'p') + blanks(45));
  EXPECT_TRUE(atCursor(session, 5, 36));
}

}  // namespace
}  // namespace mirto::testing
