#include "cli/chart_pages.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstring>
#include <memory>

#include "cli/chart_image.h"
#include "cli/set_files.h"
#include "console/cp437.h"
#include "console/number_format.h"
#include "console/shared_library.h"

namespace mirto::cli {

namespace {

// cairo brings fontconfig, freetype and the image libraries with it: loaded only by a command
// that makes pages, never by the screens or the other commands.
struct CairoLibrary {
  decltype(&cairo_pdf_surface_create_for_stream) createPdf = nullptr;
  decltype(&cairo_pdf_surface_set_metadata) setMetadata = nullptr;
  decltype(&cairo_image_surface_create) createImage = nullptr;
  decltype(&cairo_image_surface_get_data) imageData = nullptr;
  decltype(&cairo_image_surface_get_stride) imageStride = nullptr;
  decltype(&cairo_surface_flush) flush = nullptr;
  decltype(&cairo_surface_mark_dirty) markDirty = nullptr;
  decltype(&cairo_surface_finish) finish = nullptr;
  decltype(&cairo_surface_status) surfaceStatus = nullptr;
  decltype(&cairo_surface_destroy) destroySurface = nullptr;
  decltype(&cairo_debug_reset_static_data) releaseCaches = nullptr;
  decltype(&cairo_create) create = nullptr;
  decltype(&cairo_destroy) destroy = nullptr;
  decltype(&cairo_status) status = nullptr;
  decltype(&cairo_status_to_string) statusText = nullptr;
  decltype(&cairo_show_page) showPage = nullptr;
  decltype(&cairo_save) save = nullptr;
  decltype(&cairo_restore) restore = nullptr;
  decltype(&cairo_translate) translate = nullptr;
  decltype(&cairo_scale) scale = nullptr;
  decltype(&cairo_set_source_rgb) setColour = nullptr;
  decltype(&cairo_set_source_surface) setSourceSurface = nullptr;
  decltype(&cairo_get_source) source = nullptr;
  decltype(&cairo_pattern_set_filter) setFilter = nullptr;
  decltype(&cairo_paint) paint = nullptr;
  decltype(&cairo_select_font_face) selectFont = nullptr;
  decltype(&cairo_set_font_size) setFontSize = nullptr;
  decltype(&cairo_move_to) moveTo = nullptr;
  decltype(&cairo_show_text) showText = nullptr;
};

void bindDrawing(SharedLibrary& library, CairoLibrary& cairo) {
  library.bind("cairo_create", cairo.create);
  library.bind("cairo_destroy", cairo.destroy);
  library.bind("cairo_status", cairo.status);
  library.bind("cairo_status_to_string", cairo.statusText);
  library.bind("cairo_show_page", cairo.showPage);
  library.bind("cairo_save", cairo.save);
  library.bind("cairo_restore", cairo.restore);
  library.bind("cairo_translate", cairo.translate);
  library.bind("cairo_scale", cairo.scale);
  library.bind("cairo_set_source_rgb", cairo.setColour);
  library.bind("cairo_set_source_surface", cairo.setSourceSurface);
  library.bind("cairo_get_source", cairo.source);
  library.bind("cairo_pattern_set_filter", cairo.setFilter);
  library.bind("cairo_paint", cairo.paint);
  library.bind("cairo_select_font_face", cairo.selectFont);
  library.bind("cairo_set_font_size", cairo.setFontSize);
  library.bind("cairo_move_to", cairo.moveTo);
  library.bind("cairo_show_text", cairo.showText);
}

struct LoadedCairo {
  std::unique_ptr<CairoLibrary> functions;
  std::string missing;
};

LoadedCairo loadCairo() {
  SharedLibrary library{"libcairo.so.2"};
  auto cairo = std::make_unique<CairoLibrary>();
  library.bind("cairo_pdf_surface_create_for_stream", cairo->createPdf);
  library.bind("cairo_pdf_surface_set_metadata", cairo->setMetadata);
  library.bind("cairo_image_surface_create", cairo->createImage);
  library.bind("cairo_image_surface_get_data", cairo->imageData);
  library.bind("cairo_image_surface_get_stride", cairo->imageStride);
  library.bind("cairo_surface_flush", cairo->flush);
  library.bind("cairo_surface_mark_dirty", cairo->markDirty);
  library.bind("cairo_surface_finish", cairo->finish);
  library.bind("cairo_surface_status", cairo->surfaceStatus);
  library.bind("cairo_surface_destroy", cairo->destroySurface);
  library.bind("cairo_debug_reset_static_data", cairo->releaseCaches);
  bindDrawing(library, *cairo);
  if (!library.complete()) return {nullptr, library.missing()};
  return {std::move(cairo), {}};
}

const CairoLibrary& cairoLibrary() {
  static const LoadedCairo loaded = loadCairo();
  if (!loaded.functions)
    throw CommandFailure("PDF pages need the cairo library, which cannot be loaded (" + loaded.missing + ")");
  return *loaded.functions;
}

// The document's bytes, as cairo hands them on.
cairo_status_t appendBytes(void* document, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(document)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

constexpr double TITLE_BASELINE = 52;
constexpr double TITLE_SIZE = 16;
constexpr double TABLE_TOP = 410;
constexpr double TABLE_SIZE = 10;
constexpr double TABLE_LEADING = 13;
constexpr double LINES_TOP = 610;
constexpr double LINES_SIZE = 9;
constexpr double LINES_LEADING = 12;

// One drawing on the document: the functions and the context they draw with.
struct Page {
  const CairoLibrary& cairo;
  cairo_t* context;

  void text(double x, double baseline, const char* family, cairo_font_weight_t weight, double size,
            const std::string& utf8) const {
    cairo.selectFont(context, family, CAIRO_FONT_SLANT_NORMAL, weight);
    cairo.setFontSize(context, size);
    cairo.moveTo(context, x, baseline);
    cairo.showText(context, utf8.c_str());
  }
};

// The graphics screen's pixels, ink on white paper, as an image whose pixels are the model's,
// scaled without smoothing (cairo writes it as a one-bit image that is never interpolated).
void drawChartPixels(const Page& page, const Screen& screen) {
  const CairoLibrary& cairo = page.cairo;
  cairo_surface_t* image = cairo.createImage(CAIRO_FORMAT_RGB24, GRAPHICS_WIDTH, GRAPHICS_HEIGHT);
  cairo.flush(image);
  unsigned char* data = cairo.imageData(image);
  const int stride = cairo.imageStride(image);
  if (data != nullptr) {
    for (int y = 0; y < GRAPHICS_HEIGHT; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < GRAPHICS_WIDTH; ++x) row[x] = screen.pixel(x, y) ? 0x000000u : 0xFFFFFFu;
    }
  }
  cairo.markDirty(image);
  cairo.save(page.context);
  cairo.translate(page.context, PAGE_CHART.left, PAGE_CHART.top);
  cairo.scale(page.context, PAGE_CHART.pixelWidth, PAGE_CHART.pixelHeight);
  cairo.setSourceSurface(page.context, image, 0, 0);
  cairo.setFilter(cairo.source(page.context), CAIRO_FILTER_NEAREST);
  cairo.paint(page.context);
  cairo.restore(page.context);
  cairo.destroySurface(image);
}

// The title above the chart, the table of responses and the printed lines below it, in a
// monospace face so that the columns stand as they do on the screen.
void drawPage(const Page& page, const MeasurementSet& set) {
  page.cairo.setColour(page.context, 0, 0, 0);
  const std::string title = set.title.empty() ? std::string("Frequency Response") : cp437ToUtf8(set.title);
  page.text(PAGE_CHART.left, TITLE_BASELINE, "sans-serif", CAIRO_FONT_WEIGHT_BOLD, TITLE_SIZE, title);
  drawChartPixels(page, chartScreen(set));
  page.cairo.setColour(page.context, 0, 0, 0);
  page.text(PAGE_CHART.left, TABLE_TOP, "monospace", CAIRO_FONT_WEIGHT_BOLD, TABLE_SIZE, "Frequency         Response");
  for (int b = 1; b <= BAND_COUNT; ++b) {
    page.text(PAGE_CHART.left, TABLE_TOP + b * TABLE_LEADING, "monospace", CAIRO_FONT_WEIGHT_NORMAL, TABLE_SIZE,
              pageBandRow(set, b));
  }
  for (int line = 1; line <= PRINTED_TEXT_LINES; ++line) {
    page.text(PAGE_CHART.left, LINES_TOP + (line - 1) * LINES_LEADING, "monospace", CAIRO_FONT_WEIGHT_NORMAL,
              LINES_SIZE, cp437ToUtf8(set.text(line)));
  }
}

}  // namespace

std::string pageBandRow(const MeasurementSet& set, int b) {
  std::string value = formatNumber(set.response(b));
  while (!value.empty() && value.back() == ' ') value.pop_back();
  while (!value.empty() && value.front() == ' ') value.erase(0, 1);
  std::string row = std::string(band(b).label) + " Hz";
  row += std::string(value.size() < 16 ? 16 - value.size() : 1, ' ') + value + " dB";
  return row;
}

std::string chartPagesPdf(const std::vector<MeasurementSet>& sets) {
  const CairoLibrary& cairo = cairoLibrary();
  std::string document;
  cairo_surface_t* surface = cairo.createPdf(appendBytes, &document, PAGE_WIDTH, PAGE_HEIGHT);
  cairo.setMetadata(surface, CAIRO_PDF_METADATA_CREATOR, "MIRTO");
  cairo_t* context = cairo.create(surface);
  const Page page{cairo, context};
  for (const MeasurementSet& set : sets) {
    drawPage(page, set);
    cairo.showPage(context);
  }
  cairo_status_t status = cairo.status(context);
  cairo.destroy(context);
  cairo.finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo.surfaceStatus(surface);
  cairo.destroySurface(surface);
  // The fonts cairo keeps for the next document: none comes, and so they do not outlive the
  // document as memory nobody frees.
  cairo.releaseCaches();
  if (status != CAIRO_STATUS_SUCCESS) {
    throw CommandFailure(std::string("the PDF pages cannot be made: ") + cairo.statusText(status));
  }
  return document;
}

}  // namespace mirto::cli

#if defined(__SANITIZE_ADDRESS__)
// fontconfig, which cairo finds its fonts through, keeps a pattern of its own that nothing
// frees; the leak checker of a sanitized build is told so, rather than fail every page, and
// keeps quiet about it, so that a command's standard error stays its own.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
