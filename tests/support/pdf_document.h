// A PDF document read back as a reader sees it, through poppler's command-line tools: how
// many pages it has, each page's text, and each page rendered to grey dots.
#pragma once

#include <cstdint>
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
