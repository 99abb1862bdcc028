#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "console/console.h"
#include "console/glyphs.h"
#include "console/graphics.h"
#include "support/scripted_terminal.h"

namespace mirto {
namespace {

using Rows = std::array<std::uint8_t, 8>;

TEST(GlyphsTest, BlankCodesAreBlankAndEveryOtherCodeShowsSomething) {
  for (int code = 0; code < 256; ++code) {
    const bool blank = code == 0x00 || code == 0x20 || code == 0xFF;
    EXPECT_EQ(glyphRows(static_cast<std::uint8_t>(code)) == Rows{}, blank) << code;
  }
}

#ifdef MIRTO_GENERATED_GLYPHS
// Every code's eight rows as the generator makes them from the font now: a glyph edited by
// hand, or two glyphs swapped, in the table or in its lookup, shows here.
TEST(GlyphsTest, EveryGlyphIsTheOneItsGeneratorMakesFromTheFont) {
  constexpr Rows generated[256] = {
#include MIRTO_GENERATED_GLYPHS
  };
  for (int code = 0; code < 256; ++code) EXPECT_EQ(glyphRows(static_cast<std::uint8_t>(code)), generated[code]) << code;
}
#else
TEST(GlyphsTest, EveryGlyphIsTheOneItsGeneratorMakesFromTheFont) {
  GTEST_SKIP() << "no console font or no python3 to run the glyph generator with";
}
#endif

TEST(GlyphsTest, BlockAndLineCharactersHaveTheirShapes) {
  EXPECT_EQ(glyphRows(0xDB), (Rows{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(glyphRows(0xDC), (Rows{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(glyphRows(0xDF), (Rows{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
  EXPECT_EQ(glyphRows(0xDD), (Rows{0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0}));
  EXPECT_EQ(glyphRows(0xDE), (Rows{0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}));
  // The rule character: one full-width pixel row.
  int fullRows = 0;
  for (auto r : glyphRows(0xC4)) {
    EXPECT_TRUE(r == 0x00 || r == 0xFF);
    fullRows += r == 0xFF;
  }
  EXPECT_EQ(fullRows, 1);
  // The single vertical line: the same pixels in every row.
  const auto vertical = glyphRows(0xB3);
  for (auto r : vertical) EXPECT_EQ(r, vertical[0]);
  EXPECT_NE(vertical[0], 0);
}

TEST(GlyphsTest, PrintableAsciiCharactersAllDiffer) {
  std::set<Rows> seen;
  for (int code = 0x21; code < 0x7F; ++code) seen.insert(glyphRows(static_cast<std::uint8_t>(code)));
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(0x7F - 0x21));
}

TEST(GlyphsTest, TextInGraphicsModeReplacesAllPixelsOfItsCells) {
  testing::ScriptedTerminal keys;
  Console console{keys};
  setScreenMode(console, DisplayMode::Graphics);
  // Cells at row 3, columns 5 to 7 (pixels 32..55, 16..23) fully covered by lines.
  for (int y = 14; y <= 25; ++y) drawLine(console, 30, static_cast<float>(y), 57, static_cast<float>(y));
  moveCursor(console, 3, 5);
  printText(console, "A \xDB");
  const Rows expected[3] = {glyphRows('A'), Rows{}, glyphRows(0xDB)};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 8; ++i)
      for (int bit = 0; bit < 8; ++bit)
        EXPECT_EQ(console.screen.pixel(32 + 8 * c + bit, 16 + i), ((expected[c][i] << bit) & 0x80) != 0)
            << "cell " << c << " row " << i << " bit " << bit;
  // The lines stay outside the cells.
  EXPECT_TRUE(console.screen.pixel(31, 16));
  EXPECT_TRUE(console.screen.pixel(56, 23));
  EXPECT_TRUE(console.screen.pixel(40, 15));
  EXPECT_TRUE(console.screen.pixel(40, 24));
}

}  // namespace
}  // namespace mirto
