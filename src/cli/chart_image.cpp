#include "cli/chart_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "chart/chart_curve.h"
#include "chart/chart_grid.h"
#include "chart/overlay_chart.h"
#include "chart/response_chart.h"
#include "cli/set_files.h"
#include "console/cp437.h"
#include "console/headless_terminal.h"
#include "console/palette_png.h"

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
  return "<line x1=\"" + coordinate(pixelCentre(line.x1)) + "\" y1=\"" + coordinate(pixelCentre(line.y1)) + "\" x2=\"" +
         coordinate(pixelCentre(line.x2)) + "\" y2=\"" + coordinate(pixelCentre(line.y2)) + "\"/>\n";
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

// A monospace font's advance is about 0.6 of its size: the size that makes it one cell wide,
// unless the glyphs would then be taller than the cell.
constexpr double MONOSPACE_ADVANCE = 0.6;
double fontSize(const ImageOptions& options) {
  return std::min(9.0 * options.down, CELL_PIXELS * options.across / MONOSPACE_ADVANCE);
}

// The characters of the screen as runs: a run goes on over single blanks (between words) and
// ends at two, so that a title is one string and the scale's numbers stand apart. Each
// character has its own x, its glyph centred in its cell, so that it stands where the screen
// shows it whatever the font's widths; the glyphs keep their own shape. The font's advance is
// the cell's width where the cell is wide enough, so that a renderer that takes only the first
// x still puts every character in its cell.
std::string svgTexts(const Screen& screen, const ImageOptions& options) {
  const int cellWidth = CELL_PIXELS * options.across, cellHeight = CELL_PIXELS * options.down;
  const double inset = (cellWidth - MONOSPACE_ADVANCE * fontSize(options)) / 2;
  std::string texts;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int column = 1; column <= SCREEN_COLUMNS;) {
      if (isBlankCell(screen.cell(row, column))) {
        ++column;
        continue;
      }
      int end = column;  // one past the run's last character
      while (end <= SCREEN_COLUMNS &&
             (!isBlankCell(screen.cell(row, end)) ||
              (end < SCREEN_COLUMNS && !isBlankCell(screen.cell(row, end + 1)) && end > column))) {
        ++end;
      }
      std::string xs, characters;
      for (int c = column; c < end; ++c) {
        if (!xs.empty()) xs += ' ';
        xs += coordinate((c - 1) * cellWidth + inset);
        characters += static_cast<char>(screen.cell(row, c));
      }
      texts += "<text x=\"" + xs + "\" y=\"" + std::to_string(row * cellHeight - options.down) + "\">" +
               xmlText(characters) + "</text>\n";
      column = end;
    }
  }
  return texts;
}

// The stroke of a curve: its colour, and its dashes as runs of pixels along the line.
std::string curveStroke(const CurveDrawing& curve, const Palette& palette) {
  std::string stroke = "stroke=\"" + hex(palette.of(curve.ink)) + "\"";
  if (curve.dash.length == 0) return stroke;
  std::string runs;
  bool on = true;
  int run = 0;
  for (int i = 0; i < curve.dash.length; ++i) {
    const bool bit = ((curve.dash.pattern >> i) & 1u) != 0;
    if (bit != on) {
      runs += (runs.empty() ? "" : " ") + std::to_string(run);
      run = 0;
      on = bit;
    }
    ++run;
  }
  runs += " " + std::to_string(run);
  return stroke + " stroke-dasharray=\"" + runs + "\"";
}

std::string svgGroup(const std::string& id, const CurveDrawing& curve, const Palette& palette) {
  std::string group = "<g id=\"" + id + "\" " + curveStroke(curve, palette) + ">\n";
  for (const ChartLine& line : curve.lines) group += svgLine(line);
  for (const ChartLine& line : curve.legend) group += svgLine(line);
  return group + "</g>\n";
}

std::string curveGroupName(std::size_t curve) { return curve == 0 ? "curve" : "curve-" + std::to_string(curve + 1); }

// The palette entries a picture needs: the background, the plain ink, and every curve's ink
// up to the last one the screen has.
int paletteEntries(const Screen& screen) {
  std::uint8_t most = PLAIN_INK;
  for (std::uint8_t ink : screen.inks) most = std::max(most, ink);
  return 2 + std::min<int>(most, MOST_CURVES);
}

int bitDepthFor(int entries) { return entries <= 2 ? 1 : entries <= 4 ? 2 : 4; }

// How a source pixel becomes bits of an image row: `bits` = across x depth of them, its index
// `across` times; `repeat` times the index gives them (0x11 for twice four bits).
struct PixelBits {
  int depth;
  int bits;
  std::uint64_t repeat;
};

PixelBits pixelBits(int across, int depth) {
  PixelBits pixel{depth, across * depth, 0};
  for (int k = 0; k < across; ++k) pixel.repeat = pixel.repeat << depth | 1u;
  return pixel;
}

// The palette indexes of a bitmap byte's eight pixels, a byte each, the leftmost pixel in the
// low byte: 0 for a pixel that is off, 1 + its ink for one that is on. No branch on a pixel:
// on and off mix without pattern along a row of text.
std::uint64_t eightIndexes(std::uint8_t bits, const std::uint8_t* inks) {
  std::uint64_t indexes = 0;
  for (int j = 0; j < 8; ++j) {
    const unsigned on = bits >> (7 - j) & 1u;
    indexes |= static_cast<std::uint64_t>(on * (1 + std::min<unsigned>(inks[j], MOST_CURVES))) << (8 * j);
  }
  return indexes;
}

// Eight source pixels into the image row at `out`, where they take pixel.bits whole bytes. A
// pixel of a byte (the default 2x scale at four bits) or of half a byte (at two bits) is the
// product of its index and pixel.repeat, which stays within its byte: eight at once.
void putEight(std::uint64_t indexes, const PixelBits& pixel, std::uint8_t* out) {
  if (pixel.bits == 8 || pixel.bits == 4) {
    const std::uint64_t spread = indexes * pixel.repeat;
    for (int k = 0; k < pixel.bits; ++k) {
      out[k] = pixel.bits == 8
                   ? static_cast<std::uint8_t>(spread >> (8 * k))
                   : static_cast<std::uint8_t>((spread >> (16 * k) & 0x0F) << 4 | (spread >> (16 * k + 8) & 0x0F));
    }
    return;
  }
  for (int j = 0; j < 8; ++j) {
    const std::uint64_t index = indexes >> (8 * j) & 0xFF;
    for (int bit = j * pixel.bits; bit < (j + 1) * pixel.bits; bit += pixel.depth) {
      out[bit >> 3] |= static_cast<std::uint8_t>(index << (8 - pixel.depth - (bit & 7)));
    }
  }
}

// One row of the image: each source pixel's palette index repeated `across` times, packed
// `depth` bits a pixel from the high bits.
void packRow(const Screen& screen, int y, const PixelBits& pixel, std::uint8_t* row, std::size_t rowBytes) {
  std::fill(row, row + rowBytes, 0);
  const std::uint8_t* bits = &screen.bitmap[static_cast<std::size_t>(y) * BITMAP_ROW_BYTES];
  const std::uint8_t* inks = &screen.inks[static_cast<std::size_t>(y) * GRAPHICS_WIDTH];
  for (int i = 0; i < BITMAP_ROW_BYTES; ++i) {
    if (bits[i] == 0) continue;  // most of a chart is background: whole bytes of it skipped
    putEight(eightIndexes(bits[i], inks + 8 * i), pixel, row + static_cast<std::ptrdiff_t>(i) * pixel.bits);
  }
}

// The background, then the inks up to the last the picture uses.
std::vector<Rgb> pngPalette(const ImageOptions& options, int entries) {
  const Palette colours = paletteOf(options);
  std::vector<Rgb> palette{colours.background};
  for (int i = 0; i + 1 < entries; ++i) palette.push_back(colours.of(static_cast<std::uint8_t>(i)));
  return palette;
}

}  // namespace

Palette paletteOf(const ImageOptions& options) {
  return options.paper ? paperPalette(options.colour) : screenPalette(options.colour);
}

Screen chartScreen(const MeasurementSet& set) {
  HeadlessTerminal nobody;
  Console console(nobody);
  drawResponseChart(console, set);
  return console.screen;
}

Screen chartScreen(const std::vector<MeasurementSet>& sets, bool dashed, const ChartView& view) {
  HeadlessTerminal nobody;
  Console console(nobody);
  drawOverlayChart(console, sets, dashed, view);
  return console.screen;
}

// A palette of the background and the inks, as few bits a pixel as they need. Each source row
// is packed once and given `down` times.
std::string chartPng(const Screen& screen, const ImageOptions& options) {
  const int width = GRAPHICS_WIDTH * options.across;
  const int entries = paletteEntries(screen);
  const int depth = bitDepthFor(entries);
  PalettePng png(width, GRAPHICS_HEIGHT * options.down, depth, pngPalette(options, entries));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width * depth + 7) / 8);
  const PixelBits pixel = pixelBits(options.across, depth);
  for (int y = 0; y < GRAPHICS_HEIGHT; ++y) {
    packRow(screen, y, pixel, row.data(), row.size());
    for (int k = 0; k < options.down; ++k) png.addRow(row.data());
  }
  std::optional<std::string> file = png.finish();
  if (!file) throw CommandFailure{"the PNG image cannot be made"};
  return std::move(*file);
}

std::string chartPicture(const std::vector<MeasurementSet>& sets, const ImageOptions& options, bool svg) {
  // Read where it is drawn: a copy of the screen would be 146 kB more to write, on pages of
  // memory the process has not touched yet.
  HeadlessTerminal nobody;
  Console console(nobody);
  drawOverlayChart(console, sets, !options.colour, options.view);
  return svg ? chartSvg(sets, console.screen, options) : chartPng(console.screen, options);
}

std::string chartSvg(const MeasurementSet& set, const Screen& screen, const ImageOptions& options) {
  return chartSvg(std::vector<MeasurementSet>{set}, screen, options);
}

std::string chartSvg(const std::vector<MeasurementSet>& sets, const Screen& screen, const ImageOptions& options) {
  const Palette palette = paletteOf(options);
  const std::string plain = hex(palette.of(PLAIN_INK));
  const ChartGridLines grid = chartGridLines(options.view.rangeDb);
  const std::string width = std::to_string(GRAPHICS_WIDTH * options.across);
  const std::string height = std::to_string(GRAPHICS_HEIGHT * options.down);
  std::string title;
  for (const MeasurementSet& set : sets) title += (title.empty() ? "" : ", ") + set.title;
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height + "\" viewBox=\"0 0 " +
         width + " " + height + "\">\n";
  svg += "<title>" + xmlText(title.empty() ? std::string("Frequency Response") : title) + "</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"" + hex(palette.background) + "\"/>\n";
  // The lines in the screen's pixels, each pixel across x down as in the PNG.
  svg += "<g transform=\"scale(" + std::to_string(options.across) + " " + std::to_string(options.down) +
         ")\" stroke-width=\"1\" stroke-linecap=\"square\" fill=\"none\">\n";
  svg += "<g stroke=\"" + plain + "\">\n<g id=\"frequency-lines\">\n";
  for (const ChartLine& line : grid.frequency) svg += svgLine(line);
  svg += "</g>\n<g id=\"decibel-lines\">\n";
  for (const ChartLine& line : grid.decibel) svg += svgLine(line);
  svg += "</g>\n<g id=\"zero-line\">\n" + svgLine(grid.zeroDouble) + "</g>\n</g>\n";
  const std::vector<CurveDrawing> curves = overlayCurves(sets, !options.colour, options.view);
  for (std::size_t k = 0; k < curves.size(); ++k) svg += svgGroup(curveGroupName(k), curves[k], palette);
  if (auto limits = limitsDrawing(sets, options.view)) svg += svgGroup("limits", *limits, palette);
  svg += "</g>\n";
  svg += "<g id=\"text\" fill=\"" + plain + "\" font-family=\"monospace\" font-size=\"" +
         coordinate(fontSize(options)) + "\" xml:space=\"preserve\">\n";
  svg += svgTexts(screen, options);
  svg += "</g>\n</svg>\n";
  return svg;
}

}  // namespace mirto::cli
