// The sixel image of the graphics screen, for terminals that show sixel.
#include "console/sixel_encoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace mirto
