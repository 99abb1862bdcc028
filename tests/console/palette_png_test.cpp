// The PNG writer against libpng writing the same rows the same way (the Up filter, zlib's
// Z_RLE at memory level 5): the same file, byte for byte, so that a picture is what it was
// whichever writes it.
#include "console/palette_png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mirto {
namespace {

using Rows = std::vector<std::vector<std::uint8_t>>;

struct Picture {
  const char* what;
  int width, height, depth;
  Rows rows;
  std::size_t leastIdats = 1;
};

// Rows of `height` like a chart's: runs of indices that move along from row to row, each row
// given `repeats` times; `noise` mixes in bytes from a generator of its own, which deflate
// cannot pack, so that the output runs over many IDAT chunks and fills them in mid-row.
Rows rowsOf(int width, int height, int depth, int repeats, bool noise) {
  const auto rowBytes = static_cast<std::size_t>((width * depth + 7) / 8);
  Rows rows;
  std::uint32_t state = 12345;
  for (int y = 0; rows.size() < static_cast<std::size_t>(height); ++y) {
    std::vector<std::uint8_t> row(rowBytes);
    for (std::size_t i = 0; i < rowBytes; ++i) {
      state = state * 1664525u + 1013904223u;
      const auto run = static_cast<std::uint8_t>((i / 40 + static_cast<std::size_t>(y)) % 3 == 0 ? 0x55 : 0);
      row[i] = noise && (state >> 28) == 0 ? static_cast<std::uint8_t>(state >> 8) : run;
    }
    for (int k = 0; k < repeats && rows.size() < static_cast<std::size_t>(height); ++k) rows.push_back(row);
  }
  return rows;
}

std::vector<Rgb> coloursFor(int depth) {
  std::vector<Rgb> colours;
  for (int i = 0; i < (1 << depth); ++i) colours.push_back({static_cast<std::uint8_t>(i * 17), 0x20, 0xF0});
  return colours;
}

void appendTo(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void noFlush(png_structp) {}

// libpng's errors jump back to the start, so nothing here owns memory.
bool writeWithLibpng(png_structp png, png_infop info, const Picture& picture, const std::vector<png_color>& palette,
                     std::string* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, appendTo, noFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
               picture.depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_strategy(png, Z_RLE);
  png_set_compression_mem_level(png, 5);
  png_write_info(png, info);
  for (const auto& row : picture.rows) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  return true;
}

std::string libpngFile(const Picture& picture) {
  std::vector<png_color> palette;
  for (const Rgb& c : coloursFor(picture.depth)) palette.push_back({c.red, c.green, c.blue});
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  const bool written = writeWithLibpng(png, info, picture, palette, &out);
  png_destroy_write_struct(&png, &info);
  EXPECT_TRUE(written) << picture.what;
  return out;
}

std::string ourFile(const Picture& picture) {
  PalettePng png(picture.width, picture.height, picture.depth, coloursFor(picture.depth));
  for (const auto& row : picture.rows) png.addRow(row.data());
  return png.finish().value_or("");
}

// The chunks' types in order.
std::string chunkTypes(const std::string& file) {
  std::string types;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(file[i])); };
    const std::uint32_t length = byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    types += file.substr(at + 4, 4) + " ";
    at += 12 + length;
  }
  return types;
}

TEST(PalettePng, IsTheFileLibpngWritesForTheSameRows) {
  const Picture pictures[] = {
      // 16,200 bytes of rows: a zlib header that states a 16 kB window.
      {"the smallest chart, one bit a pixel", 640, 200, 1, rowsOf(640, 200, 1, 1, false)},
      {"a chart at 2x4, two bits a pixel", 1280, 800, 2, rowsOf(1280, 800, 2, 4, false)},
      {"eight curves at 2x4, four bits a pixel", 1280, 800, 4, rowsOf(1280, 800, 4, 4, false)},
      {"noise over many IDAT chunks", 1280, 800, 4, rowsOf(1280, 800, 4, 1, true), 4},
      {"noise at 3x5", 1920, 1000, 2, rowsOf(1920, 1000, 2, 5, true), 2},
  };
  for (const Picture& picture : pictures) {
    const std::string expected = libpngFile(picture);
    const std::string file = ourFile(picture);
    const std::string types = chunkTypes(file);
    EXPECT_EQ(types, chunkTypes(expected)) << picture.what;
    std::size_t idats = 0;
    for (std::size_t at = types.find("IDAT"); at != std::string::npos; at = types.find("IDAT", at + 1)) ++idats;
    EXPECT_GE(idats, picture.leastIdats) << picture.what << ": " << types;
    EXPECT_TRUE(file == expected) << picture.what << ": " << file.size() << " bytes against libpng's "
                                  << expected.size();
  }
}

}  // namespace
}  // namespace mirto
