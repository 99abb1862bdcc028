#include "cli/chart_image.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "chart/chart_curve.h"
#include "chart/chart_grid.h"
#include "chart/response_chart.h"
#include "cli/set_files.h"
#include "console/cp437.h"
#include "console/headless_terminal.h"

namespace mirto::cli {

namespace {

std::string hex(Rgb colour) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text;
}

std::string coordinate(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The centre of the pixel drawLine sets for a real coordinate: it rounds half to even.
double pixelCentre(float value) { return std::nearbyint(static_cast<double>(value)) + 0.5; }

std::string svgLine(const ChartLine& line) {
  return "<line x1=\"" + coordinate(pixelCentre(line.x1)) + "\" y1=\"" + coordinate(pixelCentre(line.y1)) +
         "\" x2=\"" + coordinate(pixelCentre(line.x2)) + "\" y2=\"" + coordinate(pixelCentre(line.y2)) + "\"/>\n";
}

std::string xmlText(std::string_view cp437) {
  std::string text;
  for (char c : cp437) {
    switch (c) {
      case '&': text += "&amp;"; break;
      case '<': text += "&lt;"; break;
      case '>': text += "&gt;"; break;
      default: text += cp437Utf8(static_cast<std::uint8_t>(c));
    }
  }
  return text;
}

bool isBlankCell(std::uint8_t code) { return code == 0 || code == ' '; }

// Each character in the middle of its cell, so that it stands where the screen shows it
// whatever the font's widths.
std::string svgTexts(const Screen& screen) {
  std::string texts;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
      const std::uint8_t code = screen.cell(row, column);
      if (isBlankCell(code)) continue;
      texts += "<text x=\"" + std::to_string((column - 1) * CELL_PIXELS + CELL_PIXELS / 2) + "\" y=\"" +
               std::to_string(row * CELL_PIXELS - 1) + "\">" + xmlText(std::string(1, static_cast<char>(code))) +
               "</text>\n";
    }
  }
  return texts;
}

void appendPng(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

void noFlush(png_structp) {}

// Two colours: a palette of the background and the ink, one bit a pixel. False when libpng
// fails; its errors jump back to the start, so nothing here owns memory.
bool writePng(png_structp png, png_infop info, const Screen& screen, const ImageOptions& options, std::string* out,
              png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int width = GRAPHICS_WIDTH * options.across;
  const int height = GRAPHICS_HEIGHT * options.down;
  png_set_write_fn(png, out, appendPng, noFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const Rgb background = backgroundColour(options), ink = inkColour(options);
  png_color palette[2] = {{background.red, background.green, background.blue}, {ink.red, ink.green, ink.blue}};
  png_set_PLTE(png, info, palette, 2);
  png_write_info(png, info);
  const auto rowBytes = static_cast<std::size_t>((width + 7) / 8);
  for (int y = 0; y < height; ++y) {
    std::fill(row, row + rowBytes, 0);
    for (int x = 0; x < width; ++x) {
      if (screen.pixel(x / options.across, y / options.down)) row[x / 8] |= static_cast<png_byte>(0x80 >> (x % 8));
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

Rgb inkColour(const ImageOptions& options) { return options.paper ? BLACK : LIGHT_GREY; }
Rgb backgroundColour(const ImageOptions& options) { return options.paper ? WHITE : BLACK; }

Screen chartScreen(const MeasurementSet& set) {
  HeadlessTerminal nobody;
  Console console(nobody);
  drawResponseChart(console, set);
  return console.screen;
}

std::string chartPng(const Screen& screen, const ImageOptions& options) {
  std::string out;
  std::vector<png_byte> row(static_cast<std::size_t>((GRAPHICS_WIDTH * options.across + 7) / 8));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  const bool written = info != nullptr && writePng(png, info, screen, options, &out, row.data());
  png_destroy_write_struct(&png, &info);
  if (!written) throw CommandFailure{"the PNG image cannot be made"};
  return out;
}

std::string chartSvg(const MeasurementSet& set, const Screen& screen, const ImageOptions& options) {
  const std::string ink = hex(inkColour(options));
  const ChartGridLines grid = chartGridLines();
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(GRAPHICS_WIDTH * options.across) +
         "\" height=\"" + std::to_string(GRAPHICS_HEIGHT * options.down) + "\" viewBox=\"0 0 " +
         std::to_string(GRAPHICS_WIDTH) + " " + std::to_string(GRAPHICS_HEIGHT) + "\" preserveAspectRatio=\"none\">\n";
  svg += "<title>" + xmlText(set.title.empty() ? std::string("Frequency Response") : set.title) + "</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"" + hex(backgroundColour(options)) + "\"/>\n";
  svg += "<g stroke=\"" + ink + "\" stroke-width=\"1\" stroke-linecap=\"square\" fill=\"none\">\n";
  svg += "<g id=\"frequency-lines\">\n";
  for (const ChartLine& line : grid.frequency) svg += svgLine(line);
  svg += "</g>\n<g id=\"decibel-lines\">\n";
  for (const ChartLine& line : grid.decibel) svg += svgLine(line);
  svg += "</g>\n<g id=\"zero-line\">\n" + svgLine(grid.zeroDouble) + "</g>\n<g id=\"curve\">\n";
  for (const ChartLine& line : responseCurveLines(set)) svg += svgLine(line);
  svg += "</g>\n</g>\n";
  svg += "<g id=\"text\" fill=\"" + ink + "\" font-family=\"monospace\" font-size=\"9\" text-anchor=\"middle\">\n";
  svg += svgTexts(screen);
  svg += "</g>\n</svg>\n";
  return svg;
}

}  // namespace mirto::cli
