/*
 * Holds the band table and turns a band's mantissa into Hz. Both frequency functions take the
 * decade from the table and differ only in whose mantissa they scale.
 */
#include "model/measurement_set.h"

#include <cmath>

namespace mirto {

// Mantissas are stored as singles, so 3.15 is held as 3.1500000953674316.
const std::array<Band, BAND_COUNT> BAND_TABLE{{
    {"  31.5", 3.15f, 0},
    {"    63", 6.3f, 0},
    {"   125", 1.25f, 1},
    {"   250", 2.5f, 1},
    {"   500", 5.0f, 1},
    {" 1,000", 1.0f, 2},
    {" 2,000", 2.0f, 2},
    {" 4,000", 4.0f, 2},
    {" 8,000", 8.0f, 2},
    {"10,000", 1.0f, 3},
    {"12,500", 1.25f, 3},
    {"16,000", 1.6f, 3},
    {"20,000", 2.0f, 3},
}};

const Band& band(int number) { return BAND_TABLE[static_cast<std::size_t>(number - 1)]; }

namespace {

float frequencyOf(float mantissa, int b) {
  // Band 1 gives 3.15 * 10^1 = 31.5, band 13 gives 2.0 * 10^4 = 20000. The product is formed in
  // double and rounded to single once.
  return static_cast<float>(static_cast<double>(mantissa) * std::pow(10.0, band(b).decade + 1));
}

}  // namespace

float nominalFrequency(int b) { return frequencyOf(band(b).mantissa, b); }

float bandFrequency(const MeasurementSet& set, int b) { return frequencyOf(set.mantissa(b), b); }

void fillBandMantissas(MeasurementSet& set) {
  for (int b = 1; b <= BAND_COUNT; ++b) set.mantissa(b) = band(b).mantissa;
}

}  // namespace mirto
