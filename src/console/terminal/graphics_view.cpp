// The graphics screen as one character per cell, for terminals that show no images.
#include "console/terminal/graphics_view.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "console/cp437.h"
#include "console/glyphs.h"

namespace mirto {

namespace {

using CellPixels = std::array<std::uint8_t, CELL_PIXELS>;

CellPixels cellPixels(const Screen& screen, int row0, int column0) {
  CellPixels rows{};
  for (int i = 0; i < CELL_PIXELS; ++i) {
    rows[i] = screen.bitmap[(row0 * CELL_PIXELS + i) * BITMAP_ROW_BYTES + column0];
  }
  return rows;
}

// A cell of the chart's grid: one horizontal line of one or two adjacent pixel rows and/or
// one vertical line of one or two adjacent pixel columns, each running to the cell's edges or
// ending where it meets the other. The table maps every such pixel pattern to the box-drawing
// character with the same arms; a doubled line is drawn heavy.
enum Arm : int { LEFT = 1, RIGHT = 2, UP = 4, DOWN = 8 };

constexpr std::uint64_t packed(const CellPixels& rows) {
  std::uint64_t bits = 0;
  for (std::uint8_t r : rows) bits = bits << 8 | r;
  return bits;
}

// The character for a set of arms; index 0 light, 1 heavy across, 2 heavy down, 3 both heavy.
char32_t boxCharacter(int arms, bool heavyAcross, bool heavyDown) {
  struct Entry {
    int arms;
    char32_t weights[4];
  };
  static constexpr Entry TABLE[] = {
      {LEFT | RIGHT, {U'─', U'━', U'─', U'━'}},
      {UP | DOWN, {U'│', U'│', U'┃', U'┃'}},
      {RIGHT | DOWN, {U'┌', U'┍', U'┎', U'┏'}},
      {LEFT | DOWN, {U'┐', U'┑', U'┒', U'┓'}},
      {RIGHT | UP, {U'└', U'┕', U'┖', U'┗'}},
      {LEFT | UP, {U'┘', U'┙', U'┚', U'┛'}},
      {UP | DOWN | RIGHT, {U'├', U'┝', U'┠', U'┣'}},
      {UP | DOWN | LEFT, {U'┤', U'┥', U'┨', U'┫'}},
      {LEFT | RIGHT | DOWN, {U'┬', U'┯', U'┰', U'┳'}},
      {LEFT | RIGHT | UP, {U'┴', U'┷', U'┸', U'┻'}},
      {LEFT | RIGHT | UP | DOWN, {U'┼', U'┿', U'╂', U'╋'}},
  };
  for (const Entry& e : TABLE) {
    if (e.arms == arms) return e.weights[(heavyAcross ? 1 : 0) + (heavyDown ? 2 : 0)];
  }
  return 0;
}

constexpr void setSpan(CellPixels& rows, int top, int bottom, int left, int right) {
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) rows[y] |= static_cast<std::uint8_t>(0x80 >> x);
  }
}

// A grid cell's lines: which arms leave the crossing, the first pixel row of the horizontal
// line and the first pixel column of the vertical one (-1 when there is none), and whether
// each is doubled.
struct GridShape {
  int arms;
  int acrossRow, acrossThickness;
  int downColumn, downThickness;
};

// A pixel pattern of the table, and the order in which it was found: of two shapes with one
// pattern the first found is kept.
struct GridEntry {
  std::uint64_t pattern = 0;
  GridShape shape{};
  int found = 0;
};

// Enough room for every pattern found, before the repeated ones are dropped.
constexpr std::size_t MOST_GRID_ENTRIES = 2400;

struct GridEntries {
  std::array<GridEntry, MOST_GRID_ENTRIES> entries{};
  std::size_t count = 0;
  constexpr void add(const CellPixels& rows, GridShape shape) {
    entries[count] = {packed(rows), shape, static_cast<int>(count)};
    ++count;
  }
};

// Lines across and down, each of one or two pixels, running to the cell's edges.
constexpr void addStraightLines(GridEntries& out) {
  constexpr int LAST = CELL_PIXELS - 1;
  for (int thickness = 1; thickness <= 2; ++thickness) {
    for (int at = 0; at + thickness <= CELL_PIXELS; ++at) {
      CellPixels across{}, down{};
      setSpan(across, at, at + thickness - 1, 0, LAST);
      setSpan(down, 0, LAST, at, at + thickness - 1);
      out.add(across, GridShape{LEFT | RIGHT, at, thickness, -1, 0});
      out.add(down, GridShape{UP | DOWN, -1, 0, at, thickness});
    }
  }
}

// A line across and one down meeting, with the arms `arms`.
constexpr void addCrossings(GridEntries& out, int arms, int rowsThick, int columnsThick) {
  constexpr int LAST = CELL_PIXELS - 1;
  for (int y = 0; y + rowsThick <= CELL_PIXELS; ++y) {
    for (int x = 0; x + columnsThick <= CELL_PIXELS; ++x) {
      const int yEnd = y + rowsThick - 1, xEnd = x + columnsThick - 1;
      // Every arm reaches past the other line by at least one pixel; a line on the cell's
      // edge gets its arm from the neighbouring cell (gridShape).
      if ((arms & LEFT && x == 0) || (arms & RIGHT && xEnd == LAST) || (arms & UP && y == 0) ||
          (arms & DOWN && yEnd == LAST)) {
        continue;
      }
      CellPixels rows{};
      setSpan(rows, y, yEnd, arms & LEFT ? 0 : x, arms & RIGHT ? LAST : xEnd);
      setSpan(rows, arms & UP ? 0 : y, arms & DOWN ? LAST : yEnd, x, xEnd);
      out.add(rows, GridShape{arms, y, rowsThick, x, columnsThick});
    }
  }
}

// Every grid pattern, sorted by pattern for a binary search, each pattern once.
constexpr GridEntries gridEntries() {
  GridEntries out;
  addStraightLines(out);
  for (int arms = 0; arms < 16; ++arms) {
    if (!(arms & (LEFT | RIGHT)) || !(arms & (UP | DOWN))) continue;
    for (int rowsThick = 1; rowsThick <= 2; ++rowsThick)
      for (int columnsThick = 1; columnsThick <= 2; ++columnsThick) addCrossings(out, arms, rowsThick, columnsThick);
  }
  auto* end = out.entries.begin() + out.count;
  std::sort(out.entries.begin(), end, [](const GridEntry& a, const GridEntry& b) {
    return a.pattern != b.pattern ? a.pattern < b.pattern : a.found < b.found;
  });
  end = std::unique(out.entries.begin(), end,
                    [](const GridEntry& a, const GridEntry& b) { return a.pattern == b.pattern; });
  out.count = static_cast<std::size_t>(end - out.entries.begin());
  return out;
}

// The table itself, built by the compiler: the first chart pays nothing for it.
constexpr std::size_t GRID_PATTERNS = gridEntries().count;
constexpr std::array<GridEntry, GRID_PATTERNS> GRID_TABLE = [] {
  const GridEntries all = gridEntries();
  std::array<GridEntry, GRID_PATTERNS> table{};
  std::copy(all.entries.begin(), all.entries.begin() + GRID_PATTERNS, table.begin());
  return table;
}();

const GridShape* gridTableShape(std::uint64_t pattern) {
  const auto found = std::lower_bound(GRID_TABLE.begin(), GRID_TABLE.end(), pattern,
                                      [](const GridEntry& entry, std::uint64_t p) { return entry.pattern < p; });
  return found != GRID_TABLE.end() && found->pattern == pattern ? &found->shape : nullptr;
}

bool pixelOn(const Screen& screen, int x, int y) {
  return x >= 0 && x < GRAPHICS_WIDTH && y >= 0 && y < GRAPHICS_HEIGHT && screen.pixel(x, y);
}

bool curvePixelOn(const Screen& screen, int x, int y) { return pixelOn(screen, x, y) && screen.ink(x, y) != PLAIN_INK; }

const std::uint8_t* cellInks(const Screen& screen, int row0, int column0, int i) {
  return &screen.inks[static_cast<std::size_t>(row0 * CELL_PIXELS + i) * GRAPHICS_WIDTH + column0 * CELL_PIXELS];
}

// The pixels of a cell that a curve drew, as its eight rows of bits.
CellPixels curvePixelsOf(const Screen& screen, int row0, int column0, const CellPixels& pixels) {
  CellPixels curve{};
  for (int i = 0; i < CELL_PIXELS; ++i) {
    if (pixels[i] == 0) continue;
    const std::uint8_t* inks = cellInks(screen, row0, column0, i);
    std::uint64_t eight;
    std::memcpy(&eight, inks, sizeof eight);
    if (eight == 0) continue;  // all in the plain ink: the grid's or a character's
    for (int j = 0; j < CELL_PIXELS; ++j) {
      if ((pixels[i] & (0x80 >> j)) && inks[j] != PLAIN_INK) curve[i] |= static_cast<std::uint8_t>(0x80 >> j);
    }
  }
  return curve;
}

// The braille pattern of a cell's rows at one terminal cell a model cell: dot (x, y) shows
// the 4x2 block of pixel columns 4x to 4x + 3 and rows 2y, 2y + 1.
char32_t brailleOf(const CellPixels& rows) {
  static constexpr int DOT[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  int dots = 0;
  for (int dy = 0; dy < 4; ++dy) {
    const int both = rows[2 * dy] | rows[2 * dy + 1];
    if (both & 0xF0) dots |= DOT[dy][0];
    if (both & 0x0F) dots |= DOT[dy][1];
  }
  return U'\u2800' + static_cast<char32_t>(dots);
}

// The curve with the most pixels in a cell, as the number of its ink; PLAIN_INK where no
// curve passes. A tie goes to the curve drawn last.
std::uint8_t cellCurve(const Screen& screen, int row0, int column0, const CellPixels& curvePixels) {
  // The inks met so far and how often: a cell has few, so a short list beats a table of 256.
  std::array<std::pair<std::uint8_t, int>, CELL_PIXELS * CELL_PIXELS> counts;
  std::size_t kinds = 0, best = 0;
  for (int i = 0; i < CELL_PIXELS; ++i) {
    const std::uint8_t* inks = cellInks(screen, row0, column0, i);
    for (int j = 0; curvePixels[i] != 0 && j < CELL_PIXELS; ++j) {
      if (!(curvePixels[i] & (0x80 >> j))) continue;
      std::size_t k = 0;
      while (k < kinds && counts[k].first != inks[j]) ++k;
      if (k == kinds) counts[kinds++] = {inks[j], 0};
      ++counts[k].second;
      const bool more = counts[k].second > counts[best].second;
      if (k == best || more || (counts[k].second == counts[best].second && counts[k].first > counts[best].first))
        best = k;
    }
  }
  return kinds == 0 ? PLAIN_INK : counts[best].first;
}

// The lines of a grid cell, if its pixels are one. A vertical line on the cell's left or
// right edge meets a horizontal line that goes on into the neighbouring cell (and likewise a
// horizontal line on the top or bottom edge): that arm is then drawn too, so that a crossing
// on a cell's edge reads as a crossing, not a corner.
std::optional<GridShape> gridShape(const Screen& screen, int row0, int column0, const CellPixels& rows) {
  const GridShape* found = gridTableShape(packed(rows));
  if (found == nullptr) return std::nullopt;
  GridShape shape = *found;
  const int left = column0 * CELL_PIXELS, top = row0 * CELL_PIXELS;
  constexpr int LAST = CELL_PIXELS - 1;
  if (shape.acrossRow >= 0 && shape.downColumn >= 0) {
    const int lineY = top + shape.acrossRow, lineX = left + shape.downColumn;
    if (shape.downColumn == 0 && pixelOn(screen, left - 1, lineY)) shape.arms |= LEFT;
    if (shape.downColumn + shape.downThickness - 1 == LAST && pixelOn(screen, left + CELL_PIXELS, lineY)) {
      shape.arms |= RIGHT;
    }
    if (shape.acrossRow == 0 && pixelOn(screen, lineX, top - 1)) shape.arms |= UP;
    if (shape.acrossRow + shape.acrossThickness - 1 == LAST && pixelOn(screen, lineX, top + CELL_PIXELS)) {
      shape.arms |= DOWN;
    }
  }
  return shape;
}

char32_t boxCharacterOf(const GridShape& shape, int arms) {
  return boxCharacter(arms, shape.acrossThickness == 2, shape.downThickness == 2);
}

// The part of a grid cell's lines that falls into its sub-cell (i, j) of `factor` x `factor`:
// a line goes straight through the sub-cells it crosses and keeps the cell's arms where the
// two lines meet. Blank where no line passes.
char32_t gridPart(const GridShape& shape, int factor, int i, int j) {
  const int lineRow = shape.acrossRow >= 0 ? shape.acrossRow * factor / CELL_PIXELS : -1;
  const int lineColumn = shape.downColumn >= 0 ? shape.downColumn * factor / CELL_PIXELS : -1;
  const bool across = i == lineRow, down = j == lineColumn;
  if (across && down) return boxCharacterOf(shape, shape.arms);
  if (across && (lineColumn < 0 || (j < lineColumn ? shape.arms & LEFT : shape.arms & RIGHT))) {
    return boxCharacterOf(shape, LEFT | RIGHT);
  }
  if (down && (lineRow < 0 || (i < lineRow ? shape.arms & UP : shape.arms & DOWN))) {
    return boxCharacterOf(shape, UP | DOWN);
  }
  return U' ';
}

// The braille pattern of terminal cell (row, column) when each model cell takes `factor` x
// `factor` terminal cells: dot (X, Y) of the 160*factor x 100*factor dots shows the model
// pixels [4X/factor, 4(X+1)/factor) x [2Y/factor, 2(Y+1)/factor), at least one of each.
char32_t scaledBraille(const Screen& screen, int factor, int row, int column, bool curveOnly) {
  static constexpr int DOT[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  int dots = 0;
  for (int dy = 0; dy < 4; ++dy) {
    const int y = 4 * row + dy;
    const int top = 2 * y / factor, bottom = std::max(top + 1, (2 * (y + 1) + factor - 1) / factor);
    for (int dx = 0; dx < 2; ++dx) {
      const int x = 2 * column + dx;
      const int left = 4 * x / factor, right = std::max(left + 1, (4 * (x + 1) + factor - 1) / factor);
      bool on = false;
      for (int py = top; py < bottom && !on; ++py)
        for (int px = left; px < right && !on; ++px) {
          on = curveOnly ? curvePixelOn(screen, px, py) : pixelOn(screen, px, py);
        }
      if (on) dots |= DOT[dy][dx];
    }
  }
  return U'\u2800' + static_cast<char32_t>(dots);
}

// The characters of model cell (r, c) in `k` x `k` terminal cells, each given to put(i, j,
// character) from the top left.
template <typename Put>
void modelCell(const Screen& screen, int r, int c, int k, bool ink, Put put) {
  const std::uint8_t code = screen.cells[r][c];
  const CellPixels pixels = cellPixels(screen, r, c);
  const CellPixels curvePixels = curvePixelsOf(screen, r, c, pixels);
  const std::uint8_t curve = curvePixels == CellPixels{} ? PLAIN_INK : cellCurve(screen, r, c, curvePixels);
  const bool glyph = curve == PLAIN_INK && pixels == glyphRows(code);
  const auto found = glyph || curve != PLAIN_INK ? std::nullopt : gridShape(screen, r, c, pixels);
  const GridShape shape = found.value_or(GridShape{});
  const char32_t brailleInk = curve == PLAIN_INK ? GRID_INK : curveCellInk(curve - curveInk(0));
  for (int i = 0; i < k; ++i) {
    for (int j = 0; j < k; ++j) {
      if (glyph) {
        put(i, j, i == 0 && j == 0 ? cp437ToUnicode(code) : U' ');
      } else if (found) {
        const char32_t part = k == 1 ? boxCharacterOf(shape, shape.arms) : gridPart(shape, k, i, j);
        put(i, j, part == U' ' ? U'\u2800' : part | (ink ? GRID_INK : 0));
      } else {
        const char32_t braille = k == 1 ? brailleOf(curve != PLAIN_INK ? curvePixels : pixels)
                                        : scaledBraille(screen, k, r * k + i, c * k + j, curve != PLAIN_INK);
        put(i, j, braille | (ink && braille != U'\u2800' ? brailleInk : 0));
      }
    }
  }
}

}  // namespace

CellCharacters graphicsCells(const Screen& screen, bool ink) {
  CellCharacters characters;
  for (int r = 0; r < SCREEN_ROWS; ++r) {
    for (int c = 0; c < SCREEN_COLUMNS; ++c) {
      modelCell(screen, r, c, 1, ink, [&](int, int, char32_t cell) { characters[r][c] = cell; });
    }
  }
  return characters;
}

namespace {

bool rowHasCharacters(const Screen& screen, int row0) {
  for (std::uint8_t code : screen.cells[row0])
    if (code != 0 && code != ' ') return true;
  return false;
}

int pixelsOfRow(const Screen& screen, int row0) {
  int count = 0;
  for (int i = row0 * CELL_PIXELS * BITMAP_ROW_BYTES; i < (row0 + 1) * CELL_PIXELS * BITMAP_ROW_BYTES; ++i)
    count += std::popcount(screen.bitmap[i]);
  return count;
}

// The first of the two adjacent rows without characters that hold the fewest pixels; -1 when no
// two such rows are adjacent.
int rowsToShare(const Screen& screen) {
  int best = -1, fewest = 0;
  for (int r = 0; r + 1 < SCREEN_ROWS; ++r) {
    if (rowHasCharacters(screen, r) || rowHasCharacters(screen, r + 1)) continue;
    const int pixels = pixelsOfRow(screen, r) + pixelsOfRow(screen, r + 1);
    if (best < 0 || pixels < fewest) {
      best = r;
      fewest = pixels;
    }
  }
  return best;
}

// The screen with rows `first` and `first + 1` drawn as one: each pixel row of it two of theirs,
// a pixel on where either is, in the higher ink; the rows below move up one.
Screen withRowsShared(const Screen& screen, int first) {
  Screen out = screen;
  out.clearBitmap();
  out.clearCells();
  const int top = first * CELL_PIXELS;
  auto sourceOf = [&](int y) { return y < top ? y : y < top + CELL_PIXELS ? top + 2 * (y - top) : y + CELL_PIXELS; };
  for (int y = 0; y + CELL_PIXELS < GRAPHICS_HEIGHT; ++y) {
    const int from = sourceOf(y);
    const int pair = from >= top && from < top + 2 * CELL_PIXELS ? 2 : 1;
    for (int x = 0; x < GRAPHICS_WIDTH; ++x) {
      std::uint8_t ink = 0;
      bool on = false;
      for (int k = 0; k < pair; ++k) {
        if (!screen.pixel(x, from + k)) continue;
        on = true;
        ink = std::max(ink, screen.ink(x, from + k));
      }
      if (!on) continue;
      out.bitmap[y * BITMAP_ROW_BYTES + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      out.inks[static_cast<std::size_t>(y) * GRAPHICS_WIDTH + x] = ink;
    }
  }
  for (int r = 0; r + 1 < SCREEN_ROWS; ++r) out.cells[r] = screen.cells[r <= first ? r : r + 1];
  return out;
}

}  // namespace

CellCharacters graphicsCellsInRows(const Screen& screen, int rows, bool ink) {
  if (rows >= SCREEN_ROWS) return graphicsCells(screen, ink);
  const int first = rowsToShare(screen);
  if (first < 0) {
    // Every row holds characters: the last one is left out.
    CellCharacters cells = graphicsCells(screen, ink);
    cells[SCREEN_ROWS - 1].fill(U' ');
    return cells;
  }
  CellCharacters cells = graphicsCells(withRowsShared(screen, first), ink);
  cells[SCREEN_ROWS - 1].fill(U' ');
  return cells;
}

ScaledCells scaledGraphicsCells(const Screen& screen, int factor, bool ink) {
  ScaledCells out;
  out.factor = std::max(factor, 1);
  out.rows = SCREEN_ROWS * out.factor;
  out.columns = SCREEN_COLUMNS * out.factor;
  out.cells.assign(static_cast<std::size_t>(out.rows) * out.columns, U' ');
  const int k = out.factor;
  for (int r = 0; r < SCREEN_ROWS; ++r) {
    for (int c = 0; c < SCREEN_COLUMNS; ++c) {
      modelCell(screen, r, c, k, ink, [&](int i, int j, char32_t cell) {
        out.cells[static_cast<std::size_t>(r * k + i) * out.columns + (c * k + j)] = cell;
      });
    }
  }
  return out;
}

}  // namespace mirto
