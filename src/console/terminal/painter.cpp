#include "console/terminal/painter.h"

#include <algorithm>
#include <cstdlib>

#include "console/cp437.h"
#include "console/terminal/graphics_view.h"
#include "console/terminal/kitty_image.h"
#include "console/terminal/sixel_encoder.h"

namespace mirto {

namespace {

constexpr std::string_view GREY_ON_BLACK = "\x1b[0;37;40m";
constexpr std::string_view ERASE_WINDOW = "\x1b[2J";

std::string csi(int number, char final) {
  std::string out = "\x1b[";
  if (number != 1) out += std::to_string(number);
  out += final;
  return out;
}

// Writes cells in the character set, with the colour of their ink; a frame ends in the
// text colour and in ASCII.
class CellWriter {
 public:
  // The grid dark grey; the curves bright, in the order of the pictures' palette: white,
  // yellow, cyan, magenta, green, red, blue, and the dark yellow where 16 colours have no
  // orange.
  static std::string_view colourOf(char32_t ink) {
    static constexpr std::string_view CURVES[MOST_CURVES] = {"\x1b[97m", "\x1b[93m", "\x1b[96m", "\x1b[95m",
                                                             "\x1b[92m", "\x1b[91m", "\x1b[94m", "\x1b[33m"};
    if (ink == GRID_INK) return "\x1b[90m";
    const int curve = static_cast<int>(ink >> CELL_INK_SHIFT) - 2;
    return curve >= 0 && curve < MOST_CURVES ? CURVES[curve] : "\x1b[37m";
  }

  explicit CellWriter(CharacterSet set) : characters_(set) {}
  void write(std::string& out, char32_t cell) {
    const char32_t ink = cell & INK_MASK;
    if (ink != ink_) {
      out += colourOf(ink);
      ink_ = ink;
    }
    characters_.append(out, cell & ~INK_MASK);
  }
  std::size_t width(char32_t cell) const { return characters_.width(cell & ~INK_MASK); }
  void finish(std::string& out) {
    if (ink_ != 0) out += "\x1b[37m";
    ink_ = 0;
    characters_.finish(out);
  }

 private:
  CharacterWriter characters_;
  char32_t ink_ = 0;
};

// The cells of `next` that differ from `base`, written with the fewest cursor moves: a short
// run of unchanged cells between two changes is written again when that is shorter than the
// move over it.
std::string paintCells(const TextFrame& base, const TextFrame& next, int& cursorRow, int& cursorColumn,
                       CharacterSet set) {
  std::string out;
  // Room for a screen of three-byte characters, so that a full frame grows the buffer once.
  out.reserve(static_cast<std::size_t>(next.rows) * SCREEN_COLUMNS * 3);
  CellWriter writer(set);
  for (int r = 1; r <= next.rows; ++r) {
    const auto& was = base.cells[r - 1];
    const auto& now = next.cells[r - 1];
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) {
      if (was[c - 1] == now[c - 1]) continue;
      if (cursorRow != r || cursorColumn != c) {
        std::string move = cursorMove(cursorRow, cursorColumn, r, c);
        std::size_t again = 0;
        const bool forward = cursorRow == r && cursorColumn < c;
        if (forward) {
          for (int g = cursorColumn; g < c && again <= move.size(); ++g) {
            again += (now[g - 1] & INK_MASK) == (now[c - 1] & INK_MASK) ? writer.width(now[g - 1]) : move.size() + 1;
          }
        }
        if (forward && again < move.size()) {
          for (int g = cursorColumn; g < c; ++g) writer.write(out, now[g - 1]);
        } else {
          out += move;
        }
      }
      writer.write(out, now[c - 1]);
      cursorRow = r;
      cursorColumn = c + 1;
      if (c == SCREEN_COLUMNS) cursorRow = cursorColumn = 0;  // where it rests depends on the terminal
    }
  }
  writer.finish(out);
  return out;
}

}  // namespace

TextFrame::TextFrame() {
  for (auto& line : cells) line.fill(U' ');
}

namespace {

bool rowIsBlank(const Screen& screen, int row1) {
  for (std::uint8_t code : screen.cells[row1 - 1])
    if (code != ' ' && code != 0) return false;
  return true;
}

// How many rows the text screen's view is moved up in a window of `rows` rows: one where row
// 25 holds something or the cursor is there, and the cursor is not on row 1.
int textViewOffset(const Screen& screen, int rows) {
  if (rows >= SCREEN_ROWS) return 0;
  const bool cursorLast = screen.cursorVisible && screen.row == SCREEN_ROWS;
  const bool cursorFirst = screen.cursorVisible && screen.row == 1;
  return (cursorLast || !rowIsBlank(screen, SCREEN_ROWS)) && !cursorFirst ? 1 : 0;
}

}  // namespace

TextFrame textFrameOf(const Screen& screen, bool colour, int windowRows) {
  TextFrame frame;
  frame.rows = std::clamp(windowRows, SCREEN_ROWS - 1, SCREEN_ROWS);
  int offset = 0;
  if (screen.mode == DisplayMode::Graphics) {
    frame.cells = graphicsCellsInRows(screen, frame.rows, colour);
  } else {
    offset = textViewOffset(screen, frame.rows);
    for (int r = 0; r + offset < SCREEN_ROWS; ++r)
      for (int c = 0; c < SCREEN_COLUMNS; ++c) frame.cells[r][c] = cp437ToUnicode(screen.cells[r + offset][c]);
  }
  frame.row = screen.row - offset;
  frame.column = screen.column;
  frame.cursorVisible = screen.cursorVisible;
  return frame;
}

std::string cursorMove(int fromRow, int fromColumn, int toRow, int toColumn) {
  if (fromRow == toRow && fromColumn == toColumn) return "";
  std::string best = "\x1b[";
  if (toRow != 1) best += std::to_string(toRow);
  if (toColumn != 1) best += ";" + std::to_string(toColumn);
  best += 'H';
  if (fromRow == 0) return best;
  auto consider = [&](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  if (fromRow == toRow) {
    if (toColumn == 1) consider("\r");
    if (toColumn > fromColumn) consider(csi(toColumn - fromColumn, 'C'));
    if (toColumn < fromColumn) consider(toColumn + 1 == fromColumn ? "\b" : csi(fromColumn - toColumn, 'D'));
  } else if (toRow == fromRow + 1) {
    if (toColumn == 1) consider("\r\n");
    else consider("\r\n" + csi(toColumn - 1, 'C'));
  }
  return best;
}

std::string paintText(TerminalState& state, const TextFrame& next, CharacterSet set) {
  std::string out;
  if (!next.cursorVisible && state.cursorVisible != false) out += "\x1b[?25l";

  int row = state.cursorRow, column = state.cursorColumn;
  std::string cells;
  if (state.shown) cells = paintCells(*state.shown, next, row, column, set);
  int fullRow = state.cursorRow, fullColumn = state.cursorColumn;
  std::string full = std::string(state.shown ? "" : GREY_ON_BLACK) + std::string(ERASE_WINDOW) +
                     paintCells(TextFrame{}, next, fullRow, fullColumn, set);
  if (!state.shown || full.size() < cells.size()) {
    cells = std::move(full);
    row = fullRow;
    column = fullColumn;
  }
  out += cells;

  if (next.cursorVisible) {
    out += cursorMove(row, column, next.row, next.column);
    row = next.row;
    column = next.column;
    if (state.cursorVisible != true) out += "\x1b[?25h";
  }
  state.shown = next;
  state.cursorRow = row;
  state.cursorColumn = column;
  state.cursorVisible = next.cursorVisible;
  return out;
}

std::string cellChartLines(const Screen& screen, CharacterSet set, bool colour, int lines) {
  lines = std::clamp(lines, SCREEN_ROWS - 1, SCREEN_ROWS);
  const CellCharacters cells = graphicsCellsInRows(screen, lines, colour);
  std::string out;
  CellWriter writer(set);
  for (int r = 0; r < lines; ++r) {
    for (char32_t cell : cells[r]) writer.write(out, cell);
    writer.finish(out);
    out += '\n';
  }
  return out;
}

std::string smallWindowNotice(const WindowSize& window) {
  return "Please make the window at least 80x24 (now " + std::to_string(window.columns) + "x" +
         std::to_string(window.rows) + ")";
}

void Painter::setGraphicsReplies(const GraphicsReplies& replies) {
  graphics_ = replies.sixel ? Graphics::Sixel : replies.kitty ? Graphics::Kitty : Graphics::Cells;
  replies_ = replies;
  planSixel();
  if (graphics_ == Graphics::Kitty) loadImageCompression();
}

void Painter::planSixel() {
  // kitty keeps every row of an image: only xterm's sixel needs its last-row rule.
  const bool xterm = graphics_ == Graphics::Sixel && replies_.terminalName.starts_with("XTerm(");
  sixel_ = sixelLayout(sixelArea(replies_, window_), window_, xterm);
}

void Painter::setWindow(const WindowSize& window) {
  if (window.rows != window_.rows || window.columns != window_.columns) {
    // The graphics area the terminal reported was that of the old window.
    replies_.areaWidth = replies_.areaHeight = 0;
  }
  window_ = window;
  planSixel();
  state_ = TerminalState{};
  shownCells_.reset();
  sixelShown_ = false;
  noticeShown_ = false;
}

std::string Painter::cursorVisibility(bool visible) {
  if (state_.cursorVisible == visible) return "";
  state_.cursorVisible = visible;
  return visible ? "\x1b[?25h" : "\x1b[?25l";
}

std::string Painter::showPicture(std::string picture, std::string_view before) {
  std::string out = cursorVisibility(false);
  if (!sixelShown_ || picture != shownPicture_) {
    // The cells the picture leaves free must not show the text screen before it.
    if (!sixelShown_) out += std::string(GREY_ON_BLACK) + std::string(ERASE_WINDOW);
    out += before;
    out += picture;
    shownPicture_ = std::move(picture);
    sixelShown_ = true;
  }
  // The cells under the image are no longer known: the next text frame erases and paints all.
  state_.shown.reset();
  state_.cursorRow = state_.cursorColumn = 0;
  return out;
}

std::string Painter::paintSixel(const Screen& screen) {
  std::string picture = encodeSixel(screen, sixel_.width, sixel_.height, sixel_.modelRows, screenPalette(colour_));
  if (sixel_.lastRowAsCells) {
    picture += cursorMove(0, 0, SCREEN_ROWS, 1);
    CellWriter writer(characterSet_);
    const CellCharacters cells = graphicsCells(screen, false);
    for (char32_t c : cells[SCREEN_ROWS - 1]) writer.write(picture, c);
    writer.finish(picture);
  }
  // mlterm shows its cursor again after an image.
  picture += "\x1b[?25l";
  return showPicture(std::move(picture), "\x1b[?80h\x1b[H");
}

std::string Painter::paintKitty(const Screen& screen) {
  return showPicture(encodeKitty(screen, sixel_.width, sixel_.height, GRAPHICS_HEIGHT, screenPalette(colour_)),
                     "\x1b[H");
}

std::string Painter::paintScaledCells(const Screen& screen, int factor) {
  ScaledCells next = scaledGraphicsCells(screen, factor, colour_);
  std::string out = cursorVisibility(false);
  const bool known = shownCells_ && shownCells_->factor == factor;
  if (!known) out += std::string(GREY_ON_BLACK) + std::string(ERASE_WINDOW);
  CellWriter writer(characterSet_);
  int row = 0, column = 0;  // where the cursor is; 0 when not known
  for (int r = 0; r < next.rows; ++r) {
    for (int c = 0; c < next.columns; ++c) {
      const char32_t cell = next.at(r, c);
      if (known ? shownCells_->at(r, c) == cell : cell == U' ' || cell == U'\u2800') continue;
      out += cursorMove(row, column, r + 1, c + 1);
      writer.write(out, cell);
      row = r + 1;
      column = c + 2;
      if (c + 1 == next.columns) row = column = 0;
    }
  }
  writer.finish(out);
  shownCells_ = std::move(next);
  state_.shown.reset();
  state_.cursorRow = state_.cursorColumn = 0;
  return out;
}

std::string Painter::paint(const Screen& screen) {
  if (!window_.roomForScreen()) {
    if (noticeShown_) return "";
    noticeShown_ = true;
    state_ = TerminalState{};
    state_.cursorVisible = false;
    return std::string(GREY_ON_BLACK) + std::string(ERASE_WINDOW) + "\x1b[H\x1b[?25l" + smallWindowNotice(window_);
  }
  const bool graphicsMode = screen.mode == DisplayMode::Graphics;
  std::string imageGone;
  if (graphicsMode != inGraphics_) {
    // A kitty image stays over the text until it is taken off.
    if (!graphicsMode && graphics_ == Graphics::Kitty && sixelShown_) imageGone = KITTY_DELETE_IMAGES;
    // Entering or leaving graphics mode paints every cell again.
    inGraphics_ = graphicsMode;
    state_.shown.reset();
    shownCells_.reset();
    sixelShown_ = false;
  }
  if (graphicsMode && graphics_ == Graphics::Sixel) return paintSixel(screen);
  if (graphicsMode && graphics_ == Graphics::Kitty) return paintKitty(screen);
  // At four times the cells the braille dots already outnumber the bitmap's pixels: a larger
  // factor shows nothing more, and a window that claims 65535 cells must not cost gigabytes.
  constexpr int MOST_CELL_FACTOR = 4;
  const int factor = std::min({window_.columns / SCREEN_COLUMNS, window_.rows / SCREEN_ROWS, MOST_CELL_FACTOR});
  if (graphicsMode && factor >= 2) return paintScaledCells(screen, factor);
  if (!state_.shown && sixelShown_) sixelShown_ = false;
  return imageGone + paintText(state_, textFrameOf(screen, colour_, frameRows()), characterSet_);
}

namespace {

// Everything of a screen that its frame shows: the painter reads nothing else.
bool showsAlike(const Screen& a, const Screen& b) {
  return a.mode == b.mode && a.row == b.row && a.column == b.column && a.cursorVisible == b.cursorVisible &&
         a.cells == b.cells && a.bitmap == b.bitmap && a.inks == b.inks;
}

}  // namespace

std::unique_ptr<PaintedAhead> paintAhead(const Painter& painter, const Screen& likely) {
  if (painter.needsGraphicsQuery(likely)) return nullptr;
  auto ahead = std::make_unique<PaintedAhead>(PaintedAhead{likely, painter, painter, {}});
  ahead->bytes = ahead->after.paint(likely);
  return ahead;
}

std::optional<std::string> takePaintedAhead(PaintedAhead& ahead, Painter& painter, const Screen& screen) {
  if (ahead.taken || !showsAlike(ahead.screen, screen) || painter != ahead.before) return std::nullopt;
  ahead.taken = true;
  painter = std::move(ahead.after);
  return std::move(ahead.bytes);
}

}  // namespace mirto
