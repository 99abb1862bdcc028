/*
 * Checks the bytes that paintText, cursorMove and Painter send by their effect and, in places,
 * byte for byte. Most tests build a Screen, paint it, feed the output to a VirtualScreen and
 * compare cells and cursor with the frame through expectShows. The painting state is carried from
 * one call to the next, so the order of paints in a test is part of what it checks. The
 * PaintedAhead tests compare copies of a painter instead. The last part cuts the output of many
 * frames into control functions and matches them both ways against SENT_SEQUENCES.
 */
#include "console/terminal/painter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/graphics.h"
#include "console/terminal/graphics_view.h"
#include "console/headless_terminal.h"
#include "console/terminal/sixel_encoder.h"
#include "support/pty_session.h"

namespace mirto {
namespace {

using testing::VirtualScreen;

// Gives one code point as the text that VirtualScreen::cell is compared with, since a frame holds
// its cells as char32_t.
std::string utf8(char32_t c) {
  std::string out;
  appendUtf8(out, c);
  return out;
}

// The terminal shows `frame` in its top-left cells, grey on black, with its cursor.
void expectShows(const VirtualScreen& terminal, const TextFrame& frame) {
  // Counts every differing cell but reports only the first five, so that a shifted screen does not
  // bury the log under 2000 messages.
  int wrong = 0;
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) {
      // The terminal counts rows and columns from 1 and the frame's arrays from 0: terminal cell
      // 1,1 is frame.cells[0][0]. The count goes up only on a mismatch, because && stops before it
      // when the cells agree.
      if (terminal.cell(r, c) != utf8(frame.cells[r - 1][c - 1]) && ++wrong <= 5) {
        ADD_FAILURE() << "cell " << r << "," << c << ": " << terminal.cell(r, c) << " instead of "
                      << utf8(frame.cells[r - 1][c - 1]);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(terminal.cursorVisible(), frame.cursorVisible);
  // A hidden cursor may rest wherever the last write left it, so its place is compared only while
  // it shows.
  if (frame.cursorVisible) {
    EXPECT_EQ(terminal.cursor(), std::pair(frame.row, frame.column));
  }
}

TextFrame frameOf(const Screen& screen) { return textFrameOf(screen); }

// A text screen with a hidden cursor and three pieces of text, the rest as a new Screen has it.
// Other tests rely on column 1 being free and on row 12 holding text, so keep both when changing
// it.
Screen menuLikeScreen() {
  Screen screen;
  screen.mode = DisplayMode::Text;
  screen.cursorVisible = false;
  // Row and column count from 1 here: put(3, 13, ...) starts at cells[2][12]. Nothing checks the
  // width, so a text must end by column 80.
  auto put = [&](int row, int column, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) screen.cells[row - 1][column - 1 + i] = text[i];
  };
  put(1, 27, "Frequency Response Plotting");
  put(3, 13, "1 . . . . Enter New Data");
  put(12, 13, "Enter Selection");
  return screen;
}

// A fresh TerminalState stands for a terminal of unknown contents, so the first frame has to set
// up all of it. The colours are looked up at an untouched corner, at a written cell and at the
// last cell: 7 is grey and 0 black.
TEST(Painter, FirstFrameErasesInGreyOnBlackAndWritesTheCells) {
  Screen screen = menuLikeScreen();
  TerminalState state;
  VirtualScreen terminal(25, 80);
  terminal.feed(ENTER_TERMINAL);
  terminal.feed(paintText(state, frameOf(screen)));
  expectShows(terminal, frameOf(screen));
  for (auto [row, column] : {std::pair{1, 1}, {1, 27}, {25, 80}}) {
    EXPECT_EQ(terminal.foregroundIndex(row, column), 7);
    EXPECT_EQ(terminal.backgroundIndex(row, column), 0);
  }
}

// The frame sent first is what the later ones are compared with through `state`. The exact bytes
// are checked, because a full repaint would look the same on the terminal and pass expectShows.
TEST(Painter, LaterFramesWriteOnlyTheChangedCells) {
  Screen screen = menuLikeScreen();
  TerminalState state;
  VirtualScreen terminal(25, 80);
  terminal.feed(paintText(state, frameOf(screen)));

  EXPECT_EQ(paintText(state, frameOf(screen)), "") << "an unchanged frame costs nothing";

  screen.cells[4][9] = 'X';  // row 5, column 10
  std::string bytes = paintText(state, frameOf(screen));
  EXPECT_EQ(bytes, "\x1b[5;10HX");
  terminal.feed(bytes);
  expectShows(terminal, frameOf(screen));

  screen.cells[4][10] = 'Y';  // right after the cursor: no move at all
  EXPECT_EQ(paintText(state, frameOf(screen)), "Y");
}

TEST(Painter, CellsOfEveryCodeIncludingTheLastCellAndTheLowGlyphs) {
  Screen screen;
  screen.mode = DisplayMode::Text;
  screen.cursorVisible = false;
  // The 256 codes start at row 3 and fill three whole rows and 16 cells of the fourth, since 256 =
  // 3 * 80 + 16. Rows 1 and 25 stay free for the cells set below.
  for (int i = 0; i < 256; ++i) screen.cells[2 + i / 80][i % 80] = static_cast<std::uint8_t>(i);
  screen.cells[24][79] = 0xC4;  // cell 25,80
  screen.cells[24][0] = 0x01;
  screen.cells[0][0] = 0x7F;
  TerminalState state;
  VirtualScreen terminal(25, 80);
  terminal.feed(ENTER_TERMINAL);
  terminal.feed(paintText(state, frameOf(screen)));
  expectShows(terminal, frameOf(screen));
  // In code page 437 the codes 0x01 and 0x7F are pictures, while the same bytes sent raw would be
  // controls to a terminal. They have to arrive as the Unicode characters for those pictures.
  EXPECT_EQ(terminal.cell(25, 80), "\u2500");
  EXPECT_EQ(terminal.cell(25, 1), "\u263A");
  EXPECT_EQ(terminal.cell(1, 1), "\u2302");
  EXPECT_EQ(terminal.cell(3, 1), " ");  // code 0 is a blank

  // Writing cell 25,80 must not scroll: a second frame still lines up.
  screen.cells[0][1] = 'Q';
  // The last cell changes as well, so that the second frame has to write it again. Had either
  // write scrolled the window, the rows would be one off and expectShows would fail.
  screen.cells[24][79] = 0xCD;
  terminal.feed(paintText(state, frameOf(screen)));
  expectShows(terminal, frameOf(screen));
}

// One state runs through all four frames: hidden, shown in the last cell, shown after a write
// elsewhere, and hidden again. The third frame matters because writing a cell moves the terminal's
// real cursor away from where the screen wants it.
TEST(Painter, CursorIsShownHiddenAndPlacedAsTheModelSays) {
  Screen screen = menuLikeScreen();
  TerminalState state;
  VirtualScreen terminal(25, 80);
  terminal.feed(paintText(state, frameOf(screen)));
  EXPECT_FALSE(terminal.cursorVisible());

  screen.cursorVisible = true;
  screen.row = 25;
  screen.column = 80;
  terminal.feed(paintText(state, frameOf(screen)));
  expectShows(terminal, frameOf(screen));

  screen.cells[9][0] = 'a';  // a change elsewhere: the cursor is put back
  terminal.feed(paintText(state, frameOf(screen)));
  expectShows(terminal, frameOf(screen));

  screen.cursorVisible = false;
  terminal.feed(paintText(state, frameOf(screen)));
  EXPECT_FALSE(terminal.cursorVisible());
}

// Frames with random changes, each painted over the one before: the terminal always shows the
// latest frame. Covers the choice between moves, rewriting short gaps and erasing.
TEST(Painter, RandomSequencesOfFramesAlwaysEndOnTheLatestFrame) {
  // The fixed seed makes a failure repeat. The standard fixes this engine's numbers, and taking
  // remainders, not a distribution, keeps them the same with every library.
  std::mt19937 random(2718);
  TextFrame frame;
  TerminalState state;
  VirtualScreen terminal(25, 80);
  terminal.feed(ENTER_TERMINAL);
  for (int step = 0; step < 60; ++step) {
    // Steps 9, 19 and so on make 2000 changes, as many as there are cells, though some hit the
    // same cell twice. The other steps make 0 to 39, so both near-full repaints and sparse ones
    // occur.
    int changes = step % 10 == 9 ? 2000 : static_cast<int>(random() % 40);
    for (int i = 0; i < changes; ++i) {
      auto& cell = frame.cells[random() % 25][random() % 80];
      // Steps 6, 13, 20 and so on write blanks only, which leaves runs of blanks among older text
      // for the painter to deal with.
      cell = step % 7 == 6 ? U' ' : cp437ToUnicode(static_cast<std::uint8_t>(random() % 256));
    }
    // Steps 12, 25, 38 and 51 blank the whole frame after the random changes, so those changes do
    // not survive.
    if (step % 13 == 12) {
      for (auto& row : frame.cells) row.fill(U' ');
    }
    frame.cursorVisible = random() % 2 == 0;
    frame.row = 1 + static_cast<int>(random() % 25);
    frame.column = 1 + static_cast<int>(random() % 80);
    terminal.feed(paintText(state, frame));
    SCOPED_TRACE(step);
    expectShows(terminal, frame);
    // Each frame is painted over the one before, so after one wrong frame the later steps would
    // only repeat the failure.
    if (HasFailure()) return;
  }
}

// The bytes pin the length and the virtual terminal pins the arrival; either alone would let a
// wrong move through. From 3,40 to 4,2, for example, CR LF and one step right take 5 bytes,
// against 6 for the absolute move to 4,2.
TEST(Painter, CursorMovesAreTheShortestAndArriveWhereAsked) {
  struct Move {
    int fromRow, fromColumn, toRow, toColumn;
    std::string bytes;
  };
  // A starting row of 0 means that the cursor's place is not known, so only an absolute move will
  // do. In those moves a parameter of 1 is left out: 1,27 becomes ESC [ ; 27 H, and 12,1 becomes
  // ESC [ 12 H.
  const Move moves[] = {
      {0, 0, 1, 1, "\x1b[H"},  {0, 0, 1, 27, "\x1b[;27H"}, {0, 0, 12, 1, "\x1b[12H"},   {0, 0, 12, 13, "\x1b[12;13H"},
      {3, 40, 3, 1, "\r"},     {3, 40, 4, 1, "\r\n"},      {3, 40, 3, 41, "\x1b[C"},    {3, 40, 3, 52, "\x1b[12C"},
      {3, 40, 3, 39, "\b"},    {3, 40, 3, 30, "\x1b[10D"}, {3, 40, 4, 2, "\r\n\x1b[C"}, {3, 40, 20, 5, "\x1b[20;5H"},
      {24, 80, 25, 1, "\r\n"}, {7, 7, 7, 7, ""},
  };
  for (const auto& m : moves) {
    EXPECT_EQ(cursorMove(m.fromRow, m.fromColumn, m.toRow, m.toColumn), m.bytes)
        << m.fromRow << "," << m.fromColumn << " -> " << m.toRow << "," << m.toColumn;
    VirtualScreen terminal(25, 80);
    terminal.feed(ENTER_TERMINAL);
    if (m.fromRow > 0) terminal.feed(cursorMove(0, 0, m.fromRow, m.fromColumn));
    terminal.feed(cursorMove(m.fromRow, m.fromColumn, m.toRow, m.toColumn));
    EXPECT_EQ(terminal.cursor(), std::pair(m.toRow, m.toColumn));
  }
}

// Both replies carry the kitty OK; only the first has a 4, the sign for sixel, among its device
// attributes. The second call on the same painter also shows that new replies replace the earlier
// choice.
TEST(PainterGraphics, SixelWhereBothPicturesAreShownKittyWhereOnlyItIs) {
  Painter painter;
  painter.setGraphicsReplies(parseGraphicsReplies("\x1b_Gi=31;OK\x1b\\\x1b[?62;4;22c"));
  EXPECT_EQ(painter.graphics(), Painter::Graphics::Sixel) << "sixel where both are shown";
  painter.setGraphicsReplies(parseGraphicsReplies("\x1b_Gi=31;OK\x1b\\\x1b[?62;22c"));
  EXPECT_EQ(painter.graphics(), Painter::Graphics::Kitty);
}

// A graphics screen with one full-width line at pixel row 100, drawn with the pen as a new Screen
// has it.
Screen graphicsScreen() {
  Screen screen;
  screen.mode = DisplayMode::Graphics;
  screen.cursorVisible = false;
  for (int x = 0; x < 640; ++x) screen.setPixel(x, 100);
  return screen;
}

// Follows one painter from text to picture and back. The graphics query is wanted only until the
// replies are in, so setGraphicsReplies must come before the first chart is painted.
TEST(PainterGraphics, SixelTerminalsGetOneImageAtHomeAndNothingWhileItStays) {
  Painter painter;
  VirtualScreen terminal(25, 80);
  Screen text = menuLikeScreen();
  terminal.feed(painter.paint(text));
  Screen graphics = graphicsScreen();
  ASSERT_TRUE(painter.needsGraphicsQuery(graphics));
  GraphicsReplies replies = parseGraphicsReplies("\x1b[?2;0;640;200S\x1b[?62;4c");
  painter.setGraphicsReplies(replies);
  EXPECT_FALSE(painter.needsGraphicsQuery(graphics));
  EXPECT_EQ(painter.paint(graphics),
            "\x1b[0;37;40m\x1b[2J\x1b[?80h\x1b[H" + encodeSixel(graphics, 640, 200) + "\x1b[?25l")
      << "the cells beside the picture erased first, the cursor hidden again after it";
  EXPECT_EQ(painter.paint(graphics), "");
  graphics.setPixel(3, 3);
  std::string image = painter.paint(graphics);
  // A changed picture is sent whole again but without the erase that went before the first one, as
  // the new image covers the old one.
  EXPECT_EQ(image, "\x1b[?80h\x1b[H" + encodeSixel(graphics, 640, 200) + "\x1b[?25l");
  terminal.feed(image);

  // Back in text mode every cell is painted again over an erased window.
  terminal.feed(painter.paint(text));
  expectShows(terminal, frameOf(text));
}

TEST(PainterGraphics, OtherTerminalsGetTheCellsOfTheGraphicsScreen) {
  Painter painter;
  Screen graphics = graphicsScreen();
  painter.setGraphicsReplies(parseGraphicsReplies("\x1b[?62;22c"));
  VirtualScreen terminal(25, 80);
  terminal.feed(painter.paint(graphics));
  TextFrame expected;
  expected.cells = graphicsCells(graphics);
  expectShows(terminal, expected);
  // Pixel row 100 falls in text row 13, as a cell is 200 / 25 = 8 pixels high and 100 / 8 = 12
  // counted from 0. Without this check the test would also pass if both sides were blank.
  EXPECT_NE(terminal.row(13), std::string(80, ' '));  // the line through pixel row 100
}

// Found by fuzzing: a window that claims 65535x65535 cells made the cell chart gigabytes large.
TEST(PainterGraphics, CellsOfAHugeWindowGrowNoFurtherThanTheBitmapHasPixels) {
  Screen graphics = graphicsScreen();
  std::string frames[2];
  const WindowSize windows[2] = {{100, 320, 0, 0}, {65535, 65535, 0, 0}};
  for (int i = 0; i < 2; ++i) {
    // Each window gets a fresh painter, so both outputs are first frames. With a shared one the
    // second would hold only changes and could not equal the first. At 320x100 cells each cell
    // stands for 2 by 2 pixels of the 640x200 bitmap.
    Painter painter;
    painter.setWindow(windows[i]);
    painter.setGraphicsReplies(parseGraphicsReplies("\x1b[?62;22c"));
    frames[i] = painter.paint(graphics);
  }
  EXPECT_EQ(frames[1], frames[0]) << "four times the cells each way, as in a 320x100 window";
}

// A screen painted ahead while the menu waits is taken only where it shows as the screen that
// comes and the painter is still as it was; its bytes and the painter after them are then those
// of painting that screen there and then.
TEST(PaintedAhead, TakenOnlyForAScreenThatShowsAlikeAndThenAsPaintedThereAndThen) {
  struct Terminal {
    const char* what;
    const char* replies;
    WindowSize window;
  } terminals[] = {
      {"sixel", "\x1b[?2;0;640;200S\x1b[?62;4c", WindowSize{25, 80, 640, 200}},
      {"sixel enlarged", "\x1b[?2;0;1280;800S\x1b[?62;4c", WindowSize{50, 160, 1280, 800}},
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", WindowSize{25, 80, 640, 400}},
      {"cells", "\x1b[?62;22c", WindowSize{25, 80, 0, 0}},
      {"cells in 24 rows", "\x1b[?62;22c", WindowSize{24, 80, 0, 0}},
      {"cells enlarged", "\x1b[?62;22c", WindowSize{50, 160, 0, 0}},
  };
  // Each change is made to a copy of the screen painted ahead. All but "nothing" must lead to a
  // refusal, even the two that move a cursor which is hidden.
  struct Change {
    const char* what;
    void (*change)(Screen&);
  } changes[] = {
      {"nothing", [](Screen&) {}},
      {"a pixel set in the plain ink",
       [](Screen& s) {
         // The copy's pen still holds the first curve's ink, so the plain ink has to be set here.
         // The pixel was off before: the diagonal passes column 320 at row 320 % 200 = 120, not 7.
         s.pen.ink = PLAIN_INK;
         s.setPixel(320, 7);
       }},
      {"a curve's pixel in another ink",
       [](Screen& s) {
         // The pixel at 5,100 is already on, as part of the full-width line, so only its ink
         // changes. A comparison of the pixels alone would miss it.
         s.pen.ink = curveInk(2);
         s.setPixel(5, 100);
       }},
      {"a character", [](Screen& s) { s.cells[24][3] = 'x'; }},
      {"the cursor shown", [](Screen& s) { s.cursorVisible = true; }},
      {"the cursor moved along", [](Screen& s) { s.column = 9; }},
      {"the cursor moved down", [](Screen& s) { s.row = 3; }},
      {"text mode", [](Screen& s) { s.mode = DisplayMode::Text; }},
  };
  Screen likely = graphicsScreen();
  likely.pen.ink = curveInk(0);
  // A diagonal in the first curve's ink that starts again at the top at columns 200, 400 and 600,
  // so that it touches every pixel row.
  for (int x = 0; x < 640; ++x) likely.setPixel(x, x % 200);
  for (const Terminal& t : terminals) {
    for (const Change& c : changes) {
      SCOPED_TRACE(std::string(t.what) + ", " + c.what);
      Screen shown = likely;
      c.change(shown);
      Painter painter(CharacterSet::Utf8, true);
      painter.setWindow(t.window);
      painter.setGraphicsReplies(parseGraphicsReplies(t.replies));
      // The menu is painted before anything is painted ahead, so the painter remembers a text
      // screen and the bytes must include the change from text to graphics.
      painter.paint(menuLikeScreen());
      const std::unique_ptr<PaintedAhead> ahead = paintAhead(painter, likely);
      ASSERT_NE(ahead, nullptr);
      Painter afresh = painter;
      const std::string expected = afresh.paint(shown);
      // This copy is made before the take, so it still matches the state that was painted ahead
      // from. The second take below can then fail only because the bytes are used up, not because
      // the painter has moved on.
      Painter again = painter;
      const std::optional<std::string> taken = takePaintedAhead(*ahead, painter, shown);
      if (std::string_view(c.what) == "nothing") {
        ASSERT_TRUE(taken.has_value());
        EXPECT_EQ(*taken, expected);
        EXPECT_TRUE(painter == afresh) << "the painter as after painting the screen";
        EXPECT_FALSE(takePaintedAhead(*ahead, again, shown).has_value()) << "taken once";
      } else {
        EXPECT_FALSE(taken.has_value());
        // `afresh` has painted the screen and `painter` must not have, so after a refusal the two
        // have to differ. The caller can then still paint the screen in the usual way.
        EXPECT_FALSE(painter == afresh) << "the painter left as it was";
      }
    }
  }
}

// What was painted ahead from one memory of the terminal is not taken by another, and nothing is
// painted ahead before the terminal has said which pictures it shows.
TEST(PaintedAhead, NotTakenOnceThePainterHasMovedOnNorMadeBeforeTheGraphicsReplies) {
  // The same chart is painted ahead and asked for, so a refusal can come only from the change to
  // the painter in between.
  const Screen chart = graphicsScreen();
  struct Move {
    const char* what;
    void (*move)(Painter&);
  } moves[] = {
      {"a resize",
       [](Painter& p) {
         p.setWindow(WindowSize{50, 160, 1280, 800});
       }},
      {"late replies", [](Painter& p) { p.setGraphicsReplies(parseGraphicsReplies("\x1b[?62;22c")); }},
      {"another screen painted",
       [](Painter& p) {
         Screen other = menuLikeScreen();
         other.cells[0][0] = 'Q';
         p.paint(other);
       }},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.what);
    Painter painter;
    painter.setGraphicsReplies(parseGraphicsReplies("\x1b[?2;0;640;200S\x1b[?62;4c"));
    painter.paint(menuLikeScreen());
    const std::unique_ptr<PaintedAhead> ahead = paintAhead(painter, chart);
    ASSERT_NE(ahead, nullptr);
    m.move(painter);
    EXPECT_FALSE(takePaintedAhead(*ahead, painter, chart).has_value());
  }
  EXPECT_EQ(paintAhead(Painter(), chart), nullptr);
}

// In 24 rows the text screen shows rows 1 to 24 while row 25 is blank and the cursor is not on
// it; else rows 2 to 25, unless the cursor is on row 1.
TEST(PainterWindow, In24RowsTheViewFollowsRow25) {
  // firstRowShown is the screen row expected in the window's top row. With 2, window row 24 shows
  // screen row 25 and screen row 1 is out of view.
  struct Case {
    const char* what;
    bool row25Written;
    int cursorRow;
    int firstRowShown;
  } cases[] = {
      {"row 25 blank", false, 12, 1},
      {"row 25 written", true, 12, 2},
      {"the cursor on row 25", false, 25, 2},
      {"row 25 written, the cursor on row 1", true, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Screen screen = menuLikeScreen();
    // Marks each row in column 1, from 'a' in row 1 to 'y' in row 25, so that one cell tells which
    // screen row a window row shows. The menu's texts start further right and leave the marks
    // alone.
    for (int r = 1; r <= SCREEN_ROWS; ++r) screen.cells[r - 1][0] = static_cast<std::uint8_t>('a' + r - 1);
    if (!c.row25Written) screen.cells[SCREEN_ROWS - 1][0] = ' ';
    screen.row = c.cursorRow;
    screen.column = 5;
    screen.cursorVisible = true;
    Painter painter;
    painter.setWindow(WindowSize{24, 80, 0, 0});
    VirtualScreen terminal(24, 80);
    terminal.feed(painter.paint(screen));
    for (int r = 1; r <= 24; ++r) {
      const int shown = r + c.firstRowShown - 1;
      EXPECT_EQ(terminal.cell(r, 1), shown == SCREEN_ROWS && !c.row25Written ? " " : std::string(1, 'a' + shown - 1))
          << "row " << r;
    }
    // The cursor shifts with the view: on screen row 25 with row 2 on top it must stand in window
    // row 25 - 2 + 1 = 24.
    EXPECT_EQ(terminal.cursor(), std::pair(c.cursorRow - c.firstRowShown + 1, 5));
  }
}

TEST(PainterWindow, ASmallWindowShowsANoticeAndGrowingBackPaintsEverything) {
  Painter painter;
  Screen text = menuLikeScreen();
  VirtualScreen terminal(25, 80);
  terminal.feed(painter.paint(text));
  painter.setWindow(WindowSize{20, 60, 0, 0});
  std::string notice = painter.paint(text);
  EXPECT_NE(notice.find(smallWindowNotice(WindowSize{20, 60, 0, 0})), std::string::npos);
  EXPECT_EQ(painter.paint(text), "");
  terminal.feed(notice);
  // Row 12 held "Enter Selection" before, so a blank row shows that the notice erased the old
  // screen and did not just write over part of it.
  EXPECT_EQ(terminal.row(12), std::string(80, ' '));

  painter.setWindow(WindowSize{25, 80, 0, 0});
  terminal.feed(painter.paint(text));
  expectShows(terminal, frameOf(text));
}

// ---------------------------------------------------------------------------------------------
// SENT_SEQUENCES against what is sent

// The control functions in `bytes`, each whole, in ECMA-48's grammar: CSI with its parameters
// and final byte, DCS up to its ST, ESC with its intermediates and final byte, and each C0
// control alone. Printable characters (UTF-8 and ASCII) are skipped. A sequence the bytes leave
// unfinished is a failure.
std::vector<std::string> controlFunctions(std::string_view bytes) {
  std::vector<std::string> found;
  std::size_t at = 0;
  // Tests the bounds along with the value, so the scans below stop at the end of the bytes by
  // themselves. The cast keeps bytes from 0x80 up from turning negative where char is signed.
  auto inRange = [&](std::size_t i, int low, int high) {
    return i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= low &&
           static_cast<unsigned char>(bytes[i]) <= high;
  };
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte >= 0x20 && byte != 0x7F) {
      ++at;
      continue;
    }
    // A control other than ESC enters none of the branches below and is stored as this single
    // byte. The string and CSI branches must come before the plain ESC one, because '_', '[' and
    // 'P' are also in its range of final bytes.
    std::size_t end = at + 1;
    if (byte == 0x1B && inRange(end, '_', '_')) {  // APC: a string up to ST, whatever it holds
      const std::size_t terminator = bytes.find("\x1b\\", end);
      if (terminator == std::string_view::npos) {
        ADD_FAILURE() << "an application program command without ST at byte " << at;
        return found;
      }
      end = terminator + 2;
    } else if (byte == 0x1B && (inRange(end, '[', '[') || inRange(end, 'P', 'P'))) {
      const bool string = bytes[end] == 'P';
      ++end;
      while (inRange(end, 0x30, 0x3F)) ++end;  // parameters
      while (inRange(end, 0x20, 0x2F)) ++end;  // intermediates
      if (!inRange(end, 0x40, 0x7E)) {
        ADD_FAILURE() << "an unfinished control sequence at byte " << at;
        return found;
      }
      ++end;
      if (string) {
        const std::size_t terminator = bytes.find("\x1b\\", end);
        if (terminator == std::string_view::npos) {
          ADD_FAILURE() << "a device control string without ST at byte " << at;
          return found;
        }
        end = terminator + 2;
      }
    } else if (byte == 0x1B) {
      while (inRange(end, 0x20, 0x2F)) ++end;
      if (!inRange(end, 0x30, 0x7E)) {
        ADD_FAILURE() << "an unfinished escape sequence at byte " << at;
        return found;
      }
      ++end;
    }
    found.emplace_back(bytes.substr(at, end - at));
    at = end;
  }
  return found;
}

// `bytes` with every control and non-ASCII byte as \xNN, for a message.
std::string visible(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      out += c;
    } else {
      // Room for the backslash, the x, two digits and the closing zero.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

// Cuts a form at its single spaces. For the last word find returns npos, which min turns into the
// length, and the loop then ends. An empty form gives no words, so isOfForm, which takes the
// first, must not be given one.
std::vector<std::string> wordsOf(std::string_view form) {
  std::vector<std::string> words;
  for (std::size_t at = 0; at < form.size();) {
    const std::size_t space = std::min(form.find(' ', at), form.size());
    words.emplace_back(form.substr(at, space - at));
    at = space + 1;
  }
  return words;
}

// Keeps empty parts: ";10" gives "" and "10". An empty text gives one empty part, not none, which
// is why parametersFit tests for empty before calling it.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (std::size_t at = 0;;) {
    const std::size_t next = text.find(separator, at);
    parts.emplace_back(text.substr(at, next == std::string_view::npos ? next : next - at));
    if (next == std::string_view::npos) return parts;
    at = next + 1;
  }
}

// Whether the parameters of a sent sequence ("5;10", "", "?25") fit those of a form's words
// ("n ; n", "? 25"): a number where the form says n, the same number where it gives one, and
// only defaults left out.
bool parametersFit(std::string_view sent, const std::vector<std::string>& formWords) {
  // Joins the words without their spaces, so "n", ";", "n" becomes "n;n" and can be split like the
  // sent parameters.
  std::string form;
  for (const auto& word : formWords) form += word;
  const bool formPrivate = !form.empty() && std::string_view("<=>?").find(form[0]) != std::string_view::npos;
  const bool sentPrivate = !sent.empty() && std::string_view("<=>?").find(sent[0]) != std::string_view::npos;
  if (formPrivate != sentPrivate || (formPrivate && form[0] != sent[0])) return false;
  if (formPrivate) {
    form.erase(0, 1);
    sent.remove_prefix(1);
  }
  const std::vector<std::string> wanted = form.empty() ? std::vector<std::string>{} : split(form, ';');
  const std::vector<std::string> given = sent.empty() ? std::vector<std::string>{} : split(sent, ';');
  if (given.size() > wanted.size()) return false;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    // A parameter left off the end counts as empty, and an empty one passes as a number: "5" fits
    // "n;n". Where the form gives a number it must be there in full, so ESC [ m does not fit "CSI
    // 0 m".
    const std::string number = i < given.size() ? given[i] : "";
    const bool digits = number.find_first_not_of("0123456789") == std::string::npos;
    if (wanted[i] == "n" ? !digits : number != wanted[i]) return false;
  }
  return true;
}

// Whether `sent`, one control function, is of the form `form` ("CSI n ; n H", "ESC ( 0", "CR",
// "APC Ga=T, ... ST": the string's start, any data, ST; without "..." the whole string).
bool isOfForm(std::string_view sent, std::string_view form) {
  const std::vector<std::string> words = wordsOf(form);
  const std::string& kind = words.front();
  if (kind == "APC") {
    if (words.size() < 3 || words.back() != "ST" || !sent.starts_with("\x1b_") || !sent.ends_with("\x1b\\"))
      return false;
    // Drops the two bytes of the introducer and the two of ST. The tests above guarantee that both
    // are there, so the length cannot go below zero.
    const std::string_view body = sent.substr(2, sent.size() - 4);
    const bool anyData = words[words.size() - 2] == "...";
    return anyData ? body.starts_with(words[1]) && words.size() == 4 : body == words[1] && words.size() == 3;
  }
  if (kind == "BS" || kind == "CR" || kind == "LF") {
    return words.size() == 1 && sent == std::string(1, kind == "BS" ? '\b' : kind == "CR" ? '\r' : '\n');
  }
  if (kind == "ESC") {
    std::string expected = "\x1b";
    for (std::size_t i = 1; i < words.size(); ++i) expected += words[i];
    return sent == expected;
  }
  const bool string = kind == "DCS";
  if (kind != "CSI" && !string) return false;
  const std::string introducer = string ? "\x1bP" : "\x1b[";
  if (!sent.starts_with(introducer)) return false;
  sent.remove_prefix(introducer.size());
  // The form's words: parameters, the final byte, and for a string "..." and "ST".
  const std::size_t finalWord = words.size() - (string ? 3 : 1);
  // For "CSI n ; n H" the final byte is word 4 of 0 to 4. For "DCS 0 ; 0 ; 0 q ... ST" it is word
  // 6 of 0 to 8, with the data and ST after it.
  if (string && (words[finalWord + 1] != "..." || words[finalWord + 2] != "ST")) return false;
  const std::size_t finalByte = sent.find_first_not_of("0123456789:;<=>?");
  if (finalByte == std::string_view::npos || sent.substr(finalByte, 1) != words[finalWord]) return false;
  // Nothing may follow the final byte of a CSI, while a DCS goes on with data that is not
  // compared.
  if (!string && finalByte + 1 != sent.size()) return false;
  return parametersFit(sent.substr(0, finalByte), {words.begin() + 1, words.begin() + static_cast<long>(finalWord)});
}

// Tries the matcher itself, as the test against SENT_SEQUENCES is worth no more than it: a matcher
// that took too much would let unlisted sequences pass. Hence the many near misses, such as a
// missing "?" or one parameter too many.
TEST(SentSequences, TheFormsReadAsTheSequencesTheyName) {
  struct Case {
    std::string_view sent, form;
    bool fits;
  };
  const Case cases[] = {
      {"\x1b[5;10H", "CSI n ; n H", true},
      {"\x1b[H", "CSI n ; n H", true},
      {"\x1b[;10H", "CSI n ; n H", true},
      {"\x1b[5H", "CSI n ; n H", true},
      {"\x1b[1;2;3H", "CSI n ; n H", false},
      {"\x1b[5;10f", "CSI n ; n H", false},
      {"\x1b[?25l", "CSI ? 25 l", true},
      {"\x1b[25l", "CSI ? 25 l", false},
      {"\x1b[>0q", "CSI ? 0 q", false},
      {"\x1b[0m", "CSI 0 ; 37 ; 40 m", false},
      {"\x1b[m", "CSI 0 m", false},
      {"\x1b[c", "CSI c", true},
      {"\x1b[1c", "CSI c", false},
      {"\x1b(0", "ESC ( 0", true},
      {"\x1b(B", "ESC ( 0", false},
      {"\r", "CR", true},
      {"\n", "CR", false},
      {"\x1bP0;0;0q\"1;1;8;8#0!8~\x1b\\", "DCS 0 ; 0 ; 0 q ... ST", true},
      {"\x1bPq~\x1b\\", "DCS 0 ; 0 ; 0 q ... ST", false},
      {"\x1b_Ga=T,i=1,q=2,f=24;AAAA\x1b\\", "APC Ga=T,i=1,q=2, ... ST", true},
      {"\x1b_Gm=0;AAAA\x1b\\", "APC Ga=T,i=1,q=2, ... ST", false},
      {"\x1b_Ga=d,q=2\x1b\\", "APC Ga=d,q=2 ST", true},
      {"\x1b_Ga=d,q=2,d=a\x1b\\", "APC Ga=d,q=2 ST", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isOfForm(c.sent, c.form), c.fits) << visible(c.sent) << " as " << c.form;
  }
  // The letters between the sequences must vanish, and each ST must stay with its string, not
  // appear as an escape of its own. The name hides the function split in this test.
  const std::vector<std::string> split =
      controlFunctions("ab\x1b[?25lc\x1b(0q\x1b(B\r\n\x1bP0q#~\x1b\\d\b\x1b_Gm=0;\x1b\\");
  EXPECT_EQ(split, (std::vector<std::string>{"\x1b[?25l", "\x1b(0", "\x1b(B", "\r", "\n", "\x1bP0q#~\x1b\\", "\b",
                                             "\x1b_Gm=0;\x1b\\"}));
}

// Frames that between them make the painter send all it can: text of every code in every
// character set, cursor moves of each kind, the cell chart with every curve's colour at one
// and at twice the cells, a sixel picture with and without its last row as cells, the small-window notice.
std::vector<std::string> representativeOutput() {
  std::vector<std::string> out = {std::string(ENTER_TERMINAL), std::string(LEAVE_TERMINAL),
                                  std::string(GRAPHICS_QUERY)};
  Screen text;
  text.mode = DisplayMode::Text;
  for (int code = 0; code < 256; ++code) text.cells[code / 80][code % 80] = static_cast<std::uint8_t>(code);
  HeadlessTerminal nobody;
  Console chart(nobody);
  setScreenMode(chart, DisplayMode::Graphics);
  printAt(chart, 2, 10, "Response in dB");
  for (int x = 0; x < GRAPHICS_WIDTH; x += 80) drawLine(chart, static_cast<float>(x), 0, static_cast<float>(x), 183);
  drawLine(chart, 0, 91, 639, 91);
  for (int curve = 0; curve < MOST_CURVES; ++curve) {
    setPen(chart, curveInk(curve));
    // The curves run from y = 10 + 8c to 150 - 8c, so all of them cross halfway, at y = 80. Cells
    // there hold several inks at once.
    drawLine(chart, 3, static_cast<float>(10 + 8 * curve), 630, static_cast<float>(150 - 8 * curve));
  }
  chart.screen.cursorVisible = false;
  const WindowSize windows[] = {{25, 80, 640, 200}, {50, 160, 1280, 800}};
  for (CharacterSet set : {CharacterSet::Utf8, CharacterSet::DecLineDrawing, CharacterSet::LinuxConsole}) {
    for (const WindowSize& window : windows) {
      Painter painter(set, true);
      painter.setWindow(window);
      out.push_back(painter.paint(text));
      out.push_back(painter.paint(chart.screen));
      // The chart is painted once before the replies and once after replies that offer no
      // pictures. The same painter then returns to the text, so the changes between the screens
      // are in the output too.
      painter.setGraphicsReplies(parseGraphicsReplies("\x1b[?62;22c"));
      out.push_back(painter.paint(chart.screen));
      out.push_back(painter.paint(text));
    }
    // The two rounds differ only in the terminal's name in the replies, so any difference in their
    // output comes from that name.
    for (const char* terminalName : {"\x1bP>|XTerm(379)\x1b\\", ""}) {
      Painter painter(set, true);
      out.push_back(painter.paint(text));
      painter.setGraphicsReplies(parseGraphicsReplies(std::string(terminalName) + "\x1b[?2;0;640;400S\x1b[?62;4c"));
      out.push_back(painter.paint(chart.screen));
    }
    // kitty, in a window large enough for an image of several parts; taken off for the text.
    Painter kitty(set, true);
    kitty.setWindow(windows[1]);
    out.push_back(kitty.paint(text));
    kitty.setGraphicsReplies(parseGraphicsReplies("\x1b_Gi=31;OK\x1b\\\x1b[?62;22c"));
    out.push_back(kitty.paint(chart.screen));
    out.push_back(kitty.paint(text));
    Painter small(set, false);
    small.setWindow(WindowSize{24, 80, 0, 0});
    out.push_back(small.paint(text));
  }
  // The cursor from one place to another on a screen that stays: each kind of move.
  TerminalState state;
  TextFrame frame;
  frame.cursorVisible = true;
  // The output is dropped on purpose: this call only fills `state`, so that the frames after it
  // differ by nothing but the cursor.
  paintText(state, frame);
  // The order matters, as each place is reached from the one before: 5,10 to 5,1 goes back to the
  // start of the row, 5,30 to 5,29 is one step left, and 5,20 to 6,1 goes to the start of the next
  // row.
  for (auto [row, column] : {std::pair{5, 10}, {5, 1}, {5, 30}, {5, 29}, {5, 20}, {6, 1}, {7, 40}, {20, 1}}) {
    frame.row = row;
    frame.column = column;
    out.push_back(paintText(state, frame));
  }
  return out;
}

TEST(SentSequences, EverySequenceSentIsListedAndEveryListedOneIsSent) {
  // Holds views of the table's own forms, which outlive the loops. The unlisted sequences are
  // copied instead, because the strings they come from are gone after each round; the set also
  // reports each of them once.
  std::set<std::string_view> formsSeen;
  std::set<std::string> unlisted;
  for (const std::string& bytes : representativeOutput()) {
    for (const std::string& sent : controlFunctions(bytes)) {
      bool listed = false;
      for (const SentSequence& entry : SENT_SEQUENCES) {
        // The search goes on after a match, since a sequence may fit more than one form and each
        // of them then counts as sent.
        if (!isOfForm(sent, entry.form)) continue;
        listed = true;
        formsSeen.insert(entry.form);
      }
      if (!listed) unlisted.insert(sent);
    }
  }
  for (const std::string& sent : unlisted) ADD_FAILURE() << "sent but not in SENT_SEQUENCES: " << visible(sent);
  // The other direction: a form that no frame produced fails too. A new entry in the table
  // therefore needs a frame in representativeOutput that sends it.
  for (const SentSequence& entry : SENT_SEQUENCES) {
    EXPECT_TRUE(formsSeen.contains(entry.form)) << "listed but sent by no frame here: " << entry.form;
  }
}

}  // namespace
}  // namespace mirto
