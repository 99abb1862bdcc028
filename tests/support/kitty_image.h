// Images of the kitty graphics protocol read back from a terminal's byte stream, decoded by the
// protocol's definition: the chunks' base64 joined, a PNG file (f=100) read by libpng, or RGB
// rows (f=24), inflated where o=z.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirto::testing {

struct KittyImage {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  std::string keys;  // the first command's keys, such as "a=T,i=1,...,o=z,m=1"
  std::uint32_t at(int x, int y) const {
    const auto i = (static_cast<std::size_t>(y) * width + x) * 3;
    return static_cast<std::uint32_t>(rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  }
};

// Every image transmitted whole (a=T or a=t, up to its last chunk) in the stream, in order; queries are left out. Fails
// the calling test where one cannot be decoded.
std::vector<KittyImage> kittyImages(std::string_view output);

}  // namespace mirto::testing
