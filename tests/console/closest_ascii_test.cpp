#include "console/closest_ascii.h"

#include <gtest/gtest.h>

namespace mirto {
namespace {

TEST(ClosestAscii, OfLettersLinesShadesAndBraille) {
  struct Case {
    char32_t character;
    char ascii;
  } cases[] = {
      {U'a', 'a'},
      {U'é', 'e'},
      {U'Ü', 'U'},
      {U'½', '%'},
      {U'²', '2'},
      {U'°', 'o'},
      {U'±', '+'},
      {U'─', '-'},
      {U'═', '-'},
      {U'│', '|'},
      {U'║', '|'},
      {U'┼', '+'},
      {U'╔', '+'},
      {U'━', '-'},
      {U'░', '.'},
      {U'█', '#'},
      {U'\u00A0', ' '},
      {U'€', '?'},
      // Braille: dots 1 and 4 are the top row, 7 and 8 the bottom one.
      {U'\u2800', ' '},
      {U'\u2809', '\''},
      {U'\u2812', '-'},
      {U'\u28C0', '_'},
      {U'\u2847', '|'},   // the whole left column
      {U'\u285C', '/'},   // top right down to bottom left
      {U'\u28A3', '\\'},  // top left down to bottom right
  };
  for (const Case& c : cases) EXPECT_EQ(closestAscii(c.character), c.ascii) << static_cast<int>(c.character);
}

TEST(ClosestAscii, DecLineDrawingLettersByTheirArms) {
  EXPECT_EQ(lineDrawingLetter(U'─'), 'q');
  EXPECT_EQ(lineDrawingLetter(U'║'), 'x');
  EXPECT_EQ(lineDrawingLetter(U'╔'), 'l');
  EXPECT_EQ(lineDrawingLetter(U'┼'), 'n');
  EXPECT_EQ(lineDrawingLetter(U'░'), 'a');
  EXPECT_EQ(lineDrawingLetter(U'A'), 0);
  EXPECT_EQ(lineDrawingLetter(U'é'), 0);
}

}  // namespace
}  // namespace mirto
