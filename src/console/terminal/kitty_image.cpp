#include "console/terminal/kitty_image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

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

// zlib, loaded at the first image: the screens that never show one do without it.
using Compress2 = int (*)(unsigned char*, unsigned long*, const unsigned char*, unsigned long, int);
using CompressBound = unsigned long (*)(unsigned long);

struct Zlib {
  Compress2 compress2 = nullptr;
  CompressBound compressBound = nullptr;
  Zlib() {
    SharedLibrary library{"libz.so.1"};
    library.bind("compress2", compress2);
    library.bind("compressBound", compressBound);
    if (!library.complete()) compress2 = nullptr;
  }
};

// zlib's data format (RFC 1950) of `bytes`, or nothing where zlib is missing or fails.
std::optional<std::string> compressed(const std::vector<unsigned char>& bytes) {
  static const Zlib ZLIB;
  if (ZLIB.compress2 == nullptr) return std::nullopt;
  unsigned long size = ZLIB.compressBound(bytes.size());
  std::string out(size, '\0');
  constexpr int FASTEST = 1;  // the picture is mostly runs of one colour: the fastest level packs it well
  if (ZLIB.compress2(reinterpret_cast<unsigned char*>(out.data()), &size, bytes.data(), bytes.size(), FASTEST) != 0) {
    return std::nullopt;
  }
  out.resize(size);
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

std::vector<unsigned char> rgbPicture(const Screen& screen, int widthPixels, int heightPixels, int modelRows,
                                      const Palette& palette) {
  if (widthPixels <= 0 || heightPixels <= 0 || modelRows <= 0 || modelRows > GRAPHICS_HEIGHT) return {};
  const auto rowBytes = static_cast<std::size_t>(widthPixels) * 3;
  std::vector<unsigned char> rgb(rowBytes * static_cast<std::size_t>(heightPixels));
  std::vector<std::pair<int, int>> columns(static_cast<std::size_t>(widthPixels));
  for (int x = 0; x < widthPixels; ++x)
    columns[static_cast<std::size_t>(x)] = sourceSpan(x, GRAPHICS_WIDTH, widthPixels);
  std::pair<int, int> previous{-1, -1};
  for (int y = 0; y < heightPixels; ++y) {
    unsigned char* row = &rgb[rowBytes * static_cast<std::size_t>(y)];
    const auto rows = sourceSpan(y, modelRows, heightPixels);
    if (rows == previous) {  // the same source rows as the row above: the same pixels
      std::copy(row - rowBytes, row, row);
      continue;
    }
    previous = rows;
    for (int x = 0; x < widthPixels; ++x) {
      const auto [left, right] = columns[static_cast<std::size_t>(x)];
      int ink = -1;
      for (int sy = rows.first; sy < rows.second; ++sy) {
        for (int sx = left; sx < right; ++sx) {
          if (screen.pixel(sx, sy)) ink = std::max<int>(ink, screen.ink(sx, sy));
        }
      }
      const Rgb colour = ink < 0 ? palette.background : palette.of(static_cast<std::uint8_t>(ink));
      row[3 * x] = colour.red;
      row[3 * x + 1] = colour.green;
      row[3 * x + 2] = colour.blue;
    }
  }
  return rgb;
}

std::string encodeKitty(const Screen& screen, int widthPixels, int heightPixels, int modelRows, const Palette& palette,
                        bool cursorBelow) {
  const std::vector<unsigned char> rgb = rgbPicture(screen, widthPixels, heightPixels, modelRows, palette);
  if (rgb.empty()) return {};
  const auto packed = compressed(rgb);
  const std::string payload = packed ? base64(*packed)
                                     : base64(std::string_view(reinterpret_cast<const char*>(rgb.data()), rgb.size()));
  constexpr std::size_t CHUNK = 4096;
  std::string out;
  for (std::size_t at = 0; at < payload.size(); at += CHUNK) {
    const bool last = at + CHUNK >= payload.size();
    out += "\x1b_G";
    if (at == 0) {
      out += std::string("a=T,i=1,q=2,") + (cursorBelow ? "" : "C=1,") + "f=24,s=" + std::to_string(widthPixels) +
             ",v=" + std::to_string(heightPixels);
      if (packed) out += ",o=z";
      out += ',';
    }
    out += last ? "m=0;" : "m=1;";
    out.append(payload, at, CHUNK);
    out += "\x1b\\";
  }
  return out;
}

}  // namespace mirto
