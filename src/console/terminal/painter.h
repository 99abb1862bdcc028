// The painter: brings the terminal from the frame it shows to the frame of the console model.
// Pure: frames in, bytes out; the terminal layer does the reading and writing.
// Every sequence it sends is in SENT_SEQUENCES below.
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/charset.h"
#include "console/console.h"
#include "console/terminal/graphics_replies.h"
#include "console/terminal/graphics_view.h"
#include "console/terminal/sixel_layout.h"

namespace mirto {

// Every sequence the program sends to the terminal (ECMA-48 and xterm's control sequences), in
// their notation: n is a number, and a number that is left out means its default (1 for the
// cursor's); "..." is the data of a string, ended by ST. Besides these the terminal gets only
// printable characters. painter_test holds every sequence the painter and the character writer
// send to this list, and every form in it to a frame that sends it.
struct SentSequence {
  std::string_view form;
  std::string_view meaning;
};
inline constexpr SentSequence SENT_SEQUENCES[] = {
    {"CSI ? 1049 h", "alternate screen on, the cursor saved"},
    {"CSI ? 1049 l", "alternate screen off, the cursor restored"},
    {"CSI ? 7 l", "autowrap off, so that writing cell 25,80 never scrolls"},
    {"CSI ? 7 h", "autowrap back on"},
    {"CSI ? 25 l", "cursor hidden"},
    {"CSI ? 25 h", "cursor shown"},
    {"CSI 0 ; 37 ; 40 m", "light grey on black"},
    {"CSI 0 m", "the user's colours back"},
    {"CSI 90 m", "dark grey: the cell chart's grid"},
    {"CSI 97 m", "white: the cell chart's first curve"},
    {"CSI 93 m", "yellow: its second curve"},
    {"CSI 96 m", "cyan: its third"},
    {"CSI 95 m", "magenta: its fourth"},
    {"CSI 92 m", "green: its fifth"},
    {"CSI 91 m", "red: its sixth"},
    {"CSI 94 m", "blue: its seventh"},
    {"CSI 33 m", "dark yellow: its eighth"},
    {"CSI 37 m", "light grey again"},
    {"CSI 2 J", "erase the window (in the current background colour)"},
    {"CSI n ; n H", "cursor to row n, column n"},
    {"CSI n C", "cursor n columns right"},
    {"CSI n D", "cursor n columns left"},
    {"BS", "cursor one column left"},
    {"CR", "cursor to column 1"},
    {"LF", "cursor to the next row (after CR)"},
    {"ESC ( 0", "DEC line drawing as G0: box lines as the letters j to x"},
    {"ESC ( B", "ASCII as G0 again"},
    {"CSI ? 2 ; 1 ; 0 S", "XTSMGRAPHICS: ask for the sixel graphics area"},
    {"CSI > 0 q", "XTVERSION: ask for the terminal's name (xterm cuts images at its last row)"},
    {"APC Gi=31,s=1,v=1,a=q,t=d,f=24; ... ST", "kitty graphics: ask whether images are shown (answer OK)"},
    {"CSI c", "DA1: ask for the device attributes (4: sixel graphics)"},
    {"CSI ? 80 h", "sixel display mode: the image at the top left, no scrolling"},
    {"DCS 0 ; 0 ; 0 q ... ST", "a sixel image (from encodeSixel)"},
    {"APC Ga=T,i=1,q=2, ... ST", "a kitty image's first part, shown at the cursor (from encodeKitty)"},
    {"APC Gm= ... ST", "a kitty image's next part"},
    {"APC Ga=d,q=2 ST", "kitty: every image taken off the screen"},
};

inline constexpr std::string_view ENTER_TERMINAL = "\x1b[?1049h\x1b[?7l";
inline constexpr std::string_view LEAVE_TERMINAL = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";
// What the top-left 80x25 cells of the terminal show (80x24 in a window of 24 rows: the
// cells of row 25 are then not painted).
struct TextFrame {
  std::array<std::array<char32_t, SCREEN_COLUMNS>, SCREEN_ROWS> cells;
  int row = 1;
  int column = 1;
  bool cursorVisible = false;
  int rows = SCREEN_ROWS;

  TextFrame();  // all blank
  bool operator==(const TextFrame&) const = default;
};

// The frame of the model: CP437 cells in text mode, the graphics screen as characters, with
// the grid's and the curve's ink where `colour`. In a window of 24 rows the text screen shows
// its rows 1 to 24 while row 25 is blank, else (while the cursor is not on row 1) rows 2 to 25,
// so that what a screen writes into row 25 is seen; the graphics screen draws its 200 pixel rows
// into the 24 (graphicsCellsInRows).
TextFrame textFrameOf(const Screen& screen, bool colour = false, int windowRows = SCREEN_ROWS);

// What the painter knows of the terminal. Nothing at the start and after a resize.
struct TerminalState {
  std::optional<TextFrame> shown;  // cells only; its cursor fields are unused
  int cursorRow = 0;               // where the terminal's cursor is; 0 when not known
  int cursorColumn = 0;
  std::optional<bool> cursorVisible;
  bool operator==(const TerminalState&) const = default;
};

// The bytes that make the terminal show `next`, and `state` updated to match. Only the
// cells that changed are written; when nothing is known, the window is erased first.
std::string paintText(TerminalState& state, const TextFrame& next, CharacterSet set = CharacterSet::Utf8);

// The shortest of the cursor moves from where the cursor is (row 0: not known).
std::string cursorMove(int fromRow, int fromColumn, int toRow, int toColumn);

// The graphics screen as 25 lines of characters (the cell view), each ended by a line feed,
// the grid dim and the curves bright where `colour`: a picture in the terminal's scrolling text.
// With `lines` 24, the 200 pixel rows drawn into 24 lines (graphicsCellsInRows).
std::string cellChartLines(const Screen& screen, CharacterSet set, bool colour, int lines = SCREEN_ROWS);

// The notice shown instead of the screen while the window is smaller than 80x25.
std::string smallWindowNotice(const WindowSize& window);

// The painter with its memory of the terminal: the terminal layer hands it the model before
// every wait and writes what it returns in one write.
class Painter {
 public:
  enum class Graphics { NotAsked, Sixel, Kitty, Cells };

  Painter() = default;
  // `colour`: the cell chart's grid dim and its curves bright, each in a colour of its own;
  // the sixel image's curves in colours of their own (else white).
  Painter(CharacterSet set, bool colour) : characterSet_(set), colour_(colour) {}

  // The bytes for the next frame ("" when the terminal already shows it).
  std::string paint(const Screen& screen);
  // The first graphics frame needs the terminal's answer to GRAPHICS_QUERY.
  bool needsGraphicsQuery(const Screen& screen) const {
    return screen.mode == DisplayMode::Graphics && graphics_ == Graphics::NotAsked;
  }
  void setGraphicsReplies(const GraphicsReplies& replies);
  // A resize: the terminal's content is no longer known; everything is painted again.
  void setWindow(const WindowSize& window);
  Graphics graphics() const { return graphics_; }
  bool roomForScreen() const { return window_.roomForScreen(); }
  int frameRows() const { return std::min(window_.rows, SCREEN_ROWS); }
  // The same memory of the terminal: the same screen paints as the same bytes.
  bool operator==(const Painter&) const = default;

 private:
  // Sends an image unless the terminal shows that very image already.
  std::string showPicture(std::string picture, std::string_view before);
  std::string paintSixel(const Screen& screen);
  std::string paintKitty(const Screen& screen);
  // The cell view in a window of at least twice 80x25 cells.
  std::string paintScaledCells(const Screen& screen, int factor);
  void planSixel();
  std::string cursorVisibility(bool visible);

  CharacterSet characterSet_ = CharacterSet::Utf8;
  bool colour_ = false;
  TerminalState state_;
  WindowSize window_;
  Graphics graphics_ = Graphics::NotAsked;
  GraphicsReplies replies_;
  SixelLayout sixel_;
  bool sixelShown_ = false;
  bool noticeShown_ = false;
  bool inGraphics_ = false;
  // The image as last sent: the same bytes are the same picture, and a few kilobytes compare
  // faster than the 144 KB of bitmap and inks they were made from.
  std::string shownPicture_;
  std::optional<ScaledCells> shownCells_;
};

// A frame painted ahead: the program's likely next screen painted on a copy of the painter while
// the user reads the screen before it, so that when it comes its bytes are ready.
struct PaintedAhead {
  Screen screen;
  Painter before, after;
  std::string bytes;
  bool taken = false;  // its bytes and painter are gone: it is kept only to be freed later
};
// Paints `likely` on a copy of `painter`. Null where the picture is not known yet: a graphics
// screen before the terminal has answered the graphics query.
std::unique_ptr<PaintedAhead> paintAhead(const Painter& painter, const Screen& likely);
// The bytes `ahead` holds for `screen`, with `painter` set as after them, where `painter` is as
// it was when they were painted and `screen` shows as theirs: nothing else would paint them.
// They are taken once. Else nothing, and `painter` is left as it is.
std::optional<std::string> takePaintedAhead(PaintedAhead& ahead, Painter& painter, const Screen& screen);

}  // namespace mirto
