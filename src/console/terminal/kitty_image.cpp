#include "console/terminal/kitty_image.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include <zlib.h>

#include "console/shared_library.h"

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

// zlib, loaded at the first image or when the terminal answers that it shows kitty images:
// the screens and terminals that never show one do without it.
using DeflateInit2 = int (*)(z_streamp, int, int, int, int, int, const char*, int);
using Deflate = int (*)(z_streamp, int);
using DeflateEnd = int (*)(z_streamp);
using DeflateBound = unsigned long (*)(z_streamp, unsigned long);
using Crc32 = unsigned long (*)(unsigned long, const unsigned char*, unsigned int);

struct Zlib {
  DeflateInit2 init = nullptr;
  Deflate deflate = nullptr;
  DeflateEnd deflateEnd = nullptr;
  DeflateBound deflateBound = nullptr;
  Crc32 crc32 = nullptr;
  Zlib() {
    SharedLibrary library{"libz.so.1"};
    library.bind("deflateInit2_", init);
    library.bind("deflate", deflate);
    library.bind("deflateEnd", deflateEnd);
    library.bind("deflateBound", deflateBound);
    library.bind("crc32", crc32);
    if (!library.complete()) init = nullptr;
  }
};

const Zlib& zlib() {
  static const Zlib ZLIB;
  return ZLIB;
}

// zlib's data format (RFC 1950) of `bytes`, or nothing where zlib is missing or fails. The
// scanlines are filtered against the line above, so that they are mostly runs of zeros: run
// lengths alone (Z_RLE) pack them smaller than the general search does (5.7 KB against 8.0
// KB for the 640x200 chart), in a third of the time.
std::optional<std::string> compressed(const std::vector<unsigned char>& bytes) {
  const Zlib& ZLIB = zlib();
  if (ZLIB.init == nullptr) return std::nullopt;
  constexpr int FASTEST = 1, DEFAULT_WINDOW_BITS = 15, DEFAULT_MEMORY_LEVEL = 8;
  z_stream stream{};
  if (ZLIB.init(&stream, FASTEST, Z_DEFLATED, DEFAULT_WINDOW_BITS, DEFAULT_MEMORY_LEVEL, Z_RLE, ZLIB_VERSION,
                static_cast<int>(sizeof stream)) != Z_OK) {
    return std::nullopt;
  }
  std::string out(ZLIB.deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = const_cast<unsigned char*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<unsigned char*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const bool finished = ZLIB.deflate(&stream, Z_FINISH) == Z_STREAM_END;
  out.resize(stream.total_out);
  ZLIB.deflateEnd(&stream);
  if (!finished) return std::nullopt;
  return out;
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

}  // namespace

namespace {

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

void appendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift & 0xFF);
}

void appendChunk(std::string& out, std::string_view type, std::string_view data) {
  appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out += type;
  out += data;
  const auto* bytes = reinterpret_cast<const unsigned char*>(out.data() + start);
  appendBigEndian(out, static_cast<std::uint32_t>(zlib().crc32(0, bytes, static_cast<unsigned>(out.size() - start))));
}

// The rows as PNG scanlines of four-bit indices, each after its filter byte (0: none).
std::vector<unsigned char> scanlines(const std::vector<unsigned char>& indices, int width, int height) {
  const std::size_t lineBytes = (static_cast<std::size_t>(width) + 1) / 2;
  std::vector<unsigned char> lines((lineBytes + 1) * static_cast<std::size_t>(height), 0);
  for (int y = 0; y < height; ++y) {
    unsigned char* line = &lines[(lineBytes + 1) * static_cast<std::size_t>(y) + 1];
    const unsigned char* row = &indices[static_cast<std::size_t>(y) * width];
    for (int x = 0; x < width; ++x) line[x / 2] |= static_cast<unsigned char>(row[x] << (x % 2 ? 0 : 4));
  }
  return lines;
}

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

// The scanlines of a whole-number enlargement, straight from the bitmap and the inks: each
// source pixel `across` times along its row, each row `down` times. Each line is filtered
// "up" (less the line above), so that a line like the one above is all zeros.
std::vector<unsigned char> enlargedScanlines(const Screen& screen, int across, int down, int modelRows) {
  const std::size_t lineBytes = static_cast<std::size_t>(GRAPHICS_WIDTH * across + 1) / 2;
  std::vector<unsigned char> lines((lineBytes + 1) * static_cast<std::size_t>(modelRows * down), 0);
  std::vector<unsigned char> above(lineBytes, 0), raw(lineBytes, 0);
  unsigned char* line = lines.data();
  constexpr unsigned char UP = 2;  // the filter "up"
  for (int y = 0; y < modelRows; ++y) {
    packedRow(screen, y, across, raw.data());
    line[0] = UP;
    for (std::size_t k = 0; k < lineBytes; ++k) line[1 + k] = static_cast<unsigned char>(raw[k] - above[k]);
    line += lineBytes + 1;
    // The row's repetitions are like the line above: zeros, as the lines were made.
    for (int again = 1; again < down; ++again, line += lineBytes + 1) line[0] = UP;
    std::swap(above, raw);
  }
  return lines;
}

std::optional<std::vector<unsigned char>> pictureScanlines(const Screen& screen, int widthPixels, int heightPixels,
                                                           int modelRows) {
  if (widthPixels <= 0 || heightPixels <= 0 || modelRows <= 0 || modelRows > GRAPHICS_HEIGHT) return std::nullopt;
  if (widthPixels % GRAPHICS_WIDTH == 0 && heightPixels % modelRows == 0) {
    return enlargedScanlines(screen, widthPixels / GRAPHICS_WIDTH, heightPixels / modelRows, modelRows);
  }
  return scanlines(indexedPicture(screen, widthPixels, heightPixels, modelRows), widthPixels, heightPixels);
}

}  // namespace

void loadImageCompression() { zlib(); }

std::optional<std::string> palettePng(const Screen& screen, int widthPixels, int heightPixels, int modelRows,
                                      const Palette& palette) {
  const auto lines = pictureScanlines(screen, widthPixels, heightPixels, modelRows);
  if (!lines) return std::nullopt;
  const auto image = compressed(*lines);
  if (!image) return std::nullopt;
  std::string header;
  appendBigEndian(header, static_cast<std::uint32_t>(widthPixels));
  appendBigEndian(header, static_cast<std::uint32_t>(heightPixels));
  constexpr char FOUR_BIT_PALETTE[] = {4, 3, 0, 0, 0};  // depth, colour type, compression, filter, interlace
  header.append(FOUR_BIT_PALETTE, sizeof FOUR_BIT_PALETTE);
  std::string colours;
  auto add = [&colours](Rgb c) {
    colours += {static_cast<char>(c.red), static_cast<char>(c.green), static_cast<char>(c.blue)};
  };
  add(palette.background);
  for (Rgb ink : palette.inks) add(ink);
  std::string png = "\x89PNG\r\n\x1a\n";
  appendChunk(png, "IHDR", header);
  appendChunk(png, "PLTE", colours);
  appendChunk(png, "IDAT", *image);
  appendChunk(png, "IEND", "");
  return png;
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
