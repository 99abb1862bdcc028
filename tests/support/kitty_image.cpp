/*
 * Picks kitty graphics commands out of captured terminal output and turns each transmitted image
 * into RGB bytes. Every command is split into its keys and its base64 data; the data of a chunked
 * image is collected until the last chunk, and only then decoded. The first command's keys are
 * held meanwhile, since they decide format, size and compression. Bad PNG data and wrong lengths
 * are recorded as gtest failures while the scan goes on.
 */
#include "support/kitty_image.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <map>

namespace mirto::testing {

namespace {

// "a=T,f=24,m=1" gives three entries. A piece without an equals sign is dropped, and a repeated
// key keeps its last value.
std::map<std::string, std::string> keysOf(std::string_view control) {
  std::map<std::string, std::string> keys;
  std::size_t at = 0;
  while (at < control.size()) {
    std::size_t end = control.find(',', at);
    if (end == std::string_view::npos) end = control.size();
    const std::string_view pair = control.substr(at, end - at);
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos)
      keys[std::string(pair.substr(0, equals))] = std::string(pair.substr(equals + 1));
    // Steps over the comma; after the last pair this lies past the end and stops the loop.
    at = end + 1;
  }
  return keys;
}

std::string fromBase64(std::string_view text) {
  std::string out;
  std::uint32_t group = 0;
  int bits = 0;
  for (char c : text) {
    int value = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+'             ? 62
                : c == '/'             ? 63
                                       : -1;
    if (value < 0) continue;  // '=' padding
    // Six bits come in per character and eight go out as soon as they are there. For "TW", 19 and
    // 22 make 1238 in 12 bits; 1238 >> 4 is 77, the letter M, and 4 bits wait for the next
    // character. Bits already written drop off the top of the unsigned group.
    group = group << 6 | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>(group >> bits & 0xFF);
    }
  }
  return out;
}

// A PNG file's pixels as RGB rows, read by libpng.
std::vector<unsigned char> pngPixels(const std::string& file, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
    ADD_FAILURE() << "not a PNG file: " << image.message;
    return {};
  }
  // Has to be set before PNG_IMAGE_SIZE, which works out the buffer from it; libpng then converts
  // whatever the file holds to three bytes per pixel.
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) ADD_FAILURE() << "PNG: " << image.message;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  return rgb;
}

}  // namespace

std::vector<KittyImage> kittyImages(std::string_view output) {
  std::vector<KittyImage> images;
  std::map<std::string, std::string> first;
  std::string payload, firstKeys;
  bool inImage = false;
  for (std::size_t at = 0; (at = output.find("\x1b_G", at)) != std::string_view::npos;) {
    const std::size_t end = output.find("\x1b\\", at);
    // A command cut off at the end of the stream is dropped, along with an image whose last chunk
    // never came.
    if (end == std::string_view::npos) break;
    const std::string_view command = output.substr(at + 3, end - at - 3);
    at = end + 2;
    const std::size_t semicolon = command.find(';');
    // Without a semicolon the npos length takes the whole command as keys.
    const std::string_view control = command.substr(0, semicolon);
    const std::string_view data = semicolon == std::string_view::npos ? "" : command.substr(semicolon + 1);
    auto keys = keysOf(control);
    if (!inImage) {
      // Looking up an absent key gives an empty string, so commands that transmit nothing, such as
      // a=q, are passed over. Later chunks skip this test because they need not repeat the a key.
      if (keys["a"] != "T" && keys["a"] != "t") continue;
      first = keys;
      firstKeys = std::string(control);
      payload.clear();
      inImage = true;
    }
    payload += data;
    // Only m=1 announces more chunks; m=0 or no m at all ends the image.
    if (keys["m"] == "1") continue;
    inImage = false;
    images.push_back({});
    KittyImage& image = images.back();
    image.keys = firstKeys;
    std::string bytes = fromBase64(payload);
    // A PNG file carries its own size, so s and v are needed only for raw rows.
    if (first["f"] == "100") {
      image.rgb = pngPixels(bytes, image.width, image.height);
      continue;
    }
    image.width = std::stoi(first["s"]);
    image.height = std::stoi(first["v"]);
    EXPECT_EQ(first["f"], "24") << "RGB or PNG";
    const auto size = static_cast<uLongf>(image.width) * image.height * 3;
    // Filled to the full size at three bytes per pixel, so that at() stays within the buffer even
    // when the data turns out short.
    image.rgb.assign(size, 0);
    if (first["o"] == "z") {
      // uncompress takes the room available in length and gives back the number of bytes it wrote.
      uLongf length = size;
      EXPECT_EQ(uncompress(image.rgb.data(), &length, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()),
                Z_OK);
      EXPECT_EQ(length, size);
    } else {
      EXPECT_EQ(bytes.size(), size);
      // Copies no more than the smaller of the two sizes, since the expectation above does not
      // stop the function.
      std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), size)),
                image.rgb.begin());
    }
  }
  return images;
}

}  // namespace mirto::testing
