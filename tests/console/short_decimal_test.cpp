#include "console/short_decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string_view>

#include "console/number_format.h"

namespace mirto::short_decimal {
namespace {

// Where a plain decimal ends and what it is worth, as the reading of that decimal alone; nothing
// where the end is not seen or the decimal is not one the short reading takes.
TEST(LeadingShortDecimal, GivesTheLengthAndValueOfThePlainDecimalAtTheStart) {
  const struct {
    const char* text;
    std::size_t length;
  } cases[] = {
      {"2.5 ", 3},
      {"-1.5,", 4},
      {".1000000014901161\r", 17},
      {"12abc", 2},  // what follows is the caller's to judge
      {"5.-", 2},
      {"-.0000000000000001 ", 18},
      {"123456789012345678 ", 0},  // more than a double holds exactly
      {"-0 ", 2},
      {"2.5", 0},  // its end not seen
      {"1234567890123456789 ", 0},
      {"9007199254740993 ", 0},
      {"1e5 ", 0},
      {"1.5D2 ", 0},
      {"- ", 0},
      {". ", 0},
      {"&H10 ", 0},
      {" 5 ", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    float value = -99;
    EXPECT_EQ(leadingShortDecimal(c.text, value), c.length) << c.text;
    if (c.length > 0) {
      const float alone = storedValueOrNan(std::string_view(c.text).substr(0, c.length));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(alone)) << c.text;
    }
  }
}

}  // namespace
}  // namespace mirto::short_decimal
