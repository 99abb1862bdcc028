/*
 * Works out picture sizes in whole numbers from the pixels and cells of a window, keeping no state
 * between calls. A pixel area is settled first, then fitted either as a full-window image or as a
 * picture in scrolling text. Integer division gives the enlargement factors, so a factor of 0
 * means the bitmap does not fit at its own size in that direction.
 */
#include "console/terminal/sixel_layout.h"

#include <algorithm>

#include "console/terminal/sixel_encoder.h"

namespace mirto {

PixelSize sixelArea(const GraphicsReplies& replies, const WindowSize& window) {
  long width = 0, height = 0;
  if (replies.areaWidth > 0 && replies.areaHeight > 0) {
    width = replies.areaWidth;
    height = replies.areaHeight;
  }
  if (window.widthPixels > 0 && window.heightPixels > 0) {
    width = width > 0 ? std::min<long>(width, window.widthPixels) : window.widthPixels;
    height = height > 0 ? std::min<long>(height, window.heightPixels) : window.heightPixels;
  }
  if (width <= 0 || height <= 0) return {GRAPHICS_WIDTH, GRAPHICS_HEIGHT};
  // A column or row count of 0 is taken as 1, which keeps the bound positive.
  width = std::min<long>(width, static_cast<long>(std::max(window.columns, 1)) * MAX_CELL_WIDTH);
  height = std::min<long>(height, static_cast<long>(std::max(window.rows, 1)) * MAX_CELL_HEIGHT);
  return {static_cast<int>(width), static_cast<int>(height)};
}

namespace {

// Whether xterm keeps an image of `height` rows: every band but the last ends above the
// window's last text row, which starts at pixel row `lastRowTop`.
bool keptAboveLastRow(int height, int lastRowTop) {
  // Rounded up, since a partial band counts: 400 rows make 67 bands, the last starting at row 396.
  const int bands = (height + SIXEL_BAND_ROWS - 1) / SIXEL_BAND_ROWS;
  return (bands - 1) * SIXEL_BAND_ROWS <= lastRowTop;
}

}  // namespace

SixelLayout sixelLayout(PixelSize area, const WindowSize& window, bool cutAtLastRow) {
  const int mostAcross = area.width / GRAPHICS_WIDTH, mostDown = area.height / GRAPHICS_HEIGHT;
  int across = 0, down = 0;  // 0: shrunk to the area
  if (mostAcross >= 1 && mostDown >= 1) {
    // Height limits the width factor too: an area of 1920x1000 fits 3 across and 5 down, but
    // becomes 2 by 4, or 1280x800.
    across = std::min(mostAcross, std::max(1, mostDown / 2));
    down = std::min(mostDown, 2 * across);
  } else {
    // At least one factor is 0 here and stays 0; the other direction keeps the bitmap's own size.
    across = std::min(mostAcross, 1);
    down = std::min(mostDown, 1);
  }
  SixelLayout layout;
  layout.width = across > 0 ? GRAPHICS_WIDTH * across : area.width;
  layout.height = down > 0 ? GRAPHICS_HEIGHT * down : area.height;
  if (!cutAtLastRow || window.rows <= 0) return layout;

  const int pixelsDown = window.heightPixels > 0 ? window.heightPixels : area.height;
  const int pixelsAcross = window.widthPixels > 0 ? window.widthPixels : area.width;
  const int cellHeight = pixelsDown / window.rows, cellWidth = pixelsAcross / std::max(window.columns, 1);
  const int lastRowTop = (window.rows - 1) * cellHeight;
  if (keptAboveLastRow(layout.height, lastRowTop)) return layout;
  const bool ownCells = window.rows == SCREEN_ROWS && across > 0 && down > 0 && cellWidth == CELL_PIXELS * across &&
                        cellHeight == CELL_PIXELS * down;
  if (ownCells) {
    layout.modelRows = GRAPHICS_HEIGHT - CELL_PIXELS;
    // With 16-pixel cells this is 192 * 2 = 384, exactly where the last text row starts.
    layout.height = layout.modelRows * down;
    layout.lastRowAsCells = true;
    return layout;
  }
  while (down > 1 && !keptAboveLastRow(GRAPHICS_HEIGHT * down, lastRowTop)) --down;
  // With 24 rows of 17 pixels the last row starts at 391, so a 400-row picture drops to 200.
  layout.height = GRAPHICS_HEIGHT * std::max(down, 1);
  if (!keptAboveLastRow(layout.height, lastRowTop)) {
    // The most bands whose last one still starts in time: a last row at 100 allows 17 bands, 102
    // pixels.
    layout.height = std::max(1, (lastRowTop / SIXEL_BAND_ROWS + 1) * SIXEL_BAND_ROWS);
  }
  return layout;
}

namespace {

// The pixel rows of `area` that leave the window's last text row free.
int rowsAbovePrompt(PixelSize area, const WindowSize& window) {
  // A single row cannot be spared for the prompt.
  if (window.rows < 2) return area.height;
  const int windowHeight = window.heightPixels > 0 ? window.heightPixels : area.height;
  const int cellHeight = windowHeight / window.rows;
  return std::min(area.height, (window.rows - 1) * cellHeight);
}

}  // namespace

PixelSize scrollingPictureSize(PixelSize area, const WindowSize& window, int mostAcross, int mostDown) {
  const int height = rowsAbovePrompt(area, window);
  const int fitAcross = std::min(mostAcross, area.width / GRAPHICS_WIDTH);
  const int fitDown = std::min(mostDown, height / GRAPHICS_HEIGHT);
  if (fitAcross < 1 || fitDown < 1) {
    return {std::clamp(area.width, 1, GRAPHICS_WIDTH), std::clamp(height, 1, GRAPHICS_HEIGHT)};
  }
  // Both factors divided by the one number that brings the tighter of them within the area.
  const int divisor = std::max((mostAcross + fitAcross - 1) / fitAcross, (mostDown + fitDown - 1) / fitDown);
  // Rounding the divisor up makes both factors fit: 4x8 wanted where 2x5 fits gives divisor 2,
  // hence 2x4. The lower bound of 1 matters for uneven requests, where 1 / 3 would be 0.
  const int across = std::max(1, mostAcross / divisor), down = std::max(1, mostDown / divisor);
  return {GRAPHICS_WIDTH * across, GRAPHICS_HEIGHT * down};
}

}  // namespace mirto
