// The sixel image of the graphics screen, for terminals that show sixel.
#include "console/terminal/sixel_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/palette.h"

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

std::uint64_t eightInks(const Screen& screen, std::size_t firstPixel) {
  std::uint64_t inks;
  std::memcpy(&inks, &screen.inks[firstPixel], sizeof inks);
  return inks;
}

// The pixels of row y that are on in `ink`, packed as the bitmap's rows. Read from the bitmap
// and the inks as they stand: a layer of its own per ink would be 16 KB of fresh memory each.
BitmapRow inkRow(const Screen& screen, std::uint8_t ink, int y) {
  BitmapRow row{};
  const std::size_t first = static_cast<std::size_t>(y) * BITMAP_ROW_BYTES;
  const std::uint64_t everyByte = 0x0101010101010101ULL * ink;
  for (int i = 0; i < BITMAP_ROW_BYTES; ++i) {
    const std::uint8_t bits = screen.bitmap[first + i];
    if (bits == 0) continue;
    const std::size_t pixel = (first + i) * 8;
    const std::uint64_t inks = eightInks(screen, pixel);
    if (inks == everyByte) {
      row[i] = bits;
      continue;
    }
    if (inks == 0) continue;  // all eight in the plain ink, and this is a curve's layer
    std::uint8_t same = 0;
    for (int j = 0; j < 8; ++j) {
      if (screen.inks[pixel + j] == ink) same |= static_cast<std::uint8_t>(0x80 >> j);
    }
    row[i] = bits & same;
  }
  return row;
}

// The OR of the source rows of a target row's span in one ink, as packed bits.
BitmapRow sourceRows(const Screen& screen, std::uint8_t ink, SourceSpan rows) {
  BitmapRow bits{};
  for (int y = rows.first; y < rows.last; ++y) {
    const BitmapRow row = inkRow(screen, ink, y);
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

// Runs are found eight sixels at a time: a band of the chart is mostly long runs of empty
// columns and of grid lines.
std::uint64_t eightOf(std::uint8_t value) { return 0x0101010101010101ULL * value; }

std::uint64_t eightAt(const std::uint8_t* bytes) {
  std::uint64_t eight;
  std::memcpy(&eight, bytes, sizeof eight);
  return eight;
}

// How many sixels from x on, up to end, equal the one at x.
int runFrom(const std::uint8_t* sixels, int x, int end) {
  const std::uint8_t value = sixels[x];
  int next = x + 1;
  if constexpr (std::endian::native == std::endian::little) {
    for (; next + 8 <= end; next += 8) {
      const std::uint64_t differs = eightAt(sixels + next) ^ eightOf(value);
      if (differs != 0) return next + std::countr_zero(differs) / 8 - x;
    }
  }
  while (next < end && sixels[next] == value) ++next;
  return next - x;
}

// How many sixels before `end` equal `value`.
int runBefore(const std::uint8_t* sixels, int end, std::uint8_t value) {
  int first = end;
  if constexpr (std::endian::native == std::endian::little) {
    for (; first >= 8; first -= 8) {
      const std::uint64_t differs = eightAt(sixels + first - 8) ^ eightOf(value);
      if (differs != 0) return end - first + std::countl_zero(differs) / 8;
    }
  }
  while (first > 0 && sixels[first - 1] == value) --first;
  return end - first;
}

// One band of six pixel rows, run-length coded, the blank tail left out: `sixels` holds the
// band's six-pixel columns as bits 0 (top) to 5, each written `across` times. "!count c"
// replaces a run once it is shorter than the run itself.
void appendBand(std::string& out, const std::uint8_t* sixels, int count, int across) {
  const int end = count - runBefore(sixels, count, 0);
  for (int x = 0; x < end;) {
    const int run = runFrom(sixels, x, end);
    const char sixel = static_cast<char>('?' + sixels[x]);
    const int length = run * across;
    if (length > 3) {
      out += '!';
      char digits[12];
      out.append(digits, std::to_chars(digits, digits + sizeof digits, length).ptr);
      out += sixel;
    } else {
      out.append(static_cast<std::size_t>(length), sixel);
    }
    x += run;
  }
}

// A colour register's definition in the RGB percentages sixel takes.
std::string colourRegister(int number, Rgb colour) {
  const auto percent = [](unsigned char value) { return std::to_string((value * 100 + 127) / 255); };
  return "#" + std::to_string(number) + ";2;" + percent(colour.red) + ";" + percent(colour.green) + ";" +
         percent(colour.blue);
}

// Register 0 the background, then one register for each layer's ink, in the layers' order.
std::string sixelHeader(int widthPixels, int heightPixels, const std::vector<std::uint8_t>& inks,
                        const Palette& palette) {
  std::string out = "\x1bP0;0;0q\"1;1;" + std::to_string(widthPixels) + ';' + std::to_string(heightPixels) +
                    colourRegister(0, palette.background);
  for (std::size_t i = 0; i < inks.size(); ++i) out += colourRegister(static_cast<int>(i + 1), palette.of(inks[i]));
  return out;
}

// A band of all layers: each layer's sixels in its own register, the next layer drawn over
// the same band after a carriage return ("$"); a layer with nothing in the band is left out.
class BandWriter {
 public:
  explicit BandWriter(std::string& out) : out_(out) {}
  void layer(std::size_t index, const std::uint8_t* sixels, int count, int across) {
    const std::size_t start = out_.size();
    if (any_) out_ += '$';
    out_ += '#';
    out_ += std::to_string(index + 1);
    const std::size_t data = out_.size();
    appendBand(out_, sixels, count, across);
    if (out_.size() == data) {
      out_.resize(start);
    } else {
      any_ = true;
    }
  }

 private:
  std::string& out_;
  bool any_ = false;
};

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

// A band's six-pixel columns in each ink, eight columns to a word (a byte a column, as the
// bitmap's bits are spread), built in one pass over the band's source rows for all inks.
using BandColumns = std::array<std::uint64_t, BITMAP_ROW_BYTES>;

void bandColumns(const Screen& screen, const std::array<int, SIXEL_BAND_ROWS>& sources,
                 const std::array<int, 256>& layerOf, std::vector<BandColumns>& layers) {
  static const SpreadBits SPREAD;
  for (BandColumns& layer : layers) layer.fill(0);
  BandColumns& plain = layers[static_cast<std::size_t>(std::max(layerOf[PLAIN_INK], 0))];
  for (int k = 0; k < SIXEL_BAND_ROWS && sources[k] >= 0; ++k) {
    const std::size_t first = static_cast<std::size_t>(sources[k]) * BITMAP_ROW_BYTES;
    for (std::size_t i = 0; i < BITMAP_ROW_BYTES; ++i) {
      const std::uint8_t bits = screen.bitmap[first + i];
      if (bits == 0) continue;
      if (eightInks(screen, (first + i) * 8) == 0) {  // the usual case: eight pixels of the grid
        plain[i] |= SPREAD.of[bits] << k;
        continue;
      }
      for (int j = 0; j < 8; ++j) {
        if (!(bits & (0x80 >> j))) continue;
        const std::uint8_t ink = screen.inks[(first + i) * 8 + static_cast<std::size_t>(j)];
        layers[static_cast<std::size_t>(layerOf[ink])][i] |= SPREAD.of[0x80 >> j] << k;
      }
    }
  }
}

// Whole-number enlargement: a band is built from the 640-wide source rows, eight pixels at a
// time, and each run of equal six-pixel columns is written `across` times as long. A band of
// the same source rows as the one before it is the same text again.
std::string encodeEnlarged(const Screen& screen, const std::vector<std::uint8_t>& inks, const Palette& palette,
                           int across, int down, int modelRows) {
  const int height = modelRows * down;
  std::string out = sixelHeader(GRAPHICS_WIDTH * across, height, inks, palette);
  std::array<int, 256> layerOf;
  layerOf.fill(-1);
  for (std::size_t l = 0; l < inks.size(); ++l) layerOf[inks[l]] = static_cast<int>(l);
  std::vector<BandColumns> layers(std::max<std::size_t>(inks.size(), 1));
  std::array<int, SIXEL_BAND_ROWS> sources{}, previous{};
  previous.fill(-1);
  std::string lastBand;
  std::array<std::uint8_t, GRAPHICS_WIDTH> sixels;
  for (int top = 0; top < height; top += SIXEL_BAND_ROWS) {
    for (int k = 0; k < SIXEL_BAND_ROWS; ++k) sources[k] = top + k < height ? (top + k) / down : -1;
    if (sources != previous) {
      bandColumns(screen, sources, layerOf, layers);
      lastBand.clear();
      BandWriter band(lastBand);
      for (std::size_t l = 0; l < inks.size(); ++l) {
        std::memcpy(sixels.data(), layers[l].data(), sixels.size());
        band.layer(l, sixels.data(), GRAPHICS_WIDTH, across);
      }
      previous = sources;
    }
    if (top > 0) out += '-';
    out += lastBand;
  }
  out += "\x1b\\";
  return out;
}

}  // namespace

std::vector<std::uint8_t> inksOn(const Screen& screen) {
  std::array<bool, 256> on{};
  for (std::size_t at = 0; at < screen.bitmap.size(); ++at) {
    const std::uint8_t bits = screen.bitmap[at];
    if (bits == 0) continue;
    if (eightInks(screen, at * 8) == 0) {  // the usual case: all eight in the plain ink
      on[PLAIN_INK] = true;
      continue;
    }
    for (int j = 0; j < 8; ++j) {
      if (bits & (0x80 >> j)) on[screen.inks[at * 8 + static_cast<std::size_t>(j)]] = true;
    }
  }
  std::vector<std::uint8_t> inks;
  for (int ink = 0; ink < 256; ++ink) {
    if (on[ink]) inks.push_back(static_cast<std::uint8_t>(ink));
  }
  return inks;
}

std::string encodeSixel(const Screen& screen, int widthPixels, int heightPixels, int modelRows,
                        const Palette& palette) {
  if (widthPixels <= 0 || heightPixels <= 0 || modelRows <= 0 || modelRows > GRAPHICS_HEIGHT) return {};
  const std::vector<std::uint8_t> inks = inksOn(screen);
  if (widthPixels % GRAPHICS_WIDTH == 0 && heightPixels % modelRows == 0) {
    return encodeEnlarged(screen, inks, palette, widthPixels / GRAPHICS_WIDTH, heightPixels / modelRows, modelRows);
  }
  const auto columns = sourceSpans(GRAPHICS_WIDTH, widthPixels);
  const auto rows = sourceSpans(modelRows, heightPixels);

  std::string out = sixelHeader(widthPixels, heightPixels, inks, palette);
  std::vector<std::uint8_t> sixels(static_cast<std::size_t>(widthPixels));
  for (int top = 0; top < heightPixels; top += SIXEL_BAND_ROWS) {
    if (top > 0) out += '-';
    BandWriter band(out);
    for (std::size_t l = 0; l < inks.size(); ++l) {
      std::fill(sixels.begin(), sixels.end(), 0);
      for (int k = 0; k < SIXEL_BAND_ROWS && top + k < heightPixels; ++k) {
        addRowToBand(sixels, sourceRows(screen, inks[l], rows[top + k]), columns, static_cast<std::uint8_t>(1 << k));
      }
      band.layer(l, sixels.data(), widthPixels, 1);
    }
  }
  out += "\x1b\\";
  return out;
}

}  // namespace mirto
