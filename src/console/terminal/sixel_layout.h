// The size of the picture in a window: the pixels the terminal gives it and the layout of the
// sixel image there.
#pragma once

#include "console/console.h"
#include "console/terminal/graphics_replies.h"

namespace mirto {

// The window the painter paints into.
struct WindowSize {
  int rows = SCREEN_ROWS, columns = SCREEN_COLUMNS;
  int widthPixels = 0, heightPixels = 0;  // 0 when the terminal does not tell
  // 80x24, the default window of most terminals, is enough: the painter fits the screen's
  // 25 rows into it.
  bool roomForScreen() const { return rows >= SCREEN_ROWS - 1 && columns >= SCREEN_COLUMNS; }
  bool operator==(const WindowSize&) const = default;
};

struct PixelSize {
  int width, height;
  bool operator==(const PixelSize&) const = default;
};

// The largest cell a terminal is believed to have: a reported graphics area or window beyond
// it is taken as this many pixels a cell, so that no reply makes the picture huge.
inline constexpr int MAX_CELL_WIDTH = 64;
inline constexpr int MAX_CELL_HEIGHT = 128;

// The pixels of the whole window the image may cover: the XTSMGRAPHICS area, else the
// window's pixel size, each bounded by the other and by the cells at the largest cell size;
// 640x200 when neither is known.
PixelSize sixelArea(const GraphicsReplies& replies, const WindowSize& window);

// How the bitmap goes out as sixel.
struct SixelLayout {
  int width = GRAPHICS_WIDTH, height = GRAPHICS_HEIGHT;  // the image's pixels
  int modelRows = GRAPHICS_HEIGHT;                       // the bitmap rows the image shows, from the top
  bool lastRowAsCells = false;                           // the bitmap's last text row goes as characters
  bool operator==(const SixelLayout&) const = default;
};

// The picture for a graphics area: enlarged by the largest whole number in each direction
// that fits, pixels about twice as tall as wide as on 80x25 cells of 8x16 pixels; shrunk only
// where the area is smaller than 640x200. `cutAtLastRow` is xterm's rule: a band of six pixel
// rows that follows one reaching into the window's last text row is dropped. Then the image
// keeps above that row, or where the picture's text rows are the window's own, its last row
// goes as characters.
SixelLayout sixelLayout(PixelSize area, const WindowSize& window, bool cutAtLastRow);

// The size of a picture written at the cursor into the terminal's scrolling text, each pixel of
// the bitmap at most mostAcross x mostDown: that scale where it fits `area` with a text row left
// below it for the prompt, else the largest whole factors of about its shape that fit, else
// (an area smaller than 640x200) shrunk to the area.
PixelSize scrollingPictureSize(PixelSize area, const WindowSize& window, int mostAcross, int mostDown);

}  // namespace mirto
