// The colours of the graphics screen's pictures (sixel, PNG, SVG): the screen's light grey ink
// on black, as the text screen's colours are.
#pragma once

namespace mirto {

struct Rgb {
  unsigned char red, green, blue;
  bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb BLACK{0, 0, 0};
inline constexpr Rgb WHITE{0xFF, 0xFF, 0xFF};
inline constexpr Rgb LIGHT_GREY{0xAA, 0xAA, 0xAA};

}  // namespace mirto
