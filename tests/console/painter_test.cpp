/*
 * Feeds the painter's bytes to a VirtualScreen and compares its cells and cursor with the frame
 * that was painted, or compares the bytes themselves where their exact form matters. The paintText
 * tests carry one TerminalState from call to call, so each output fits only a terminal that stands
 * as the earlier frames left it. The graphics tests follow the path from reply bytes through the
 * pixel area to the image layout, first as separate functions on tables of cases, then through a
 * Painter. A Painter gets its window size and graphics replies before paint, and what it returns
 * depends on what it painted last.
 */
#include "console/painter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "console/cp437.h"
#include "console/graphics_view.h"
#include "console/sixel_encoder.h"
#include "support/pty_session.h"

namespace mirto {
namespace {

using testing::VirtualScreen;

// VirtualScreen gives the content of a cell as UTF-8 text while a TextFrame holds code points, so
// the frame's side is encoded before the two are compared.
std::string utf8(char32_t c) {
  std::string out;
  appendUtf8(out, c);
  return out;
}

// The terminal shows `frame` in its top-left cells, grey on black, with its cursor.
void expectShows(const VirtualScreen& terminal, const TextFrame& frame) {
  // Each differing cell is counted but only the first five are reported: a frame that is wrong in
  // 2000 cells gives five messages, then the total from the check after the loops. The increment
  // stands behind the comparison, so equal cells leave the count alone.
  int wrong = 0;
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) {
      if (terminal.cell(r, c) != utf8(frame.cells[r - 1][c - 1]) && ++wrong <= 5) {
        ADD_FAILURE() << "cell " << r << "," << c << ": " << terminal.cell(r, c) << " instead of "
                      << utf8(frame.cells[r - 1][c - 1]);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(terminal.cursorVisible(), frame.cursorVisible);
  // A hidden cursor may rest wherever the last write left it, so its position counts only while it
  // is shown.
  if (frame.cursorVisible) {
    EXPECT_EQ(terminal.cursor(), std::pair(frame.row, frame.column));
  }
}

TextFrame frameOf(const Screen& screen) { return textFrameOf(screen); }

// A mostly blank screen with the cursor hidden. Tests that compare exact bytes rely on the hidden
// cursor, since a shown one would have to be put back after each write.
Screen menuLikeScreen() {
  Screen screen;
  screen.mode = DisplayMode::Text;
  screen.cursorVisible = false;
  // Rows and columns count from 1 here and from 0 in the array, so put(3, 13, ...) starts at
  // cells[2][12]. There is no wrapping: a text has to end by column 80.
  auto put = [&](int row, int column, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) screen.cells[row - 1][column - 1 + i] = text[i];
  };
  put(1, 27, "Frequency Response Plotting");
  put(3, 13, "1 . . . . Enter New Data");
  put(12, 13, "Enter Selection");
  return screen;
}

TEST(Painter, FirstFrameErasesInGreyOnBlackAndWritesTheCells) {
  Screen screen = menuLikeScreen();
  TerminalState state;
  VirtualScreen terminal(25, 80);
  terminal.feed(ENTER_TERMINAL);
  terminal.feed(paintText(state, frameOf(screen)));
  expectShows(terminal, frameOf(screen));
  // The two corners are blank and 1,27 holds the first letter of the heading, so the colours are
  // sampled on erased cells as well as on written ones.
  for (auto [row, column] : {std::pair{1, 1}, {1, 27}, {25, 80}}) {
    EXPECT_EQ(terminal.foregroundIndex(row, column), 7);
    EXPECT_EQ(terminal.backgroundIndex(row, column), 0);
  }
}

TEST(Painter, LaterFramesWriteOnlyTheChangedCells) {
  Screen screen = menuLikeScreen();
  TerminalState state;
  VirtualScreen terminal(25, 80);
  // The first frame brings the state up to date; without it the next call would have the whole
  // screen to write.
  terminal.feed(paintText(state, frameOf(screen)));

  EXPECT_EQ(paintText(state, frameOf(screen)), "") << "an unchanged frame costs nothing";

  screen.cells[4][9] = 'X';  // row 5, column 10
  std::string bytes = paintText(state, frameOf(screen));
  EXPECT_EQ(bytes, "\x1b[5;10HX");
  terminal.feed(bytes);
  expectShows(terminal, frameOf(screen));

  // Writing X in column 10 left the cursor in column 11, which is index 10 of the row.
  screen.cells[4][10] = 'Y';  // right after the cursor: no move at all
  EXPECT_EQ(paintText(state, frameOf(screen)), "Y");
}

TEST(Painter, CellsOfEveryCodeIncludingTheLastCellAndTheLowGlyphs) {
  Screen screen;
  screen.mode = DisplayMode::Text;
  screen.cursorVisible = false;
  // The 256 codes fill rows 3 to 5 and the first 16 columns of row 6; code 80, for one, lands in
  // cell 4,1. Rows 1 and 25 stay free for the single cells set below.
  for (int i = 0; i < 256; ++i) screen.cells[2 + i / 80][i % 80] = static_cast<std::uint8_t>(i);
  screen.cells[24][79] = 0xC4;  // cell 25,80
  screen.cells[24][0] = 0x01;
  screen.cells[0][0] = 0x7F;
  TerminalState state;
  VirtualScreen terminal(25, 80);
  terminal.feed(ENTER_TERMINAL);
  terminal.feed(paintText(state, frameOf(screen)));
  expectShows(terminal, frameOf(screen));
  EXPECT_EQ(terminal.cell(25, 80), "\u2500");
  EXPECT_EQ(terminal.cell(25, 1), "\u263A");
  EXPECT_EQ(terminal.cell(1, 1), "\u2302");
  EXPECT_EQ(terminal.cell(3, 1), " ");  // code 0 is a blank

  // Writing cell 25,80 must not scroll: a second frame still lines up.
  screen.cells[0][1] = 'Q';
  // The last cell changes again so that the second frame has to write it too, after first moving
  // away from it to reach cell 1,2.
  screen.cells[24][79] = 0xCD;
  terminal.feed(paintText(state, frameOf(screen)));
  expectShows(terminal, frameOf(screen));
}

TEST(Painter, CursorIsShownHiddenAndPlacedAsTheModelSays) {
  Screen screen = menuLikeScreen();
  TerminalState state;
  VirtualScreen terminal(25, 80);
  terminal.feed(paintText(state, frameOf(screen)));
  EXPECT_FALSE(terminal.cursorVisible());

  screen.cursorVisible = true;
  // The bottom right corner is the extreme position: there is no column to its right and no row
  // below it.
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
  // The seed is fixed and the standard defines the generator's output, so a failing step fails
  // again on the next run. Plain remainders are used below because the library's distributions may
  // differ between platforms.
  std::mt19937 random(2718);
  TextFrame frame;
  TerminalState state;
  VirtualScreen terminal(25, 80);
  terminal.feed(ENTER_TERMINAL);
  for (int step = 0; step < 60; ++step) {
    // Steps 9, 19 and so on make as many changes as there are cells, though repeats leave some
    // cells untouched. The others make 0 to 39, and with none only the cursor may differ.
    int changes = step % 10 == 9 ? 2000 : static_cast<int>(random() % 40);
    for (int i = 0; i < changes; ++i) {
      auto& cell = frame.cells[random() % 25][random() % 80];
      // In steps 6, 13, 20 and so on the changes are all blanks, which punches holes in the text
      // instead of adding to it.
      cell = step % 7 == 6 ? U' ' : cp437ToUnicode(static_cast<std::uint8_t>(random() % 256));
    }
    // Steps 12, 25, 38 and 51 blank the whole frame after their changes, so the painter goes from
    // a filled screen to an empty one.
    if (step % 13 == 12) {
      for (auto& row : frame.cells) row.fill(U' ');
    }
    frame.cursorVisible = random() % 2 == 0;
    frame.row = 1 + static_cast<int>(random() % 25);
    frame.column = 1 + static_cast<int>(random() % 80);
    terminal.feed(paintText(state, frame));
    SCOPED_TRACE(step);
    expectShows(terminal, frame);
    // Each frame is painted over the one before, so after a first mismatch the later steps would
    // mostly repeat it.
    if (HasFailure()) return;
  }
}

TEST(Painter, CursorMovesAreTheShortestAndArriveWhereAsked) {
  struct Move {
    // A start of 0,0 means that the cursor's position is not known, so only an absolute move will
    // do.
    int fromRow, fromColumn, toRow, toColumn;
    std::string bytes;
  };
  // Shortest is counted in bytes: from 3,40 to 4,2 a new line and one step right take 5, the
  // absolute move 6. Row or column 1 is left out of an absolute move, as in the first three cases.
  const Move moves[] = {
      {0, 0, 1, 1, "\x1b[H"},       {0, 0, 1, 27, "\x1b[;27H"},  {0, 0, 12, 1, "\x1b[12H"},
      {0, 0, 12, 13, "\x1b[12;13H"}, {3, 40, 3, 1, "\r"},        {3, 40, 4, 1, "\r\n"},
      {3, 40, 3, 41, "\x1b[C"},     {3, 40, 3, 52, "\x1b[12C"},  {3, 40, 3, 39, "\b"},
      {3, 40, 3, 30, "\x1b[10D"},   {3, 40, 4, 2, "\r\n\x1b[C"}, {3, 40, 20, 5, "\x1b[20;5H"},
      {24, 80, 25, 1, "\r\n"},      {7, 7, 7, 7, ""},
  };
  for (const auto& m : moves) {
    EXPECT_EQ(cursorMove(m.fromRow, m.fromColumn, m.toRow, m.toColumn), m.bytes)
        << m.fromRow << "," << m.fromColumn << " -> " << m.toRow << "," << m.toColumn;
    VirtualScreen terminal(25, 80);
    terminal.feed(ENTER_TERMINAL);
    // The terminal is put at the starting cell first, since a relative move arrives only from
    // there. With an unknown start it stays where it is.
    if (m.fromRow > 0) terminal.feed(cursorMove(0, 0, m.fromRow, m.fromColumn));
    terminal.feed(cursorMove(m.fromRow, m.fromColumn, m.toRow, m.toColumn));
    EXPECT_EQ(terminal.cursor(), std::pair(m.toRow, m.toColumn));
  }
}

TEST(GraphicsReplies, TellSixelFromTheDeviceAttributesAndReadTheArea) {
  struct Reply {
    const char* what;
    std::string input;
    bool seen, sixel;
    int width, height;
    std::string other;
  };
  // In a reply ending in c the first number is the class and a 4 among the rest means sixel. In
  // one ending in S the second number is the status, and the area counts only when that is 0.
  // Bytes outside complete replies are kept in order: of the two c's in "4cc" the first ends the
  // reply and the second is a typed key.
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
    EXPECT_EQ(parsed.otherBytes, r.other) << r.what;
  }
}

TEST(GraphicsReplies, XTVersionNamesTheTerminalAndIsNoKey) {
  // The name runs up to the closing escape and backslash; the x right behind them is the first
  // byte outside the reply and so counts as typed.
  GraphicsReplies parsed = parseGraphicsReplies("\x1b[?2;0;640;400S\x1bP>|XTerm(379)\x1b\\x\x1b[?63;1;4c");
  EXPECT_EQ(parsed.terminalName, "XTerm(379)");
  EXPECT_EQ(parsed.otherBytes, "x");
  EXPECT_TRUE(parsed.sixel);
}

GraphicsReplies areaReply(int width, int height) {
  GraphicsReplies replies;
  replies.areaWidth = width;
  replies.areaHeight = height;
  return replies;
}

// The whole window, each report bounded by the other and by 64x128-pixel cells.
TEST(GraphicsReplies, SixelAreaIsTheWholeWindowWithinSaneBounds) {
  const GraphicsReplies none;
  // Width and height are bounded separately: a reply of 1000x1000 and a window of 1200x600 give
  // 1000x600. Zero stands for not reported. A WindowSize lists rows before columns and then width
  // before height, while a PixelSize starts with the width.
  struct Case {
    const char* what;
    GraphicsReplies replies;
    WindowSize window;
    PixelSize area;
  } cases[] = {
      {"reported area alone", areaReply(1200, 600), {25, 80, 0, 0}, {1200, 600}},
      {"reported area of a larger window", areaReply(1200, 600), {50, 120, 0, 0}, {1200, 600}},
      {"window pixels alone", none, {25, 80, 800, 400}, {800, 400}},
      {"the smaller of the two", areaReply(1000, 1000), {30, 100, 1200, 600}, {1000, 600}},
      {"nothing known", none, {25, 80, 0, 0}, {640, 200}},
      {"a huge reply", areaReply(999999, 999999), {25, 80, 0, 0}, {80 * 64, 25 * 128}},
      {"a huge window", none, {25, 80, 65535, 65535}, {80 * 64, 25 * 128}},
  };
  for (const Case& c : cases) EXPECT_EQ(sixelArea(c.replies, c.window), c.area) << c.what;
}

// Whole factors, about twice as tall as wide; under xterm's rule the image ends in the band
// that first reaches the last text row, or the picture's own last row goes as characters.
TEST(SixelLayout, WholeFactorsThatFitAndXtermsLastRow) {
  // In 800x500 pixels the 640x200 bitmap fits once across and twice down, giving 640x400. In
  // 2000x400 three times across would fit, but only twice down, so it stays at one across to keep
  // the shape. Sixel bands are 6 pixels high: with xterm's 8x16 cells the last band of 400 rows
  // starts at 396, past the top of row 25 at 384, so the image stops at 384, which is 192 bitmap
  // rows doubled, and the last 8 go as characters.
  struct Case {
    const char* what;
    WindowSize window;
    bool xterm;
    SixelLayout layout;
  } cases[] = {
      {"8x8 cells", {25, 80, 640, 200}, false, {640, 200, 200, false}},
      {"8x16 cells", {25, 80, 640, 400}, false, {640, 400, 200, false}},
      {"8x17 cells", {25, 80, 640, 425}, false, {640, 400, 200, false}},
      {"10x20 cells", {25, 80, 800, 500}, false, {640, 400, 200, false}},
      {"6x13 cells: narrower than the bitmap", {25, 80, 480, 325}, false, {480, 200, 200, false}},
      {"7x7 cells: smaller than the bitmap", {25, 80, 560, 175}, false, {560, 175, 200, false}},
      {"160x50 of 8x16", {50, 160, 1280, 800}, false, {1280, 800, 200, false}},
      {"wide and low", {25, 200, 2000, 400}, false, {640, 400, 200, false}},
      {"xterm, 8x16: row 25 as characters", {25, 80, 640, 400}, true, {640, 384, 192, true}},
      {"xterm, 8x8: row 25 as characters", {25, 80, 640, 200}, true, {640, 192, 192, true}},
      {"xterm, 8x17: kept whole", {25, 80, 640, 425}, true, {640, 400, 200, false}},
      {"xterm, 10x20: kept whole", {25, 80, 800, 500}, true, {640, 400, 200, false}},
      {"xterm, 120x40 of 6x13: kept whole", {40, 120, 720, 520}, true, {640, 400, 200, false}},
      // 800 rows reach 16 pixels into row 50 (from 784): three times 200 is kept.
      {"xterm, 160x50 of 8x16: one factor less down", {50, 160, 1280, 800}, true, {1280, 600, 200, false}},
      // 9x16 cells are not the picture's 8x16: the picture keeps above row 25 at 640x200.
      {"xterm, 9x16", {25, 80, 720, 400}, true, {640, 200, 200, false}},
      // The last band of 200 rows starts at 198, of 400 at 396: exactly where the last text row
      // starts in 34 rows of 6 and of 12 pixels, so the image is kept. In 67 rows of 6 the
      // last row starts at 396 too, in 66 rows of 6 at 390, and 400 rows reach into it.
      {"xterm, 34 rows of 6: last band on the last row's top", {34, 80, 640, 204}, true, {640, 200, 200, false}},
      {"xterm, 34 rows of 12: last band on the last row's top", {34, 80, 640, 408}, true, {640, 400, 200, false}},
      {"xterm, 67 rows of 6: last band on the last row's top", {67, 80, 640, 402}, true, {640, 400, 200, false}},
      {"xterm, 66 rows of 6: one band too far", {66, 80, 640, 396}, true, {640, 200, 200, false}},
  };
  for (const Case& c : cases) {
    // The area is the window's own pixel size, so these cases test the layout alone, without the
    // bounds that sixelArea sets.
    const PixelSize area{c.window.widthPixels, c.window.heightPixels};
    EXPECT_EQ(sixelLayout(area, c.window, c.xterm), c.layout) << c.what;
  }
}

Screen graphicsScreen() {
  Screen screen;
  screen.mode = DisplayMode::Graphics;
  screen.cursorVisible = false;
  // One line across the full width; with 8 pixel rows to a text row, pixel row 100 falls in text
  // row 13.
  for (int x = 0; x < 640; ++x) screen.setPixel(x, 100);
  return screen;
}

TEST(PainterGraphics, SixelTerminalsGetOneImageAtHomeAndNothingWhileItStays) {
  Painter painter;
  VirtualScreen terminal(25, 80);
  Screen text = menuLikeScreen();
  // Text is painted first so that the graphics frame has old cells to clear away.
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
  // A single changed pixel sends the whole image again, but without the erase: the cells around it
  // are already blank.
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
  // The expected cells come from graphicsCells itself, so this makes sure that the line is really
  // there and that two blank screens have not been compared.
  EXPECT_NE(terminal.row(13), std::string(80, ' '));  // the line through pixel row 100
}

// Found by fuzzing: a window that claims 65535x65535 cells made the cell chart gigabytes large.
TEST(PainterGraphics, CellsOfAHugeWindowGrowNoFurtherThanTheBitmapHasPixels) {
  Screen graphics = graphicsScreen();
  std::string frames[2];
  const WindowSize windows[2] = {{100, 320, 0, 0}, {65535, 65535, 0, 0}};
  // Each window gets a new Painter, so both outputs are complete first frames and can be compared
  // byte for byte. At 320x100 cells each cell covers 2x2 pixels of the bitmap.
  for (int i = 0; i < 2; ++i) {
    Painter painter;
    painter.setWindow(windows[i]);
    painter.setGraphicsReplies(parseGraphicsReplies("\x1b[?62;22c"));
    frames[i] = painter.paint(graphics);
  }
  EXPECT_EQ(frames[1], frames[0]) << "four times the cells each way, as in a 320x100 window";
}

TEST(PainterWindow, ASmallWindowShowsANoticeAndGrowingBackPaintsEverything) {
  Painter painter;
  Screen text = menuLikeScreen();
  VirtualScreen terminal(25, 80);
  terminal.feed(painter.paint(text));
  painter.setWindow(WindowSize{20, 60, 0, 0});
  std::string notice = painter.paint(text);
  EXPECT_NE(notice.find(smallWindowNotice(WindowSize{20, 60, 0, 0})), std::string::npos);
  // The notice is not sent again while the window keeps its size.
  EXPECT_EQ(painter.paint(text), "");
  terminal.feed(notice);
  // Row 12 held "Enter Selection" before, so a blank row shows that the notice cleared the old
  // text.
  EXPECT_EQ(terminal.row(12), std::string(80, ' '));

  // The notice has replaced the text on the terminal, so the same screen as before must now be
  // written in full, not as a difference from the last text frame.
  painter.setWindow(WindowSize{25, 80, 0, 0});
  terminal.feed(painter.paint(text));
  expectShows(terminal, frameOf(text));
}

}  // namespace
}  // namespace mirto
