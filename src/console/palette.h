// The colours of the graphics screen's pictures (sixel, kitty, PNG, SVG): the background, the
// plain ink of the grid, the frame and the characters, and a colour for each curve, brighter
// than the grid so that a curve on a grid line stays visible.
#pragma once

#include <array>
#include <cstdint>

#include "console/console.h"

namespace mirto {

struct Rgb {
  unsigned char red, green, blue;
  bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb BLACK{0, 0, 0};
inline constexpr Rgb WHITE{0xFF, 0xFF, 0xFF};
inline constexpr Rgb LIGHT_GREY{0xAA, 0xAA, 0xAA};  // the screen's ink, as its text colour
inline constexpr Rgb PAPER_GREY{0x80, 0x80, 0x80};

struct Palette {
  Rgb background;
  std::array<Rgb, 1 + MOST_CURVES> inks;  // by ink: PLAIN_INK, then curveInk(0) ...
  Rgb of(std::uint8_t ink) const { return inks[ink < inks.size() ? ink : PLAIN_INK]; }
};

// On black: the first curve white, the others in colours of their own; without colour every
// curve is white (overlaid curves then differ by their dashes).
constexpr Palette screenPalette(bool colour = true) {
  if (!colour) return {BLACK, {LIGHT_GREY, WHITE, WHITE, WHITE, WHITE, WHITE, WHITE, WHITE, WHITE}};
  return {BLACK,
          {LIGHT_GREY,
           WHITE,
           {0xFF, 0xFF, 0x55},
           {0x55, 0xFF, 0xFF},
           {0xFF, 0x55, 0xFF},
           {0x55, 0xFF, 0x55},
           {0xFF, 0x55, 0x55},
           {0x66, 0x99, 0xFF},
           {0xFF, 0xAA, 0x00}}};
}

// On white paper: the grid grey, the first curve black, the others dark colours.
constexpr Palette paperPalette(bool colour = true) {
  if (!colour) return {WHITE, {PAPER_GREY, BLACK, BLACK, BLACK, BLACK, BLACK, BLACK, BLACK, BLACK}};
  return {WHITE,
          {PAPER_GREY,
           BLACK,
           {0xCC, 0x00, 0x00},
           {0x00, 0x00, 0xCC},
           {0x00, 0x88, 0x00},
           {0xAA, 0x00, 0xAA},
           {0xCC, 0x66, 0x00},
           {0x00, 0x88, 0x88},
           {0x66, 0x44, 0x00}}};
}

}  // namespace mirto
