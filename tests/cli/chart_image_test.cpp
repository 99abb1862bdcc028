// The chart as picture files: the PNG decoded by libpng against the model's bitmap, the SVG
// read by xmllint and its lines laid over the model's pixels.
#include "cli/chart_image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace mirto::cli {
namespace {

MeasurementSet measuredSet() {
  MeasurementSet set;
  fillBandMantissas(set);
  set.title = "Amplifier <A> & \xE6V";
  const float responses[BAND_COUNT] = {-4, -2.5f, -1, 0, 0.5f, 1, 2, 3, 4.5f, 3, 1, -1, -4.5f};
  for (int b = 1; b <= BAND_COUNT; ++b) set.response(b) = responses[b - 1];
  return set;
}

struct DecodedPng {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  Rgb at(int x, int y) const {
    const auto i = static_cast<std::size_t>((y * width + x) * 3);
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

DecodedPng decodePng(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  DecodedPng decoded;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    ADD_FAILURE() << "libpng cannot read it: " << image.message;
    return decoded;
  }
  image.format = PNG_FORMAT_RGB;
  decoded.width = static_cast<int>(image.width);
  decoded.height = static_cast<int>(image.height);
  decoded.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, decoded.rgb.data(), 0, nullptr)) {
    ADD_FAILURE() << "libpng cannot decode it: " << image.message;
  }
  return decoded;
}

// The grid and the labels light grey, the curve white, on black; on paper grey and black.
TEST(ChartPng, IsTheModelBitmapPixelForPixelAtEachScaleTheCurveInAColourOfItsOwn) {
  const Screen model = chartScreen(measuredSet());
  struct Case {
    ImageOptions options;
    Rgb grid, curve, off;
  };
  const Case cases[] = {
      {{}, {0xAA, 0xAA, 0xAA}, {0xFF, 0xFF, 0xFF}, {0, 0, 0}},
      {{.across = 1, .down = 1, .paper = true}, {0x80, 0x80, 0x80}, {0, 0, 0}, {0xFF, 0xFF, 0xFF}},
      {{.across = 3, .down = 2, .paper = false}, {0xAA, 0xAA, 0xAA}, {0xFF, 0xFF, 0xFF}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const DecodedPng png = decodePng(chartPng(model, c.options));
    ASSERT_EQ(png.width, GRAPHICS_WIDTH * c.options.across);
    ASSERT_EQ(png.height, GRAPHICS_HEIGHT * c.options.down);
    int differences = 0, on = 0;
    for (int y = 0; y < png.height; ++y) {
      for (int x = 0; x < png.width; ++x) {
        const int mx = x / c.options.across, my = y / c.options.down;
        const bool set = model.pixel(mx, my);
        on += set;
        const Rgb expected = !set ? c.off : model.ink(mx, my) == PLAIN_INK ? c.grid : c.curve;
        if (png.at(x, y) != expected && ++differences <= 5) {
          ADD_FAILURE() << c.options.across << "x" << c.options.down << ": pixel (" << x << ", " << y << ")";
        }
      }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_GT(on, 5000) << "the chart has its grid, labels and curve";
  }
}

// ---------------------------------------------------------------------------------------------
// SVG

// CTest runs every test as a process of its own and at the same time: each writes its own file.
std::string writeTemporary(const std::string& name, const std::string& bytes) {
  const std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "-" + name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string commandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) output.append(block, n);
  ::pclose(pipe);
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

struct SvgLine {
  double x1, y1, x2, y2;
};

// The lines of one group, read by xmllint.
std::vector<SvgLine> linesOfGroup(const std::string& path, const std::string& group) {
  std::vector<SvgLine> lines;
  const std::string xpath = "//*[local-name()='g'][@id='" + group + "']/*[local-name()='line']";
  std::vector<std::vector<double>> values(4);
  const char* names[] = {"x1", "y1", "x2", "y2"};
  for (int i = 0; i < 4; ++i) {
    const std::string text =
        commandOutput("xmllint --xpath \"" + xpath + "/@" + names[i] + "\" '" + path + "' 2>/dev/null");
    // xmllint lists them as  x1="100.5" x1="145.5" ...
    const std::string opening = std::string(names[i]) + "=\"";
    for (std::size_t at = 0; (at = text.find(opening, at)) != std::string::npos;) {
      at += opening.size();
      values[static_cast<std::size_t>(i)].push_back(std::stod(text.substr(at, text.find('"', at) - at)));
    }
  }
  for (std::size_t k = 0; k < values[0].size(); ++k) {
    if (values[1].size() <= k || values[2].size() <= k || values[3].size() <= k) break;
    lines.push_back({values[0][k], values[1][k], values[2][k], values[3][k]});
  }
  return lines;
}

class ChartSvg : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
    set = measuredSet();
    model = chartScreen(set);
    path = writeTemporary("chart.svg", chartSvg(set, model, {}));
  }
  MeasurementSet set;
  Screen model;
  std::string path;
};

TEST_F(ChartSvg, IsWellFormedXmlOfThePngsSize) {
  EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
  EXPECT_EQ(commandOutput("xmllint --xpath 'string(/*/@width)' '" + path + "'"), "1280");
  EXPECT_EQ(commandOutput("xmllint --xpath 'string(/*/@height)' '" + path + "'"), "800");
  EXPECT_EQ(commandOutput("xmllint --xpath 'string(/*/@viewBox)' '" + path + "'"), "0 0 1280 800");
  EXPECT_EQ(commandOutput("xmllint --xpath 'string(/*/@preserveAspectRatio)' '" + path + "'"), "")
      << "the glyphs keep their shape";
  EXPECT_EQ(commandOutput("xmllint --xpath 'string(/*/*[local-name()=\"title\"])' '" + path + "'"),
            "Amplifier <A> & \u00B5V");
}

// Every pixel a line passes through in pixel centres is set in the model.
bool onModel(const Screen& model, const SvgLine& line) {
  const int x1 = static_cast<int>(line.x1 - 0.5), x2 = static_cast<int>(line.x2 - 0.5);
  const int y1 = static_cast<int>(line.y1 - 0.5), y2 = static_cast<int>(line.y2 - 0.5);
  for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) {
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) {
      if ((x1 == x2 || y1 == y2) && !model.pixel(x, y)) return false;
    }
  }
  return true;
}

TEST_F(ChartSvg, HasTheFortyFrequencyAndElevenDecibelLinesAtTheModelsPixels) {
  const auto vertical = linesOfGroup(path, "frequency-lines");
  const auto horizontal = linesOfGroup(path, "decibel-lines");
  ASSERT_EQ(vertical.size(), 40u);
  ASSERT_EQ(horizontal.size(), 11u);
  int onScreen = 0;
  for (const auto& line : vertical) {
    EXPECT_EQ(line.x1, line.x2);
    EXPECT_EQ(line.y1, 17.5);
    EXPECT_EQ(line.y2, 187.5);
    if (line.x1 >= GRAPHICS_WIDTH) continue;  // the top decade's last lines lie right of the screen
    ++onScreen;
    EXPECT_TRUE(onModel(model, line)) << "frequency line at x " << line.x1;
  }
  // x = 100 + 150 (decade + log10 multiple): of the top decade only 10, 20 and 30 kHz lie
  // left of x 640.
  EXPECT_EQ(onScreen, 33);
  EXPECT_EQ(vertical.front().x1, 100.5) << "10 Hz";
  EXPECT_EQ(vertical[10].x1, 250.5) << "100 Hz";
  for (std::size_t i = 0; i < horizontal.size(); ++i) {
    const auto& line = horizontal[i];
    EXPECT_EQ(line.y1, line.y2);
    EXPECT_EQ(line.y1, 17.0 * static_cast<double>(i + 1) + 0.5) << "decibel line " << i;
    EXPECT_EQ(line.x1, 100.5);
    EXPECT_EQ(line.x2, 622.5);
    EXPECT_TRUE(onModel(model, line)) << "decibel line at y " << line.y1;
  }
  const auto zero = linesOfGroup(path, "zero-line");
  ASSERT_EQ(zero.size(), 1u);
  EXPECT_EQ(zero[0].y1, 101.5);
  EXPECT_TRUE(onModel(model, zero[0]));
}

TEST_F(ChartSvg, TheCurveJoinsTheBandPointsTwiceAndTheTextStandsInItsCells) {
  const auto curve = linesOfGroup(path, "curve");
  ASSERT_EQ(curve.size(), 2u * BAND_COUNT);
  // Each segment's ends are set pixels of the model's curve.
  for (const auto& line : curve) {
    EXPECT_TRUE(model.pixel(static_cast<int>(line.x1 - 0.5), static_cast<int>(line.y1 - 0.5)));
    EXPECT_TRUE(model.pixel(static_cast<int>(line.x2 - 0.5), static_cast<int>(line.y2 - 0.5)));
  }
  EXPECT_EQ(commandOutput("xmllint --xpath 'string(//*[@id=\"curve\"]/@stroke)' '" + path + "'"), "#ffffff");
  EXPECT_EQ(commandOutput("xmllint --xpath 'string(//*[@id=\"frequency-lines\"]/../@stroke)' '" + path + "'"),
            "#aaaaaa");
  // The heading "Frequency Response" is one string from row 1, column 31: each character at the
  // left of its 16x32 cell in a font whose advance (0.6 of its size, 16/0.6) is the cell's
  // width, the baseline one screen pixel (4 rows) above row 2.
  EXPECT_EQ(commandOutput("xmllint --xpath 'string(//*[@id=\"text\"]/@font-size)' '" + path + "'"), "26.6667");
  std::string xs;
  for (int i = 0; i < 18; ++i) xs += (i ? " " : "") + std::to_string((30 + i) * 16);
  const std::string first = commandOutput("xmllint --xpath '(//*[local-name()=\"text\"])[1]' '" + path + "'");
  EXPECT_EQ(first, "<text x=\"" + xs + "\" y=\"28\">Frequency Response</text>");
  EXPECT_EQ(commandOutput("xmllint --xpath 'string((//*[local-name()=\"text\"])[2])' '" + path + "'"),
            "Amplifier <A> & \u00B5V");
  // Every character of the screen is in a text, each with its own x.
  const auto xpath = [&](const std::string& expression) {
    return commandOutput("xmllint --xpath '" + expression + "' '" + path + "'");
  };
  const int texts = std::stoi(xpath("count(//*[local-name()=\"text\"])"));
  int shown = 0;
  for (int i = 1; i <= texts; ++i) {
    const std::string text = "(//*[local-name()=\"text\"])[" + std::to_string(i) + "]";
    const std::string x = xpath("string(" + text + "/@x)");
    const int positions = 1 + static_cast<int>(std::count(x.begin(), x.end(), ' '));
    EXPECT_EQ(std::to_string(positions), xpath("string-length(" + text + ")")) << "text " << i;
    shown += std::stoi(xpath("string-length(translate(" + text + ", \" \", \"\"))"));
  }
  int characters = 0;
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    for (int c = 1; c <= SCREEN_COLUMNS; ++c) characters += model.cell(r, c) != ' ' && model.cell(r, c) != 0;
  }
  EXPECT_EQ(shown, characters);
  // The scale's numbers stand apart: "10" and "100" are runs of their own.
  EXPECT_EQ(commandOutput("xmllint --xpath 'string((//*[local-name()=\"text\"][starts-with(., \"10\")])[1])' '" + path +
                          "'"),
            "10");
}

// At +-20 dB the labelled lines are 5 dB apart (rows 102 - 4.25 dB, halves to even), and
// the limits are a group of their own, dashed in the ink after the curve's, on their rows.
TEST_F(ChartSvg, AnotherRangesLinesAndTheLimitLinesStandOnTheirRows) {
  BandLimits limits;
  for (BandLimit& limit : limits.bands) limit = {true, -6.0, 6.0};
  ImageOptions options;
  options.view = ChartView{20, true, limits};
  const Screen screen = chartScreen({set}, false, options.view);
  const std::string ranged = writeTemporary("ranged.svg", chartSvg({set}, screen, options));
  const auto horizontal = linesOfGroup(ranged, "decibel-lines");
  ASSERT_EQ(horizontal.size(), 9u);
  for (std::size_t i = 0; i < horizontal.size(); ++i) {
    const double level = 20.0 - 5.0 * static_cast<double>(i);
    EXPECT_EQ(horizontal[i].y1, std::nearbyint(102.0 - level * 85.0 / 20.0) + 0.5) << level << " dB";
    EXPECT_TRUE(onModel(screen, horizontal[i])) << level << " dB";
  }
  const auto lines = linesOfGroup(ranged, "limits");
  ASSERT_EQ(lines.size(), 2u * (BAND_COUNT - 1) + 1) << "two lines of 12 segments and the legend's sample";
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const double row = std::nearbyint(102.0 + (i < BAND_COUNT - 1 ? 6.0 : -6.0) * 85.0 / 20.0) + 0.5;
    EXPECT_EQ(lines[i].y1, row) << "segment " << i;
    EXPECT_EQ(lines[i].y2, row) << "segment " << i;
  }
  const auto attribute = [&](const std::string& name) {
    return commandOutput("xmllint --xpath 'string(//*[@id=\"limits\"]/@" + name + ")' '" + ranged + "'");
  };
  const Rgb ink = paletteOf(options).of(curveInk(1));
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", ink.red, ink.green, ink.blue);
  EXPECT_EQ(attribute("stroke"), colour);
  EXPECT_EQ(attribute("stroke-dasharray"), "3 3");
}

}  // namespace
}  // namespace mirto::cli
