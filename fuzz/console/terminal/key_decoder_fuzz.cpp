// The key decoder holds what it has not finished between feeds: the keys of any bytes are the
// same however the terminal's reads split them, and they are the same a byte at a time.
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/terminal/key_decoder.h"
#include "support/fuzz_check.h"

namespace {

using mirto::Key;
using mirto::KeyDecoder;

std::vector<Key> decodedInPieces(std::string_view bytes, std::size_t pieceLength, std::size_t firstPiece) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  const std::size_t first = firstPiece < bytes.size() ? firstPiece : bytes.size();
  decoder.feed(bytes.substr(0, first), keys);
  for (std::size_t at = first; at < bytes.size(); at += pieceLength) decoder.feed(bytes.substr(at, pieceLength), keys);
  decoder.timeOut(keys);
  FUZZ_CHECK(!decoder.pending());
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the split: where the first read ends, how long the others are.
  const std::size_t firstPiece = data[0];
  const std::size_t pieceLength = data[1] % 16 + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::vector<Key> whole = decodedInPieces(bytes, bytes.size() + 1, bytes.size());
  FUZZ_CHECK(decodedInPieces(bytes, pieceLength, firstPiece) == whole);
  FUZZ_CHECK(decodedInPieces(bytes, 1, 0) == whole);
  // No byte makes more than one key.
  FUZZ_CHECK(whole.size() <= bytes.size());
  return 0;
}
