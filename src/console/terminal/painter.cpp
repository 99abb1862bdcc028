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
  CellWriter writer(set);
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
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

TextFrame textFrameOf(const Screen& screen, bool colour) {
  TextFrame frame;
  if (screen.mode == DisplayMode::Graphics) {
    frame.cells = graphicsCells(screen, colour);
  } else {
    for (int r = 0; r < SCREEN_ROWS; ++r)
      for (int c = 0; c < SCREEN_COLUMNS; ++c) frame.cells[r][c] = cp437ToUnicode(screen.cells[r][c]);
  }
  frame.row = screen.row;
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

namespace {

// The numbers of a reply such as "63;1;4": each parameter in order.
std::vector<int> numbersOf(std::string_view parameters) {
  std::vector<int> numbers(1, 0);
  for (char c : parameters) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (numbers.back() < 100000) {
      numbers.back() = numbers.back() * 10 + (c - '0');
    }
  }
  return numbers;
}

}  // namespace

GraphicsReplies parseGraphicsReplies(std::string_view input) {
  GraphicsReplies replies;
  std::size_t at = 0;
  while (at < input.size()) {
    // XTVERSION answers "DCS > | name ST".
    if (input.substr(at, 4) == "\x1bP>|") {
      std::size_t end = input.find("\x1b\\", at + 4);
      if (end != std::string_view::npos) {
        replies.terminalName = std::string(input.substr(at + 4, end - at - 4));
        at = end + 2;
        continue;
      }
    }
    // kitty answers "APC G i=31 ; OK ST", or an error in place of OK.
    if (input.substr(at, 3) == "\x1b_G") {
      std::size_t end = input.find("\x1b\\", at + 3);
      if (end != std::string_view::npos) {
        const std::string_view reply = input.substr(at + 3, end - at - 3);
        const std::size_t semicolon = reply.find(';');
        if (semicolon != std::string_view::npos && reply.substr(semicolon + 1) == "OK") replies.kitty = true;
        at = end + 2;
        continue;
      }
    }
    // A reply is "ESC [ ?", digits and semicolons, and its final letter.
    if (input.substr(at, 3) == "\x1b[?") {
      std::size_t end = at + 3;
      while (end < input.size() && ((input[end] >= '0' && input[end] <= '9') || input[end] == ';')) ++end;
      if (end < input.size() && (input[end] == 'c' || input[end] == 'S')) {
        std::vector<int> numbers = numbersOf(input.substr(at + 3, end - at - 3));
        if (input[end] == 'c') {
          replies.deviceAttributesSeen = true;
          replies.sixel = std::find(numbers.begin() + 1, numbers.end(), 4) != numbers.end();
        } else if (numbers.size() >= 4 && numbers[0] == 2 && numbers[1] == 0) {
          replies.areaWidth = numbers[2];
          replies.areaHeight = numbers[3];
        }
        at = end + 1;
        continue;
      }
    }
    replies.otherBytes += input[at++];
  }
  return replies;
}

PixelSize sixelArea(const GraphicsReplies& replies, const WindowSize& window) {
  long width = 0, height = 0;
  if (replies.areaWidth > 0 && replies.areaHeight > 0) {
    width = replies.areaWidth;
    height = replies.areaHeight;
  }
  if (window.widthPixels > 0 && window.heightPixels > 0) {
    width = width > 0 ? std::min<long>(width, window.widthPixels) : window.widthPixels;
    height = height > 0 ? std::min<long>(height, window.heightPixels) : window.heightPixels;
  }
  if (width <= 0 || height <= 0) return {GRAPHICS_WIDTH, GRAPHICS_HEIGHT};
  width = std::min<long>(width, static_cast<long>(std::max(window.columns, 1)) * MAX_CELL_WIDTH);
  height = std::min<long>(height, static_cast<long>(std::max(window.rows, 1)) * MAX_CELL_HEIGHT);
  return {static_cast<int>(width), static_cast<int>(height)};
}

namespace {

// Whether xterm keeps an image of `height` rows: every band but the last ends above the
// window's last text row, which starts at pixel row `lastRowTop`.
bool keptAboveLastRow(int height, int lastRowTop) {
  const int bands = (height + SIXEL_BAND_ROWS - 1) / SIXEL_BAND_ROWS;
  return (bands - 1) * SIXEL_BAND_ROWS <= lastRowTop;
}

}  // namespace

SixelLayout sixelLayout(PixelSize area, const WindowSize& window, bool cutAtLastRow) {
  const int mostAcross = area.width / GRAPHICS_WIDTH, mostDown = area.height / GRAPHICS_HEIGHT;
  int across = 0, down = 0;  // 0: shrunk to the area
  if (mostAcross >= 1 && mostDown >= 1) {
    across = std::min(mostAcross, std::max(1, mostDown / 2));
    down = std::min(mostDown, 2 * across);
  } else {
    across = std::min(mostAcross, 1);
    down = std::min(mostDown, 1);
  }
  SixelLayout layout;
  layout.width = across > 0 ? GRAPHICS_WIDTH * across : area.width;
  layout.height = down > 0 ? GRAPHICS_HEIGHT * down : area.height;
  if (!cutAtLastRow || window.rows <= 0) return layout;

  const int pixelsDown = window.heightPixels > 0 ? window.heightPixels : area.height;
  const int pixelsAcross = window.widthPixels > 0 ? window.widthPixels : area.width;
  const int cellHeight = pixelsDown / window.rows, cellWidth = pixelsAcross / std::max(window.columns, 1);
  const int lastRowTop = (window.rows - 1) * cellHeight;
  if (keptAboveLastRow(layout.height, lastRowTop)) return layout;
  const bool ownCells = window.rows == SCREEN_ROWS && across > 0 && down > 0 && cellWidth == CELL_PIXELS * across &&
                        cellHeight == CELL_PIXELS * down;
  if (ownCells) {
    layout.modelRows = GRAPHICS_HEIGHT - CELL_PIXELS;
    layout.height = layout.modelRows * down;
    layout.lastRowAsCells = true;
    return layout;
  }
  while (down > 1 && !keptAboveLastRow(GRAPHICS_HEIGHT * down, lastRowTop)) --down;
  layout.height = GRAPHICS_HEIGHT * std::max(down, 1);
  if (!keptAboveLastRow(layout.height, lastRowTop)) {
    layout.height = std::max(1, (lastRowTop / SIXEL_BAND_ROWS + 1) * SIXEL_BAND_ROWS);
  }
  return layout;
}

std::string cellChartLines(const Screen& screen, CharacterSet set, bool colour) {
  const CellCharacters cells = graphicsCells(screen, colour);
  std::string out;
  CellWriter writer(set);
  for (const auto& row : cells) {
    for (char32_t cell : row) writer.write(out, cell);
    writer.finish(out);
    out += '\n';
  }
  return out;
}

std::string smallWindowNotice(const WindowSize& window) {
  return "Please make the window at least 80x25 (now " + std::to_string(window.columns) + "x" +
         std::to_string(window.rows) + ")";
}

void Painter::setGraphicsReplies(const GraphicsReplies& replies) {
  graphics_ = replies.sixel ? Graphics::Sixel : replies.kitty ? Graphics::Kitty : Graphics::Cells;
  replies_ = replies;
  planSixel();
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

std::string Painter::paintSixel(const Screen& screen) {
  std::string out = cursorVisibility(false);
  std::vector<std::uint8_t> bitmap(screen.bitmap.begin(), screen.bitmap.end());
  bitmap.insert(bitmap.end(), screen.inks.begin(), screen.inks.end());
  if (!sixelShown_ || bitmap != shownBitmap_) {
    // The cells the picture leaves free must not show the text screen before it.
    if (!sixelShown_) out += std::string(GREY_ON_BLACK) + std::string(ERASE_WINDOW);
    out += "\x1b[?80h\x1b[H";
    out += encodeSixel(screen, sixel_.width, sixel_.height, sixel_.modelRows, screenPalette(colour_));
    if (sixel_.lastRowAsCells) {
      out += cursorMove(0, 0, SCREEN_ROWS, 1);
      CellWriter writer(characterSet_);
      const CellCharacters cells = graphicsCells(screen, false);
      for (char32_t c : cells[SCREEN_ROWS - 1]) writer.write(out, c);
      writer.finish(out);
    }
    // mlterm shows its cursor again after an image.
    out += "\x1b[?25l";
    shownBitmap_ = std::move(bitmap);
    sixelShown_ = true;
  }
  // The cells under the image are no longer known: the next text frame erases and paints all.
  state_.shown.reset();
  state_.cursorRow = state_.cursorColumn = 0;
  return out;
}

std::string Painter::paintKitty(const Screen& screen) {
  std::string out = cursorVisibility(false);
  std::vector<std::uint8_t> bitmap(screen.bitmap.begin(), screen.bitmap.end());
  bitmap.insert(bitmap.end(), screen.inks.begin(), screen.inks.end());
  if (!sixelShown_ || bitmap != shownBitmap_) {
    if (!sixelShown_) out += std::string(GREY_ON_BLACK) + std::string(ERASE_WINDOW);
    out += "\x1b[H";
    out += encodeKitty(screen, sixel_.width, sixel_.height, GRAPHICS_HEIGHT, screenPalette(colour_));
    shownBitmap_ = std::move(bitmap);
    sixelShown_ = true;
  }
  state_.shown.reset();
  state_.cursorRow = state_.cursorColumn = 0;
  return out;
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
  return imageGone + paintText(state_, textFrameOf(screen, colour_), characterSet_);
}

}  // namespace mirto
