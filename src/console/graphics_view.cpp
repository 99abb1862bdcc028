// The two ways the graphics screen reaches the terminal: a sixel image of the bitmap, or one
// character per cell for terminals that show no images.
#include "console/graphics_view.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "console/cp437.h"
#include "console/glyphs.h"

namespace mirto {

namespace {

// ---------------------------------------------------------------------------------------------
// Scaling

// The source pixels [first, last) that make up one target pixel along one axis.
struct SourceSpan {
  int first;
  int last;
};

// Enlarging repeats each source pixel; shrinking gives each source pixel to exactly one target
// pixel, so that no grid line is lost: the target shows a pixel when any of its sources has one.
std::vector<SourceSpan> sourceSpans(int sourceSize, int targetSize) {
  std::vector<SourceSpan> spans(static_cast<std::size_t>(targetSize));
  const auto s = static_cast<long long>(sourceSize);
  const auto t = static_cast<long long>(targetSize);
  for (long long i = 0; i < t; ++i) {
    if (t >= s) {
      int source = static_cast<int>(i * s / t);
      spans[i] = {source, source + 1};
    } else {
      // Source pixel k goes to target floor(k * t / s); target i gets those with
      // ceil(i * s / t) <= k < ceil((i + 1) * s / t).
      spans[i] = {static_cast<int>((i * s + t - 1) / t), static_cast<int>(((i + 1) * s + t - 1) / t)};
    }
  }
  return spans;
}

using BitmapRow = std::array<std::uint8_t, BITMAP_ROW_BYTES>;

// The OR of the source rows of a target row's span, as packed bits.
BitmapRow sourceRows(const Screen& screen, SourceSpan rows) {
  BitmapRow bits{};
  for (int y = rows.first; y < rows.last; ++y) {
    const std::uint8_t* row = &screen.bitmap[static_cast<std::size_t>(y) * BITMAP_ROW_BYTES];
    for (int i = 0; i < BITMAP_ROW_BYTES; ++i) bits[i] |= row[i];
  }
  return bits;
}

bool anySet(const BitmapRow& bits, SourceSpan columns) {
  for (int x = columns.first; x < columns.last; ++x) {
    if (bits[x >> 3] & (0x80 >> (x & 7))) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Sixel

// Sets `bit` in each six-pixel column of the band whose target pixel of this row is on.
void addRowToBand(std::vector<std::uint8_t>& sixels, const BitmapRow& bits, const std::vector<SourceSpan>& columns,
                  std::uint8_t bit) {
  const int width = static_cast<int>(sixels.size());
  if (width == GRAPHICS_WIDTH) {  // 1:1 across, the usual 8-pixel-wide cells: whole bytes at a time
    for (int i = 0; i < BITMAP_ROW_BYTES; ++i) {
      if (bits[i] == 0) continue;
      for (int j = 0; j < 8; ++j) {
        if (bits[i] & (0x80 >> j)) sixels[8 * i + j] |= bit;
      }
    }
  } else {
    for (int x = 0; x < width; ++x) {
      if (anySet(bits, columns[x])) sixels[x] |= bit;
    }
  }
}

constexpr int SIXEL_BAND = 6;

// "!count c" replaces a run once it is shorter than the run itself.
void appendRun(std::string& out, char sixel, int count) {
  if (count > 3) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

// One band of six pixel rows in colour 1, run-length coded, the blank tail left out.
// `sixels` holds the band's six-pixel columns as bits 0 (top) to 5.
void appendBand(std::string& out, const std::vector<std::uint8_t>& sixels) {
  int end = static_cast<int>(sixels.size());
  while (end > 0 && sixels[end - 1] == 0) --end;
  for (int x = 0; x < end;) {
    int run = 1;
    while (x + run < end && sixels[x + run] == sixels[x]) ++run;
    appendRun(out, static_cast<char>('?' + sixels[x]), run);
    x += run;
  }
}

// ---------------------------------------------------------------------------------------------
// Cells as characters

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

std::uint64_t packed(const CellPixels& rows) {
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

void setSpan(CellPixels& rows, int top, int bottom, int left, int right) {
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

std::unordered_map<std::uint64_t, GridShape> buildGridTable() {
  std::unordered_map<std::uint64_t, GridShape> table;
  constexpr int LAST = CELL_PIXELS - 1;
  for (int thickness = 1; thickness <= 2; ++thickness) {
    for (int at = 0; at + thickness <= CELL_PIXELS; ++at) {
      CellPixels across{}, down{};
      setSpan(across, at, at + thickness - 1, 0, LAST);
      setSpan(down, 0, LAST, at, at + thickness - 1);
      table.emplace(packed(across), GridShape{LEFT | RIGHT, at, thickness, -1, 0});
      table.emplace(packed(down), GridShape{UP | DOWN, -1, 0, at, thickness});
    }
  }
  for (int arms = 0; arms < 16; ++arms) {
    if (!(arms & (LEFT | RIGHT)) || !(arms & (UP | DOWN))) continue;
    for (int rowsThick = 1; rowsThick <= 2; ++rowsThick) {
      for (int columnsThick = 1; columnsThick <= 2; ++columnsThick) {
        for (int y = 0; y + rowsThick <= CELL_PIXELS; ++y) {
          for (int x = 0; x + columnsThick <= CELL_PIXELS; ++x) {
            const int yEnd = y + rowsThick - 1, xEnd = x + columnsThick - 1;
            // Every arm reaches past the other line by at least one pixel; a line on the
            // cell's edge gets its arm from the neighbouring cell (gridCharacter).
            if ((arms & LEFT && x == 0) || (arms & RIGHT && xEnd == LAST) || (arms & UP && y == 0) ||
                (arms & DOWN && yEnd == LAST)) {
              continue;
            }
            CellPixels rows{};
            setSpan(rows, y, yEnd, arms & LEFT ? 0 : x, arms & RIGHT ? LAST : xEnd);
            setSpan(rows, arms & UP ? 0 : y, arms & DOWN ? LAST : yEnd, x, xEnd);
            table.emplace(packed(rows), GridShape{arms, y, rowsThick, x, columnsThick});
          }
        }
      }
    }
  }
  return table;
}

bool pixelOn(const Screen& screen, int x, int y) {
  return x >= 0 && x < GRAPHICS_WIDTH && y >= 0 && y < GRAPHICS_HEIGHT && screen.pixel(x, y);
}

// The lines of a grid cell, if its pixels are one. A vertical line on the cell's left or
// right edge meets a horizontal line that goes on into the neighbouring cell (and likewise a
// horizontal line on the top or bottom edge): that arm is then drawn too, so that a crossing
// on a cell's edge reads as a crossing, not a corner.
std::optional<GridShape> gridShape(const Screen& screen, int row0, int column0, const CellPixels& rows) {
  static const auto TABLE = buildGridTable();
  auto found = TABLE.find(packed(rows));
  if (found == TABLE.end()) return std::nullopt;
  GridShape shape = found->second;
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
char32_t scaledBraille(const Screen& screen, int factor, int row, int column) {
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
        for (int px = left; px < right && !on; ++px) on = pixelOn(screen, px, py);
      if (on) dots |= DOT[dy][dx];
    }
  }
  return U'\u2800' + static_cast<char32_t>(dots);
}

}  // namespace

namespace {

std::string sixelHeader(int widthPixels, int heightPixels) {
  return "\x1bP0;0;0q\"1;1;" + std::to_string(widthPixels) + ';' + std::to_string(heightPixels) +
         "#0;2;0;0;0#1;2;67;67;67#1";
}

// Each byte of a bitmap row as eight bytes of 0 or 1, the leftmost pixel first.
struct SpreadBits {
  std::array<std::uint64_t, 256> of{};
  SpreadBits() {
    for (int b = 0; b < 256; ++b) {
      std::array<std::uint8_t, 8> bytes{};
      for (int j = 0; j < 8; ++j) bytes[j] = (b & (0x80 >> j)) ? 1 : 0;
      std::memcpy(&of[b], bytes.data(), 8);
    }
  }
};

void appendCount(std::string& out, int count) {
  char digits[12];
  auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
  out.append(digits, end);
}

// One band of the 640 six-pixel columns, each run written `across` times as long.
void appendWideBand(std::string& out, const std::array<std::uint8_t, GRAPHICS_WIDTH>& sixels, int across) {
  int end = GRAPHICS_WIDTH;
  while (end > 0 && sixels[end - 1] == 0) --end;
  for (int x = 0; x < end;) {
    int run = 1;
    while (x + run < end && sixels[x + run] == sixels[x]) ++run;
    const char sixel = static_cast<char>('?' + sixels[x]);
    const int count = run * across;
    if (count > 3) {
      out += '!';
      appendCount(out, count);
      out += sixel;
    } else {
      out.append(static_cast<std::size_t>(count), sixel);
    }
    x += run;
  }
}

// Whole-number enlargement: a band is built from the 640-wide source rows, eight pixels at a
// time, and each run of equal six-pixel columns is written `across` times as long. A band of
// the same source rows as the one before it is the same text again.
std::string encodeEnlarged(const Screen& screen, int across, int down, int modelRows) {
  static const SpreadBits SPREAD;
  const int height = modelRows * down;
  std::string out = sixelHeader(GRAPHICS_WIDTH * across, height);
  std::array<int, SIXEL_BAND> sources{}, previous{};
  previous.fill(-1);
  std::string lastBand;
  std::array<std::uint8_t, GRAPHICS_WIDTH> sixels;
  for (int top = 0; top < height; top += SIXEL_BAND) {
    for (int k = 0; k < SIXEL_BAND; ++k) sources[k] = top + k < height ? (top + k) / down : -1;
    if (sources != previous) {
      std::array<std::uint64_t, BITMAP_ROW_BYTES> wide{};
      for (int k = 0; k < SIXEL_BAND && sources[k] >= 0; ++k) {
        const std::uint8_t* row = &screen.bitmap[static_cast<std::size_t>(sources[k]) * BITMAP_ROW_BYTES];
        for (int i = 0; i < BITMAP_ROW_BYTES; ++i) wide[i] |= SPREAD.of[row[i]] << k;
      }
      std::memcpy(sixels.data(), wide.data(), sixels.size());
      lastBand.clear();
      appendWideBand(lastBand, sixels, across);
      previous = sources;
    }
    if (top > 0) out += '-';
    out += lastBand;
  }
  out += "\x1b\\";
  return out;
}

}  // namespace

std::string encodeSixel(const Screen& screen, int widthPixels, int heightPixels, int modelRows) {
  if (widthPixels <= 0 || heightPixels <= 0 || modelRows <= 0 || modelRows > GRAPHICS_HEIGHT) return {};
  if (widthPixels % GRAPHICS_WIDTH == 0 && heightPixels % modelRows == 0) {
    return encodeEnlarged(screen, widthPixels / GRAPHICS_WIDTH, heightPixels / modelRows, modelRows);
  }
  const auto columns = sourceSpans(GRAPHICS_WIDTH, widthPixels);
  const auto rows = sourceSpans(modelRows, heightPixels);

  std::string out = sixelHeader(widthPixels, heightPixels);
  std::vector<std::uint8_t> sixels(static_cast<std::size_t>(widthPixels));
  for (int top = 0; top < heightPixels; top += SIXEL_BAND) {
    std::fill(sixels.begin(), sixels.end(), 0);
    for (int k = 0; k < SIXEL_BAND && top + k < heightPixels; ++k) {
      addRowToBand(sixels, sourceRows(screen, rows[top + k]), columns, static_cast<std::uint8_t>(1 << k));
    }
    if (top > 0) out += '-';
    appendBand(out, sixels);
  }
  out += "\x1b\\";
  return out;
}

CellCharacters graphicsCells(const Screen& screen, bool ink) {
  CellCharacters characters;
  const ScaledCells all = scaledGraphicsCells(screen, 1, ink);
  for (int r = 0; r < SCREEN_ROWS; ++r)
    for (int c = 0; c < SCREEN_COLUMNS; ++c) characters[r][c] = all.at(r, c);
  return characters;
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
      const std::uint8_t code = screen.cells[r][c];
      const CellPixels pixels = cellPixels(screen, r, c);
      const auto shape = pixels == glyphRows(code) ? std::nullopt : gridShape(screen, r, c, pixels);
      for (int i = 0; i < k; ++i) {
        for (int j = 0; j < k; ++j) {
          char32_t& cell = out.cells[static_cast<std::size_t>(r * k + i) * out.columns + (c * k + j)];
          if (pixels == glyphRows(code)) {
            cell = i == 0 && j == 0 ? cp437ToUnicode(code) : U' ';
          } else if (shape) {
            const char32_t part = k == 1 ? boxCharacterOf(*shape, shape->arms) : gridPart(*shape, k, i, j);
            cell = part == U' ' ? U'\u2800' : part | (ink ? GRID_INK : 0);
          } else {
            const char32_t braille = scaledBraille(screen, k, r * k + i, c * k + j);
            cell = braille | (ink && braille != U'\u2800' ? CURVE_INK : 0);
          }
        }
      }
    }
  }
  return out;
}

}  // namespace mirto
