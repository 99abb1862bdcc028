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

// The dot the rendered page should have at (x, y) of the chart's area (-1 and the width or
// height: the paper around it), from the model's pixels `across` x `down` dots each. poppler
// gives an image's lower and right edges the next dot too, a copy of the image's last row or
// column; so the paper there may show that copy.
bool dotAsTheModelSays(const testing::GreyPage& page, const Screen& model, int left, int top, int across, int down,
                       int x, int y) {
  const int width = GRAPHICS_WIDTH * across, height = GRAPHICS_HEIGHT * down;
  const std::uint8_t dot = page.at(left + x, top + y);
  if (x >= 0 && y >= 0 && x < width && y < height) return dot == (model.pixel(x / across, y / down) ? 0 : 255);
  if (dot == 255) return true;
  if (x < 0 || y < 0) return false;
  const std::uint8_t edge = page.at(left + std::min(x, width - 1), top + std::min(y, height - 1));
  return (x == width || y == height) && dot == edge;
}

// At 192 dots per inch a pixel of the model is 2 x 4 dots, at 384 4 x 8: every dot of the
// chart black where the model's pixel is set and white where it is not, nothing smoothed, and
// the paper around it white. (Below four times its size poppler smooths every image.)
TEST(ChartPages, TheChartIsTheModelsPixelsAtAWholeFactor) {
  const MeasurementSet set = measurement("Amplifier", 0);
  const Screen model = chartScreen(set);
  PdfDocument pdf(chartPagesPdf({set}));
  for (int dpi : {192, 384}) {
    SCOPED_TRACE(std::to_string(dpi) + " dots per inch");
    auto page = pdf.render(1, dpi);
    ASSERT_TRUE(page) << "pdftoppm could not render the page";
    const double dotsPerPoint = dpi / 72.0;
    const int across = static_cast<int>(std::lround(PAGE_CHART.pixelWidth * dotsPerPoint));
    const int down = static_cast<int>(std::lround(PAGE_CHART.pixelHeight * dotsPerPoint));
    const int left = static_cast<int>(std::lround(PAGE_CHART.left * dotsPerPoint));
    const int top = static_cast<int>(std::lround(PAGE_CHART.top * dotsPerPoint));
    ASSERT_EQ(across * 72.0 / dpi, PAGE_CHART.pixelWidth) << "a whole number of dots a pixel";
    ASSERT_EQ(down * 72.0 / dpi, PAGE_CHART.pixelHeight);
    ASSERT_EQ(left * 72.0 / dpi, PAGE_CHART.left) << "the chart's corner on a dot's corner";
    ASSERT_EQ(top * 72.0 / dpi, PAGE_CHART.top);
    int wrong = 0;
    for (int y = -1; y <= GRAPHICS_HEIGHT * down; ++y) {
      for (int x = -1; x <= GRAPHICS_WIDTH * across; ++x) {
        if (!dotAsTheModelSays(*page, model, left, top, across, down, x, y) && ++wrong <= 5) {
          ADD_FAILURE() << "dot (" << x << ", " << y << ") of the chart is " << int{page->at(left + x, top + y)};
        }
      }
    }
    EXPECT_EQ(wrong, 0);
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
