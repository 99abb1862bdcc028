#include "console/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace mirto {
namespace {

// Gives the exact neighbour of a limit, such as the last single below 0.1, without relying on how
// a decimal literal rounds.
float fromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

struct FormatCase {
  float value;
  const char* text;
};

// Expected texts worked out from the exact binary value of each single.
TEST(NumberFormat, LaysOutEachKindOfValue) {
  // The text starts with a minus or a blank and ends with a blank, and holds at most 16
  // significant digits. From 1e16 up the exponent form is used, and below 0.1 it appears where the
  // digits need it, as for 0.05f. On a tie the 16th digit becomes even: 1.0000152587890625 ends in
  // 2 and stays, 1.0000457763671875 goes from 7 up to 8.
  const FormatCase cases[] = {
      {3.15f, " 3.150000095367432 "},
      {6.3f, " 6.300000190734863 "},
      {1.6f, " 1.600000023841858 "},
      {1.25f, " 1.25 "},
      {-3.5f, "-3.5 "},
      {0.5f, " .5 "},
      {15.0f, " 15 "},
      {0.05f, " 5.000000074505806E-002 "},
      {0.1f, " .1000000014901161 "},
      {1.0f / 3.0f, " .3333333432674408 "},
      {123456.7f, " 123456.703125 "},
      {0.0f, " 0 "},
      {-0.0f, " 0 "},
      {1e20f, " 1.000000020040877E+020 "},
      {9007199254740992.0f, " 9007199254740992 "},  // 2^53: 16 digits, no point
      {1e16f, " 1.000000027256422E+016 "},
      {std::numeric_limits<float>::max(), " 3.402823466385289E+038 "},
      {-std::numeric_limits<float>::max(), "-3.402823466385289E+038 "},
      {std::numeric_limits<float>::min(), " 1.175494350822288E-038 "},
      {std::numeric_limits<float>::denorm_min(), " 1.401298464324817E-045 "},
      {std::ldexp(1.0f, -140), " 7.174648137343063E-043 "},
      {fromBits(0x3DCCCCCC), " 9.999999403953552E-002 "},  // just under 0.1
      {fromBits(0x5A0E1BC9), " 9999999198822400 "},        // just under 1e16
      {1.0f + 1.0f / 65536, " 1.000015258789062 "},        // tie at 16 digits, even stays
      {1.0f + 3.0f / 65536, " 1.000045776367188 "},        // tie at 16 digits, odd goes up
      {-(2.0f + 1.0f / 65536), "-2.000015258789062 "},
      {1152921504606846976.0f, " 1.152921504606847E+018 "},  // 2^60
  };
  for (const auto& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << "value " << c.value;
}

struct ValueCase {
  const char* text;
  float value;
};

TEST(TextValue, ReadsTheNumberAtTheStart) {
  const ValueCase cases[] = {
      {"", 0},
      {"abc", 0},
      {"   42", 42},
      {"\t\n7", 7},
      {"+2", 2},
      {"-3.5 dB", -3.5f},
      {"12,5", 12},
      {"12abc", 12},
      {"1.5", 1.5f},
      {".5", 0.5f},
      {"5.", 5},
      {".", 0},
      {"-", 0},
      {"1.2.3", 1.2f},
      {"1e3", 1000},
      {"1E3", 1000},
      {"1d3", 1000},
      {"1D-2", 0.01f},
      {"2.5E+1", 25},
      {"1E", 1},
      {"1e+", 1},
      {"E5", 0},
      {"0.1", 0.1f},
      {"- 5", 0},
      {"&H10", 16},
      {"&h1f", 31},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&O17", 15},
      {"&o17", 15},
      {"&Q17", 15},
      {"&17", 15},
      {"&B101", 5},
      {"&b2", 0},
      {"&8", 0},
      {"&HG", 0},
      {"&H7FFFx", 32767},
      {"123456789012345678", 123456789012345678.0f},  // 18 digits: kept
      {"1234567890123456789", 0},                     // 19 digits: too many
      {"0000000000000000001", 0},                     // leading zeros count
      {"1.00000000000000000", 1},                     // 18 digits across the point
      {"1E306", 0},                                   // beyond the single range, but see the overflow test
      {"1E307", 0},
      {"1E-306", 0},
      {"1E-307", 0},
      {"0.001E-304", 0},
      {"1E-45", 1.40129846e-45f},
      // What the library's own reading takes otherwise than the format does.
      {"inf", 0},
      {"-infinity", 0},
      {"nan", 0},
      {"0x10", 0},
      {"-.5", -0.5f},
      {"1.5e3x", 1500},
      // Plain decimals as data files hold them, each place kept: read at double precision, then
      // rounded; some with more digits than a double holds exactly.
      {"-.000001", static_cast<float>(-0.000001)},
      {"9.999999", static_cast<float>(9.999999)},
      {"12345678", 12345678},
      {"1234567.", 1234567},
      {"3.150000095367432", static_cast<float>(3.150000095367432)},
      {"-.0000000000000001", static_cast<float>(-.0000000000000001)},
      {"9007199254740993", static_cast<float>(9007199254740993.0)},
      {"99999999999999999", static_cast<float>(99999999999999999.0)},
      // Eight places after the point, whole, then a ninth, and an exponent after eight.
      {"0.12345678", static_cast<float>(0.12345678)},
      {"-2.50000000 dB", -2.5f},
      {".1000000014901161", static_cast<float>(.1000000014901161)},
      {"1.12345678e2", static_cast<float>(112.345678)},
  };
  for (const auto& c : cases) {
    if (std::string_view(c.text) == "1E306") continue;
    EXPECT_EQ(textValue(c.text), c.value) << "text \"" << c.text << "\"";
  }
}

// The places after the point end at the first byte that is no digit, wherever it falls among
// eight of them: bytes next to the digits in the code table, a blank, and one whose high half is
// all ones.
TEST(TextValue, PlacesAfterThePointEndAtTheFirstByteThatIsNoDigit) {
  const std::string places = "987654321";
  for (char stop : {'/', ':', ' ', '\xFA', '\xFF'}) {
    for (std::size_t at = 0; at < 8; ++at) {
      const std::string read = "1." + places.substr(0, at);
      const std::string text = read + stop + places.substr(at);
      EXPECT_EQ(textValue(text), static_cast<float>(std::stod(read))) << "stop " << int(stop) << " at " << at;
    }
  }
}

TEST(TextValue, ValuesBeyondTheSingleRangeAreOverflow) {
  for (const char* text : {"1E39", "-1E39", "1E306", "3.4028236E38", "&H10000", "&B11111111111111111"}) {
    // storedValue reports overflow as an empty optional; textValue turns the same case into error
    // 6 with the given place.
    EXPECT_FALSE(storedValue(text).has_value()) << text;
    try {
      textValue(text, Place::InputNumber);
      ADD_FAILURE() << "no error for " << text;
    } catch (const FatalError& error) {
      EXPECT_EQ(error.number(), 6);
      EXPECT_EQ(error.place(), Place::InputNumber);
    }
  }
  // The largest single and values that still round to it are no overflow.
  EXPECT_EQ(textValue("3.4028234E38"), std::numeric_limits<float>::max());
  // Overflow is decided after rounding: the limit lies half-way between the largest single and
  // 2^128, at about 3.40282357E38. This text is just below it, 3.4028236E38 above just beyond.
  EXPECT_EQ(textValue("3.40282356E38"), std::numeric_limits<float>::max());
}

// At the higher precision, where the digits kept, the powers of ten kept, the signs and the
// exponent letters end; each value is the C++ literal of the same digits.
TEST(NumberAtStart, ReadsToTheEdgesOfWhatTheRulesKeep) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"9.99999999999999999E306", 9.99999999999999999E306},  // the leading digit's power is 306
      {"99999999999999999.9E289", 99999999999999999.9E289},
      {"1E307", 0},
      {"10E306", 0},
      {"1E-306", 1E-306},
      {"0.1E-305", 1E-306},
      {"0.1E-306", 0},
      {"1E-310", 0},                                 // a double would hold it
      {"12345678901234567.8", 12345678901234567.8},  // 18 digits and the point
      {"123456789012345678.9", 0},
      {"-1234567890123456789", 0},
      {"000000000000000001.5", 0},
      {"+1.5E+05", 1.5E+05},
      {"-1.25e-3", -1.25e-3},
      {"1.5e", 1.5},
      {"1.5E-", 1.5},
      {"1.5E+x", 1.5},
      {"2D+3", 2000},
      {"-2.5d-1", -0.25},
      {"3.000000000000000E-40", 3e-40},
      {"-3.402823466385289E+38", -3.402823466385289E+38},
      {"+-1", 0},
      {"-+1", 0},
      {"--1", 0},
      {"1E+99999999999999999999", 0},
      {"1E-99999999999999999999", 0},
  };
  for (const Case& c : cases) {
    std::optional<double> read = numberAtStart(c.text);
    ASSERT_TRUE(read.has_value()) << c.text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*read), std::bit_cast<std::uint64_t>(c.value)) << c.text;
  }
}

// A zero read from any text is the zero without a sign.
TEST(NumberAtStart, ZeroHasNoSign) {
  for (const char* text : {"-0", "-0.0", "-.0E5", "-0e-400", "-000000000000000000000", "-0D3", "-1E-400"}) {
    std::optional<double> read = numberAtStart(text);
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*read), 0u) << text;
  }
}

TEST(TextValue, ReadsBackEveryFormattedSampleBitForBit) {
  // The samples include subnormal values and both ends of the range. Negative zero would fail
  // here, as it formats as " 0 " and loses its sign.
  for (float value : {3.15f, 0.1f, 1e20f, 1e-40f, std::numeric_limits<float>::max(),
                      std::numeric_limits<float>::denorm_min(), -7.25e-12f}) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(textValue(formatNumber(value))), std::bit_cast<std::uint32_t>(value))
        << formatNumber(value);
  }
}

}  // namespace
}  // namespace mirto
