// The one measurement the program works on, the fixed table of its 13 bands, and the few
// values the screens hand on to each other.
#pragma once

#include <array>
#include <string>

namespace mirto {

inline constexpr int BAND_COUNT = 13;
inline constexpr int PRINTED_TEXT_LINES = 15;

struct Band {
  const char* label;  // six characters, right-aligned, as printed before the band's response
  float mantissa;     // frequency / 10^(decade + 1)
  int decade;
};

// Band b (1-based) is BAND_TABLE[b - 1].
extern const std::array<Band, BAND_COUNT> BAND_TABLE;

const Band& band(int number);

// Band b's nominal frequency in Hz as the table gives it: 31.5, 63 ... 20000.
float nominalFrequency(int b);

// Bands 1..13 and text lines 1..15 are stored 0-based; `response(b)` and the like take the
// numbers the user sees.
struct MeasurementSet {
  std::string title;
  std::array<float, BAND_COUNT> responses{};
  std::array<float, BAND_COUNT> mantissas{};
  std::array<std::string, PRINTED_TEXT_LINES> printedText{};

  float& response(int b) { return responses[static_cast<std::size_t>(b - 1)]; }
  float response(int b) const { return responses[static_cast<std::size_t>(b - 1)]; }
  float& mantissa(int b) { return mantissas[static_cast<std::size_t>(b - 1)]; }
  float mantissa(int b) const { return mantissas[static_cast<std::size_t>(b - 1)]; }
  std::string& text(int n) { return printedText[static_cast<std::size_t>(n - 1)]; }
  const std::string& text(int n) const { return printedText[static_cast<std::size_t>(n - 1)]; }

  bool operator==(const MeasurementSet&) const = default;
};

struct DialogState {
  std::string fileName;
  std::string fileTypeKey;
  std::string lastKey;
  std::string loadedHeader;
};

// The start-up fill of the mantissas from the band table.
void fillBandMantissas(MeasurementSet& set);

// The frequency in Hz the set's mantissa gives band b.
float bandFrequency(const MeasurementSet& set, int b);

}  // namespace mirto
