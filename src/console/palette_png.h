// A PNG file of palette indices, written a row at a time: each row filtered against the one
// above (PNG's Up filter), so that a row that repeats the one above is all zeros, and the
// rows deflated by zlib with run-length matching alone (Z_RLE), which packs such rows and
// the runs of a chart about as well as its full search in well under half its time.
//
// The bytes are those libpng writes for the same rows with the Up filter and Z_RLE: zlib
// deflates them a row a call into the same 8 kB parts, each part an IDAT chunk. The zlib
// stream's header and its Adler-32 are written here, where a row that repeats the one above
// (its filtered bytes all zero, so their checksum known) is told apart. zlib is opened at the
// first picture, so that the screens and the other commands start without.
//
//   PalettePng png(1280, 800, 2, colours);
//   for (...) png.addRow(packed);            // width x depth bits, the leftmost pixel high
//   std::optional<std::string> file = png.finish();   // nothing where zlib cannot be had or fails
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/palette.h"

namespace mirto {

// Opens zlib ahead of the first picture.
void loadPngCompression();

class PalettePng {
 public:
  // `depth` is 1, 2 or 4 bits a pixel; `palette` has at most 1 << depth colours.
  PalettePng(int width, int height, int depth, const std::vector<Rgb>& palette);
  ~PalettePng();
  PalettePng(const PalettePng&) = delete;
  PalettePng& operator=(const PalettePng&) = delete;

  // The next row, (width x depth + 7) / 8 bytes.
  void addRow(const std::uint8_t* packed);
  // The file, once every row is in; nothing where zlib could not be had or failed.
  std::optional<std::string> finish();

 private:
  struct Stream;
  void deflateInto(int flush);
  void putByte(std::uint8_t byte);
  void writeIdat(std::size_t size);
  void writeFullIdat();

  std::unique_ptr<Stream> stream_;
  std::size_t rowBytes_;
  std::size_t imageBytes_;  // what the rows are with their filter bytes: what zlib is given
  std::vector<std::uint8_t> previous_;
  std::vector<std::uint8_t> filtered_;  // the filter byte, then the row less the one above
  std::vector<std::uint8_t> repeated_;  // a row that repeats the one above, filtered: zeros
  unsigned long check_ = 1;             // the zlib stream's Adler-32 of the rows so far
  unsigned long repeatedCheck_ = 0;
  std::string file_;
  bool idatWritten_ = false;
  bool streaming_ = false;  // zlib's stream is open
  bool failed_ = false;
};

}  // namespace mirto
