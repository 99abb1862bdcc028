// Line drawing on the 640x200 graphics screen.
//
// A line is drawn between its rounded end points as the incremental line that steps along its
// longer axis from the end with the smaller x: the pixel at step i of n lies at
// minor = start + round(i * dMinor / n), a step exactly halfway going on to the next pixel.
// The first step on the screen is found from the step numbers alone, so the part of a long
// line that lies on the screen is reached without walking the steps before it.
#include "console/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace mirto {

namespace {

// Pixel coordinates the incremental line takes as they stand; a line with an end beyond them
// is first clipped to the screen in real arithmetic.
constexpr double COORDINATE_MIN = -32768.0;
constexpr double COORDINATE_MAX = 32767.0;

struct PixelPoint {
  std::int64_t x;
  std::int64_t y;
};

struct RealPoint {
  double x;
  double y;
};

// The line between two rounded ends, as step number -> pixel.
class IncrementalLine {
 public:
  IncrementalLine(PixelPoint a, PixelPoint b) {
    if (b.x < a.x) std::swap(a, b);
    start_ = a;
    const std::int64_t dx = b.x - a.x;
    const std::int64_t dy = b.y - a.y;
    xMajor_ = dx >= std::abs(dy);
    steps_ = xMajor_ ? dx : std::abs(dy);
    minorDelta_ = xMajor_ ? std::abs(dy) : dx;
    minorSign_ = xMajor_ ? (dy < 0 ? -1 : 1) : 1;
    majorSign_ = xMajor_ ? 1 : (dy < 0 ? -1 : 1);
  }

  std::int64_t steps() const { return steps_; }

  // Calls visit(pixel) for steps `first`, first + 1, ... while it returns true: the pixel of
  // the next step follows from the last one by the remainder of the division in at().
  template <typename Visit>
  void walkFrom(std::int64_t first, Visit visit) const {
    if (first > steps_) return;
    if (steps_ == 0) {
      visit(start_);
      return;
    }
    const std::int64_t twiceSteps = 2 * steps_;
    std::int64_t remainder = (2 * first * minorDelta_ + steps_) % twiceSteps;
    PixelPoint p = at(first);
    for (std::int64_t i = first; i <= steps_; ++i) {
      if (!visit(p)) return;
      (xMajor_ ? p.x : p.y) += majorSign_;
      remainder += 2 * minorDelta_;
      if (remainder >= twiceSteps) {
        remainder -= twiceSteps;
        (xMajor_ ? p.y : p.x) += minorSign_;
      }
    }
  }

  PixelPoint at(std::int64_t i) const {
    const std::int64_t major = majorSign_ * i;
    const std::int64_t minor = steps_ == 0 ? 0 : minorSign_ * ((2 * i * minorDelta_ + steps_) / (2 * steps_));
    return xMajor_ ? PixelPoint{start_.x + major, start_.y + minor} : PixelPoint{start_.x + minor, start_.y + major};
  }

 private:
  PixelPoint start_{};
  bool xMajor_ = true;
  std::int64_t steps_ = 0;
  std::int64_t minorDelta_ = 0;
  int minorSign_ = 1;
  int majorSign_ = 1;
};

bool onScreen(PixelPoint p) { return p.x >= 0 && p.x < GRAPHICS_WIDTH && p.y >= 0 && p.y < GRAPHICS_HEIGHT; }

// Whether step i lies before the screen (false once it is on or past it). Both coordinates
// move monotonically with i, so this is a predicate that turns from true to false once.
bool beforeScreen(const IncrementalLine& line, std::int64_t i, int xDirection, int yDirection) {
  const PixelPoint p = line.at(i);
  const bool xBefore = xDirection > 0 ? p.x < 0 : (xDirection < 0 ? p.x >= GRAPHICS_WIDTH : false);
  const bool yBefore = yDirection > 0 ? p.y < 0 : (yDirection < 0 ? p.y >= GRAPHICS_HEIGHT : false);
  return xBefore || yBefore;
}

// A solid line along a row: whole bytes of the bitmap at a time.
void drawRowSpan(Screen& screen, std::int64_t y, std::int64_t fromX, std::int64_t toX) {
  if (y < 0 || y >= GRAPHICS_HEIGHT) return;
  const int first = static_cast<int>(std::max<std::int64_t>(fromX, 0));
  const int last = static_cast<int>(std::min<std::int64_t>(toX, GRAPHICS_WIDTH - 1));
  if (first > last) return;
  std::uint8_t* row = &screen.bitmap[static_cast<std::size_t>(y) * BITMAP_ROW_BYTES];
  for (int byte = first / 8; byte <= last / 8; ++byte) {
    const int from = std::max(first, 8 * byte) - 8 * byte, to = std::min(last, 8 * byte + 7) - 8 * byte;
    row[byte] |= static_cast<std::uint8_t>((0xFF >> from) & (0xFF << (7 - to)));
  }
  std::uint8_t* inks = &screen.inks[static_cast<std::size_t>(y) * GRAPHICS_WIDTH];
  std::fill(inks + first, inks + last + 1, screen.pen.ink);
}

void drawColumnSpan(Screen& screen, std::int64_t x, std::int64_t fromY, std::int64_t toY) {
  if (x < 0 || x >= GRAPHICS_WIDTH) return;
  const int first = static_cast<int>(std::max<std::int64_t>(fromY, 0));
  const int last = static_cast<int>(std::min<std::int64_t>(toY, GRAPHICS_HEIGHT - 1));
  const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
  for (int y = first; y <= last; ++y) {
    screen.bitmap[static_cast<std::size_t>(y) * BITMAP_ROW_BYTES + static_cast<std::size_t>(x / 8)] |= bit;
    screen.inks[static_cast<std::size_t>(y) * GRAPHICS_WIDTH + static_cast<std::size_t>(x)] = screen.pen.ink;
  }
}

void drawPixelLine(Screen& screen, PixelPoint a, PixelPoint b) {
  // The grid's lines: solid and straight, the same pixels as the stepped line sets.
  if (screen.pen.length <= 0 && a.y == b.y) return drawRowSpan(screen, a.y, std::min(a.x, b.x), std::max(a.x, b.x));
  if (screen.pen.length <= 0 && a.x == b.x) return drawColumnSpan(screen, a.x, std::min(a.y, b.y), std::max(a.y, b.y));
  const IncrementalLine line(a, b);
  const PixelPoint first = line.at(0);
  const PixelPoint last = line.at(line.steps());
  const int xDirection = last.x > first.x ? 1 : (last.x < first.x ? -1 : 0);
  const int yDirection = last.y > first.y ? 1 : (last.y < first.y ? -1 : 0);
  // The first step that is not before the screen, by bisection.
  std::int64_t low = 0;
  std::int64_t high = line.steps() + 1;
  while (low < high) {
    const std::int64_t middle = low + (high - low) / 2;
    if (beforeScreen(line, middle, xDirection, yDirection)) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  Pen& pen = screen.pen;
  line.walkFrom(low, [&screen, &pen](PixelPoint p) {
    if (!onScreen(p)) return false;  // once on the screen, a line leaves it only for good
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    if (pen.length <= 0) {
      screen.setPixel(x, y);
      return true;
    }
    if (x == pen.lastX && y == pen.lastY) return true;
    if (((pen.pattern >> (pen.step++ % pen.length)) & 1u) != 0) screen.setPixel(x, y);
    pen.lastX = x;
    pen.lastY = y;
    return true;
  });
}

// Liang-Barsky: the part of the segment inside the screen's pixel rectangle, if any. A cut end
// takes the edge's own coordinate and the other one by interpolation along the segment, so
// that ends of 1E30 do not swamp the few hundred pixels in between.
std::optional<std::pair<RealPoint, RealPoint>> clipToScreen(RealPoint a, RealPoint b) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double right = GRAPHICS_WIDTH - 1;
  const double bottom = GRAPHICS_HEIGHT - 1;
  struct Cut {
    double t;
    RealPoint point;
  };
  Cut enter{0.0, a};
  Cut leave{1.0, b};
  const auto atX = [&](double x) { return RealPoint{x, a.y + (x - a.x) * (dy / dx)}; };
  const auto atY = [&](double y) { return RealPoint{a.x + (y - a.y) * (dx / dy), y}; };
  // The edge where p * t <= q stops holding; p < 0 means the segment enters there.
  const auto edge = [&](double p, double q, auto pointOnEdge, double edgeValue) {
    if (p == 0.0) return q >= 0.0;
    const double t = q / p;
    if (p < 0.0 && t > enter.t) enter = {t, pointOnEdge(edgeValue)};
    if (p > 0.0 && t < leave.t) leave = {t, pointOnEdge(edgeValue)};
    return enter.t <= leave.t;
  };
  if (!edge(-dx, a.x, atX, 0.0) || !edge(dx, right - a.x, atX, right) || !edge(-dy, a.y, atY, 0.0) ||
      !edge(dy, bottom - a.y, atY, bottom)) {
    return std::nullopt;
  }
  return std::pair{enter.point, leave.point};
}

bool withinPixelRange(RealPoint p) {
  return p.x >= COORDINATE_MIN && p.x <= COORDINATE_MAX && p.y >= COORDINATE_MIN && p.y <= COORDINATE_MAX;
}

// The pixel of a clipped end, when it is proven on the screen. Where the segment is far longer
// than the screen, a cut's t can round to the segment's own end, leaving that end where it was,
// far off; the true segment then reaches the screen nowhere, or in less than a pixel.
std::optional<PixelPoint> pixelOnScreen(RealPoint p) {
  const double x = std::nearbyint(p.x);
  const double y = std::nearbyint(p.y);
  if (!(x >= 0.0 && x < GRAPHICS_WIDTH && y >= 0.0 && y < GRAPHICS_HEIGHT)) return std::nullopt;
  return PixelPoint{static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)};
}

PixelPoint toPixel(RealPoint p) { return {static_cast<std::int64_t>(p.x), static_cast<std::int64_t>(p.y)}; }

}  // namespace

void setPen(Console& console, std::uint8_t ink, std::uint32_t pattern, int length) {
  console.screen.pen = Pen{ink, pattern, length, 0, -1, -1};
}

void drawLine(Console& console, float x1, float y1, float x2, float y2, Place where) {
  if (console.screen.mode != DisplayMode::Graphics) raiseError(ErrorNumber::IllegalFunctionCall, where);
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return;
  // Halves go to the even neighbour: the default rounding mode of nearbyint.
  RealPoint a{std::nearbyint(static_cast<double>(x1)), std::nearbyint(static_cast<double>(y1))};
  RealPoint b{std::nearbyint(static_cast<double>(x2)), std::nearbyint(static_cast<double>(y2))};
  if (withinPixelRange(a) && withinPixelRange(b)) {
    drawPixelLine(console.screen, toPixel(a), toPixel(b));
    return;
  }
  const auto clipped = clipToScreen({x1, y1}, {x2, y2});
  if (!clipped) return;
  const auto first = pixelOnScreen(clipped->first);
  const auto last = pixelOnScreen(clipped->second);
  if (first && last) drawPixelLine(console.screen, *first, *last);
}

}  // namespace mirto
