// A PDF document read back as a reader sees it, through poppler's command-line tools: how
// many pages it has, each page's text, and each page rendered to grey dots.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mirto::testing {

struct GreyPage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> dots;  // rows from the top, 0 black, 255 white
  std::uint8_t at(int x, int y) const { return dots[static_cast<std::size_t>(y) * width + x]; }
};

// Where a picture of whole pixels stands on a page, in points from its top-left corner.
struct PixelGrid {
  double left, top;                // its corner
  double pixelWidth, pixelHeight;  // one pixel
  int columns, rows;
};

// The dots of `page`, rendered at `dotsPerInch`, that differ from the picture whose pixel
// (x, y) is black where `black(x, y)`: each pixel a block of whole dots, black 0 and white 255
// exactly, and the paper one dot around it white. poppler gives an image's lower and right
// edges the next dot too, a copy of its last row or column; that copy counts as paper.
// `firstFew` gets the first differences in words.
int differingDots(const GreyPage& page, int dotsPerInch, const PixelGrid& grid,
                  const std::function<bool(int, int)>& black, std::string* firstFew = nullptr);

class PdfDocument {
 public:
  // The document `bytes`, kept in a scratch file while the object lives.
  explicit PdfDocument(const std::string& bytes);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // The page count pdfinfo reads; nothing when it cannot read the document.
  std::optional<int> pages() const;
  // The text of page `page` (1-based) as pdftotext -layout extracts it.
  std::string text(int page) const;
  // Page `page` rendered by pdftoppm at `dotsPerInch`, in grey, without smoothing.
  std::optional<GreyPage> render(int page, int dotsPerInch) const;

 private:
  std::string directory_;
  std::string file_;
};

}  // namespace mirto::testing
