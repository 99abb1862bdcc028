// The pages the printer and report --pdf get, read back as a reader would: poppler's tools
// count the pages, extract their text and render them, and the rendered chart is compared
// with the chart model's own pixels.
#include "cli/chart_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "cli/chart_image.h"
#include "support/pdf_document.h"

namespace mirto::cli {
namespace {

using testing::PdfDocument;

// Responses with short forms in the program's number format: «-2.5», «3», «-12.75», «0».
constexpr float RESPONSES[] = {-2.5f, 3, -12.75f, 0, 1.5f, -6, 2, 0, -1, 4.5f, -3, 0.5f, -20};
const char* const RESPONSE_TEXTS[] = {"-2.5", "3",  "-12.75", "0",  "1.5", "-6", "2",
                                      "0",    "-1", "4.5",    "-3", ".5",  "-20"};
const char* const FREQUENCY_TEXTS[] = {"31.5",  "63",    "125",    "250",    "500",    "1,000", "2,000",
                                       "4,000", "8,000", "10,000", "12,500", "16,000", "20,000"};

MeasurementSet measurement(const std::string& title, float offset) {
  MeasurementSet set;
  fillBandMantissas(set);
  set.title = title;
  for (int b = 1; b <= BAND_COUNT; ++b) set.response(b) = RESPONSES[b - 1] + offset;
  for (int line = 1; line <= PRINTED_TEXT_LINES; ++line) set.text(line) = title + " line " + std::to_string(line);
  set.text(2) =
      "Tested with a 1 \xE6"
      "F capacitor at 20 \xF8"
      "C";
  return set;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The line of `lines` that holds every one of `words`, in this order; empty when none does.
std::string lineWith(const std::vector<std::string>& lines, const std::vector<std::string>& words) {
  for (const auto& line : lines) {
    std::size_t at = 0;
    bool all = true;
    for (const auto& word : words) {
      at = line.find(word, at);
      if (at == std::string::npos) {
        all = false;
        break;
      }
      at += word.size();
    }
    if (all) return line;
  }
  return {};
}

TEST(ChartPages, OnePagePerMeasurementWithTitleValuesAndLinesAsText) {
  const std::vector<MeasurementSet> sets{measurement("Tape deck A", 0), measurement("Tape deck B", 0)};
  PdfDocument pdf(chartPagesPdf(sets));
  ASSERT_EQ(pdf.pages(), 2);
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const MeasurementSet& set = sets[static_cast<std::size_t>(page - 1)];
    const std::string text = pdf.text(page);
    const auto lines = linesOf(text);
    EXPECT_FALSE(lineWith(lines, {set.title}).empty()) << text;
    EXPECT_EQ(lineWith(lines, {sets[2 - static_cast<std::size_t>(page)].title}), "") << "only its own title";
    for (int b = 0; b < BAND_COUNT; ++b) {
      EXPECT_FALSE(lineWith(lines, {FREQUENCY_TEXTS[b], "Hz", std::string(" ") + RESPONSE_TEXTS[b] + " dB"}).empty())
          << "band " << FREQUENCY_TEXTS[b] << "\n"
          << text;
    }
    for (int line = 1; line <= PRINTED_TEXT_LINES; ++line) {
      if (line == 2) continue;
      EXPECT_FALSE(lineWith(lines, {set.title + " line " + std::to_string(line)}).empty()) << line;
    }
    // CP437 µ and ° as their Unicode characters.
    EXPECT_FALSE(lineWith(lines, {"Tested with a 1 \u00B5F capacitor at 20 \u00B0C"}).empty()) << text;
  }
}

// At 192 dots per inch a pixel of the model is 2 x 4 dots, at 384 4 x 8: every dot of the
// chart black where the model's pixel is set and white where it is not, nothing smoothed, and
// the paper around it white. (Below four times its size poppler smooths every image.)
TEST(ChartPages, TheChartIsTheModelsPixelsAtAWholeFactor) {
  const MeasurementSet set = measurement("Amplifier", 0);
  const Screen model = chartScreen(set);
  PdfDocument pdf(chartPagesPdf({set}));
  const testing::PixelGrid grid{PAGE_CHART.left,        PAGE_CHART.top, PAGE_CHART.pixelWidth,
                                PAGE_CHART.pixelHeight, GRAPHICS_WIDTH, GRAPHICS_HEIGHT};
  for (int dpi : {192, 384}) {
    SCOPED_TRACE(std::to_string(dpi) + " dots per inch");
    const double dotsPerPoint = dpi / 72.0;
    for (double length : {grid.left, grid.top, grid.pixelWidth, grid.pixelHeight}) {
      EXPECT_EQ(std::round(length * dotsPerPoint), length * dotsPerPoint) << "a whole number of dots";
    }
    auto page = pdf.render(1, dpi);
    ASSERT_TRUE(page) << "pdftoppm could not render the page";
    std::string differences;
    EXPECT_EQ(differingDots(
                  *page, dpi, grid, [&](int x, int y) { return model.pixel(x, y); }, &differences),
              0)
        << differences;
  }
}

TEST(ChartPages, ATableRowIsTheBandTheUnitAndTheResponse) {
  MeasurementSet set = measurement("x", 0);
  // The responses right-aligned in 16 columns after the frequency.
  EXPECT_EQ(pageBandRow(set, 1), "  31.5 Hz            -2.5 dB");
  EXPECT_EQ(pageBandRow(set, 3), "   125 Hz          -12.75 dB");
  // The exact stored single in 16 digits, as the screens show it: longer than the column, so
  // one blank before it.
  set.response(13) = 1.0e-7f;
  EXPECT_EQ(pageBandRow(set, 13), "20,000 Hz 1.000000011686097E-007 dB");
}

}  // namespace
}  // namespace mirto::cli
