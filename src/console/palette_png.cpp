#include "console/palette_png.h"

#include <sys/mman.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>

#include "console/shared_library.h"

namespace mirto {

namespace {

struct Zlib {
  decltype(&deflateInit2_) init = nullptr;
  decltype(&deflate) compress = nullptr;
  decltype(&deflateEnd) end = nullptr;
  decltype(&crc32) crc = nullptr;
  decltype(&adler32) adler = nullptr;
  uLong (*adlerCombined)(uLong, uLong, z_off_t) = nullptr;
  Zlib() {
    SharedLibrary library{"libz.so.1"};
    library.bind("deflateInit2_", init);
    library.bind("deflate", compress);
    library.bind("deflateEnd", end);
    library.bind("crc32", crc);
    library.bind("adler32", adler);
    library.bind("adler32_combine", adlerCombined);
    if (!library.complete()) init = nullptr;
  }
};

const Zlib& zlib() {
  static const Zlib ZLIB;
  return ZLIB;
}

// The output is cut into IDAT chunks of this size, libpng's compression buffer.
constexpr std::size_t IDAT_BYTES = 8192;
// The header zlib writes for deflate with a 32 kB window and Z_RLE (whose level flags are 0),
// its check bits making it a multiple of 31.
constexpr unsigned ZLIB_HEADER = 0x7800 + 31 - 0x7800 % 31;
constexpr std::uint8_t UP_FILTER = 2;
constexpr std::uint8_t PALETTE_COLOUR = 3;

template <typename Bytes>
void appendBigEndian(Bytes& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<typename Bytes::value_type>(value >> shift & 0xFF));
}

void appendChunk(std::string& out, const char* type, const std::uint8_t* data, std::size_t size) {
  appendBigEndian(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.append(type, 4);
  out.append(reinterpret_cast<const char*>(data), size);
  const auto* typed = reinterpret_cast<const Bytef*>(out.data() + start);
  appendBigEndian(out, static_cast<std::uint32_t>(zlib().crc(0, typed, static_cast<uInt>(size + 4))));
}

std::vector<std::uint8_t> headerData(int width, int height, int depth) {
  std::vector<std::uint8_t> data;
  for (const int value : {width, height}) appendBigEndian(data, static_cast<std::uint32_t>(value));
  // The depth, the colour type; deflate, the five filters of PNG, no interlacing.
  data.insert(data.end(), {static_cast<std::uint8_t>(depth), PALETTE_COLOUR, 0, 0, 0});
  return data;
}

// The window the zlib header states: for data of at most 16 kB, the smallest that holds it,
// as libpng states it (a reader may then take less memory), else deflate's 32 kB.
void narrowWindow(std::uint8_t* header, std::size_t dataBytes) {
  constexpr std::size_t SMALL_DATA = 16384;
  if (dataBytes > SMALL_DATA) return;
  unsigned windowLog = header[0] >> 4;  // the window is 1 << (windowLog + 8) bytes
  std::size_t half = std::size_t{1} << (windowLog + 7);
  if (dataBytes > half) return;
  do {
    half >>= 1;
    --windowLog;
  } while (windowLog > 0 && dataBytes <= half);
  header[0] = static_cast<std::uint8_t>((header[0] & 0x0F) | windowLog << 4);
  // The check bits make the two bytes, as a big-endian number, a multiple of 31.
  unsigned flags = header[1] & 0xE0u;
  flags += 0x1F - ((static_cast<unsigned>(header[0]) << 8) + flags) % 0x1F;
  header[1] = static_cast<std::uint8_t>(flags);
}

// zlib's memory, some 160 kB at these settings, every page of which deflate writes: mapped
// with its pages filled in by one call, not by a page fault at each first write (1.3 against
// 2.3 us a page on this machine). What does not fit comes from malloc.
class Arena {
 public:
  Arena() : base_(::mmap(nullptr, SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0)) {}
  ~Arena() {
    if (base_ != MAP_FAILED) ::munmap(base_, SIZE);
  }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  static voidpf allocate(voidpf opaque, uInt items, uInt size) {
    auto* arena = static_cast<Arena*>(opaque);
    const std::size_t bytes = (static_cast<std::size_t>(items) * size + ALIGNMENT - 1) / ALIGNMENT * ALIGNMENT;
    if (arena->base_ == MAP_FAILED || SIZE - arena->used_ < bytes)
      return std::malloc(static_cast<std::size_t>(items) * size);
    void* given = static_cast<char*>(arena->base_) + arena->used_;
    arena->used_ += bytes;
    return given;
  }
  static void release(voidpf opaque, voidpf address) {
    auto* arena = static_cast<Arena*>(opaque);
    const auto* at = static_cast<const char*>(address);
    const auto* base = static_cast<const char*>(arena->base_);
    if (arena->base_ == MAP_FAILED || at < base || at >= base + SIZE) std::free(address);
  }

 private:
  // The window and the hash chains, 64 kB each, the hash heads and the pending output, 8 kB
  // each, and the state.
  static constexpr std::size_t SIZE = 2 * 65536 + 2 * 8192 + 16384;
  static constexpr std::size_t ALIGNMENT = 64;
  void* base_;
  std::size_t used_ = 0;
};

}  // namespace

void loadPngCompression() { zlib(); }

struct PalettePng::Stream {
  Arena arena;
  z_stream z{};
  std::array<std::uint8_t, IDAT_BYTES> idat{};
};

PalettePng::PalettePng(int width, int height, int depth, const std::vector<Rgb>& palette)
    : stream_(std::make_unique<Stream>()),
      rowBytes_((static_cast<std::size_t>(width) * static_cast<std::size_t>(depth) + 7) / 8),
      imageBytes_((rowBytes_ + 1) * static_cast<std::size_t>(height)),
      previous_(rowBytes_),
      filtered_(rowBytes_ + 1),
      repeated_(rowBytes_ + 1) {
  file_ = "\x89PNG\r\n\x1A\n";
  const std::vector<std::uint8_t> header = headerData(width, height, depth);
  std::vector<std::uint8_t> colours;
  for (const Rgb& colour : palette) colours.insert(colours.end(), {colour.red, colour.green, colour.blue});
  const Zlib& ZLIB = zlib();
  if (ZLIB.init == nullptr) {
    failed_ = true;
    return;
  }
  appendChunk(file_, "IHDR", header.data(), header.size());
  appendChunk(file_, "PLTE", colours.data(), colours.size());
  filtered_[0] = repeated_[0] = UP_FILTER;
  repeatedCheck_ = ZLIB.adler(1, repeated_.data(), static_cast<uInt>(repeated_.size()));
  // libpng's defaults beside Z_RLE: the level (which Z_RLE does not use), the largest window.
  // The memory level sizes the hash heads, which run-length matching never reads but zlib
  // slides with every 32 kB of input, and the symbols held for a block: at 5 rather than
  // libpng's 8 the 1280x800 chart of eight sets deflates in three quarters of the time, 2 %
  // smaller. The data alone (a negative window): the header is written here, and the checksum
  // worked out here, where a row that repeats the one above is known to.
  constexpr int RAW_WINDOW_BITS = -15, MEMORY_LEVEL = 5;
  z_stream& z = stream_->z;
  z.zalloc = Arena::allocate;
  z.zfree = Arena::release;
  z.opaque = &stream_->arena;
  if (ZLIB.init(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, RAW_WINDOW_BITS, MEMORY_LEVEL, Z_RLE, ZLIB_VERSION,
                static_cast<int>(sizeof z)) != Z_OK) {
    failed_ = true;
    return;
  }
  streaming_ = true;
  z.next_out = stream_->idat.data();
  z.avail_out = IDAT_BYTES;
  putByte(ZLIB_HEADER >> 8);
  putByte(ZLIB_HEADER & 0xFF);
}

PalettePng::~PalettePng() {
  if (streaming_) zlib().end(&stream_->z);
}

void PalettePng::addRow(const std::uint8_t* packed) {
  if (failed_) return;
  // Through locals of its own, so that the compiler need not fear that a byte written changes
  // the vectors or the size, and can take the row many bytes at a time.
  std::uint8_t* const difference = filtered_.data() + 1;
  std::uint8_t* const above = previous_.data();
  const std::size_t size = rowBytes_;
  const std::uint8_t* given = repeated_.data();
  if (std::equal(packed, packed + size, above)) {
    // Most rows of a picture enlarged repeat the one above: the checksum of its zeros is known.
    check_ = zlib().adlerCombined(check_, repeatedCheck_, static_cast<z_off_t>(repeated_.size()));
  } else {
    for (std::size_t i = 0; i < size; ++i) difference[i] = static_cast<std::uint8_t>(packed[i] - above[i]);
    std::copy_n(packed, size, above);
    check_ = zlib().adler(check_, filtered_.data(), static_cast<uInt>(filtered_.size()));
    given = filtered_.data();
  }
  stream_->z.next_in = const_cast<std::uint8_t*>(given);
  stream_->z.avail_in = static_cast<uInt>(size + 1);
  deflateInto(Z_NO_FLUSH);
}

std::optional<std::string> PalettePng::finish() {
  if (failed_) return std::nullopt;
  stream_->z.next_in = nullptr;
  stream_->z.avail_in = 0;
  deflateInto(Z_FINISH);
  if (failed_) return std::nullopt;
  for (int shift = 24; shift >= 0; shift -= 8) putByte(static_cast<std::uint8_t>(check_ >> shift & 0xFF));
  const std::size_t rest = IDAT_BYTES - stream_->z.avail_out;
  if (rest > 0) writeIdat(rest);
  appendChunk(file_, "IEND", nullptr, 0);
  return std::move(file_);
}

// Until zlib has taken the row (or, finishing, given all it holds), an IDAT each time its
// output fills the buffer.
void PalettePng::deflateInto(int flush) {
  z_stream& z = stream_->z;
  for (;;) {
    const int result = zlib().compress(&z, flush);
    if (result != Z_OK && result != Z_STREAM_END) {
      failed_ = true;
      return;
    }
    if (z.avail_out == 0) writeFullIdat();
    if (flush == Z_FINISH ? result == Z_STREAM_END : z.avail_in == 0) return;
  }
}

// A byte of the zlib stream that zlib does not write (the header, the checksum), into the
// IDAT buffer as zlib writes into it.
void PalettePng::putByte(std::uint8_t byte) {
  z_stream& z = stream_->z;
  *z.next_out++ = byte;
  if (--z.avail_out == 0) writeFullIdat();
}

// The full buffer as an IDAT, the buffer then empty again.
void PalettePng::writeFullIdat() {
  writeIdat(IDAT_BYTES);
  stream_->z.next_out = stream_->idat.data();
  stream_->z.avail_out = IDAT_BYTES;
}

void PalettePng::writeIdat(std::size_t size) {
  if (!idatWritten_) narrowWindow(stream_->idat.data(), imageBytes_);
  idatWritten_ = true;
  appendChunk(file_, "IDAT", stream_->idat.data(), size);
}

}  // namespace mirto
