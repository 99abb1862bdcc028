#include "console/terminal/kitty_image.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "console/palette_png.h"

namespace mirto {

namespace {

// The source pixels [first, last) of target pixel i along an axis of `source` pixels shown as
// `target`: one when enlarging, those that go to it when shrinking.
std::pair<int, int> sourceSpan(int i, int source, int target) {
  const auto s = static_cast<long long>(source), t = static_cast<long long>(target);
  if (t >= s) {
    const int k = static_cast<int>(i * s / t);
    return {k, k + 1};
  }
  return {static_cast<int>((i * s + t - 1) / t), static_cast<int>(((i + 1) * s + t - 1) / t)};
}

std::string base64(std::string_view bytes) {
  static constexpr char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += DIGITS[group >> 18 & 63];
    out += DIGITS[group >> 12 & 63];
    out += i + 1 < bytes.size() ? DIGITS[group >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? DIGITS[group & 63] : '=';
  }
  return out;
}

// The source rows [first, last) as indices, a byte for each of the bitmap's 640 columns: the
// highest ink among a column's pixels that are on, plus one; 0 where none is.
void sourceIndices(const Screen& screen, std::pair<int, int> rows, std::array<unsigned char, GRAPHICS_WIDTH>& out) {
  out.fill(0);
  for (int y = rows.first; y < rows.second; ++y) {
    const std::uint8_t* bits = &screen.bitmap[static_cast<std::size_t>(y) * BITMAP_ROW_BYTES];
    const std::uint8_t* inks = &screen.inks[static_cast<std::size_t>(y) * GRAPHICS_WIDTH];
    for (int x = 0; x < GRAPHICS_WIDTH; ++x) {
      if ((bits[x / 8] & (0x80 >> (x % 8))) == 0) continue;
      const auto index = static_cast<unsigned char>(std::min<int>(inks[x], MOST_CURVES) + 1);
      out[static_cast<std::size_t>(x)] = std::max(out[static_cast<std::size_t>(x)], index);
    }
  }
}

}  // namespace

std::vector<unsigned char> indexedPicture(const Screen& screen, int widthPixels, int heightPixels, int modelRows) {
  if (widthPixels <= 0 || heightPixels <= 0 || modelRows <= 0 || modelRows > GRAPHICS_HEIGHT) return {};
  const auto rowBytes = static_cast<std::size_t>(widthPixels);
  std::vector<unsigned char> indices(rowBytes * static_cast<std::size_t>(heightPixels));
  std::vector<std::pair<int, int>> columns(rowBytes);
  for (int x = 0; x < widthPixels; ++x)
    columns[static_cast<std::size_t>(x)] = sourceSpan(x, GRAPHICS_WIDTH, widthPixels);
  std::array<unsigned char, GRAPHICS_WIDTH> source{};
  std::pair<int, int> previous{-1, -1};
  for (int y = 0; y < heightPixels; ++y) {
    unsigned char* row = &indices[rowBytes * static_cast<std::size_t>(y)];
    const auto rows = sourceSpan(y, modelRows, heightPixels);
    if (rows == previous) {  // the same source rows as the row above: the same pixels
      std::copy(row - rowBytes, row, row);
      continue;
    }
    previous = rows;
    sourceIndices(screen, rows, source);
    for (std::size_t x = 0; x < rowBytes; ++x) {
      const auto [left, right] = columns[x];
      row[x] = *std::max_element(source.begin() + left, source.begin() + right);
    }
  }
  return indices;
}

namespace {

// The palette indices of the eight pixels of one bitmap byte.
std::array<unsigned char, 8> eightIndices(const Screen& screen, std::size_t byteAt) {
  std::array<unsigned char, 8> indices{};
  const std::uint8_t bits = screen.bitmap[byteAt];
  for (std::size_t j = 0; j < 8; ++j) {
    if (bits & (0x80 >> j))
      indices[j] = static_cast<unsigned char>(std::min<int>(screen.inks[byteAt * 8 + j], MOST_CURVES) + 1);
  }
  return indices;
}

// Eight pixels in the plain ink (index 1) as four bytes of four-bit indices, the left pixel
// in the high half, for each bitmap byte.
constexpr std::array<std::array<unsigned char, 4>, 256> PLAIN_NIBBLES = [] {
  std::array<std::array<unsigned char, 4>, 256> table{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int j = 0; j < 8; ++j) {
      if (bits & (0x80 >> j)) table[static_cast<std::size_t>(bits)][j / 2] |= j % 2 ? 0x01 : 0x10;
    }
  }
  return table;
}();

// Row y of the bitmap as four-bit palette indices, each pixel `across` times.
void packedRow(const Screen& screen, int y, int across, unsigned char* row) {
  const std::size_t first = static_cast<std::size_t>(y) * BITMAP_ROW_BYTES;
  std::fill(row, row + (GRAPHICS_WIDTH * across + 1) / 2, 0);
  for (std::size_t i = 0; i < BITMAP_ROW_BYTES; ++i) {
    const std::uint8_t bits = screen.bitmap[first + i];
    if (bits == 0) continue;
    std::uint64_t inks;
    std::memcpy(&inks, &screen.inks[(first + i) * 8], sizeof inks);
    if (across == 1 && inks == 0) {  // the usual case: eight pixels of the grid
      std::copy_n(PLAIN_NIBBLES[bits].begin(), 4, row + 4 * i);
      continue;
    }
    const auto indices = eightIndices(screen, first + i);
    if (across == 2) {  // a byte a pixel, both halves its index
      for (std::size_t j = 0; j < 8; ++j) row[8 * i + j] = static_cast<unsigned char>(indices[j] * 0x11);
      continue;
    }
    std::size_t nibble = 8 * i * static_cast<std::size_t>(across);
    for (unsigned char index : indices) {
      for (int a = 0; a < across; ++a, ++nibble)
        row[nibble / 2] |= static_cast<unsigned char>(nibble % 2 ? index : index << 4);
    }
  }
}

// The picture's rows as four-bit indices, each given to `add`: a whole-number enlargement
// packed straight from the bitmap and the inks, each row given `down` times; any other size
// through the byte-a-pixel picture.
template <typename Add>
void pictureRows(const Screen& screen, int widthPixels, int heightPixels, int modelRows, Add add) {
  std::vector<unsigned char> row(static_cast<std::size_t>(widthPixels + 1) / 2);
  if (widthPixels % GRAPHICS_WIDTH == 0 && heightPixels % modelRows == 0) {
    const int down = heightPixels / modelRows;
    for (int y = 0; y < modelRows; ++y) {
      packedRow(screen, y, widthPixels / GRAPHICS_WIDTH, row.data());
      for (int again = 0; again < down; ++again) add(row.data());
    }
    return;
  }
  const std::vector<unsigned char> indices = indexedPicture(screen, widthPixels, heightPixels, modelRows);
  for (int y = 0; y < heightPixels; ++y) {
    std::fill(row.begin(), row.end(), 0);
    const unsigned char* pixels = &indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(widthPixels)];
    for (int x = 0; x < widthPixels; ++x)
      row[static_cast<std::size_t>(x / 2)] |= static_cast<unsigned char>(pixels[x] << (x % 2 ? 0 : 4));
    add(row.data());
  }
}

}  // namespace

void loadImageCompression() { loadPngCompression(); }

std::optional<std::string> palettePng(const Screen& screen, int widthPixels, int heightPixels, int modelRows,
                                      const Palette& palette) {
  if (widthPixels <= 0 || heightPixels <= 0 || modelRows <= 0 || modelRows > GRAPHICS_HEIGHT) return std::nullopt;
  constexpr int FOUR_BITS = 4;
  std::vector<Rgb> colours{palette.background};
  colours.insert(colours.end(), palette.inks.begin(), palette.inks.end());
  PalettePng png(widthPixels, heightPixels, FOUR_BITS, colours);
  pictureRows(screen, widthPixels, heightPixels, modelRows, [&png](const unsigned char* row) { png.addRow(row); });
  return png.finish();
}

namespace {

// Without zlib: the picture as RGB bytes as they are.
std::string rgbBytes(const Screen& screen, int widthPixels, int heightPixels, int modelRows, const Palette& palette) {
  std::string rgb;
  for (unsigned char index : indexedPicture(screen, widthPixels, heightPixels, modelRows)) {
    const Rgb c = index == 0 ? palette.background : palette.of(static_cast<std::uint8_t>(index - 1));
    rgb += {static_cast<char>(c.red), static_cast<char>(c.green), static_cast<char>(c.blue)};
  }
  return rgb;
}

}  // namespace

std::string encodeKitty(const Screen& screen, int widthPixels, int heightPixels, int modelRows, const Palette& palette,
                        bool cursorBelow) {
  if (widthPixels <= 0 || heightPixels <= 0) return {};
  const auto png = palettePng(screen, widthPixels, heightPixels, modelRows, palette);
  const std::string payload = base64(png ? *png : rgbBytes(screen, widthPixels, heightPixels, modelRows, palette));
  if (payload.empty()) return {};
  constexpr std::size_t CHUNK = 4096;
  std::string out;
  for (std::size_t at = 0; at < payload.size(); at += CHUNK) {
    const bool last = at + CHUNK >= payload.size();
    out += "\x1b_G";
    if (at == 0) {
      out += std::string("a=T,i=1,q=2,") + (cursorBelow ? "" : "C=1,") + (png ? "f=100" : "f=24") +
             ",s=" + std::to_string(widthPixels) + ",v=" + std::to_string(heightPixels) + ',';
    }
    out += last ? "m=0;" : "m=1;";
    out.append(payload, at, CHUNK);
    out += "\x1b\\";
  }
  return out;
}

}  // namespace mirto
