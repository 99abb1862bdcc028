/*
 * Inspects a PDF with the poppler command-line tools: the bytes are put in a temporary file, and
 * each question runs one tool on it and reads its standard output. A rendered page becomes 8-bit
 * grey dots, which can be compared with a grid of black and white pixels described by a callback.
 * A tool that cannot run or fails leads to an empty result, not an exception.
 */
#include "support/pdf_document.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace mirto::testing {

namespace fs = std::filesystem;

namespace {

// What `program` writes on standard output; nothing when it cannot run or fails.
std::optional<std::string> outputOf(std::vector<std::string> words) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return std::nullopt;
  std::vector<char*> argv;
  // The pointers refer into words, which stays unchanged until the child has called exec.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeEnds[1], 1);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  // The parent's write end is closed by now; while it was open, read would never report the end of
  // the output.
  std::string out;
  char buffer[65536];
  // All output is read before waiting for the child. The other way round, a child with more output
  // than the pipe holds would block on its write while the parent waited for it.
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(got));
  ::close(pipeEnds[0]);
  int status = 0;
  // A failed exec shows up here as status 127. Output already read is thrown away when the program
  // fails.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return out;
}

// A binary PGM (P5) of 8-bit grey as pdftoppm -gray writes it.
std::optional<GreyPage> readPgm(const std::string& bytes) {
  std::istringstream in(bytes);
  std::string magic;
  GreyPage page;
  int maximum = 0;
  in >> magic >> page.width >> page.height >> maximum;
  // A header that could not be parsed, as with empty input, fails this test too, since the fields
  // keep their starting values.
  if (magic != "P5" || maximum != 255 || page.width <= 0 || page.height <= 0) return std::nullopt;
  // Exactly one whitespace byte separates the header from the dots. Skipping more would swallow
  // dots whose value happens to be that of a space or newline.
  in.get();
  page.dots.resize(static_cast<std::size_t>(page.width) * page.height);
  in.read(reinterpret_cast<char*>(page.dots.data()), static_cast<std::streamsize>(page.dots.size()));
  // A short read means the picture was cut off.
  if (in.gcount() != static_cast<std::streamsize>(page.dots.size())) return std::nullopt;
  return page;
}

}  // namespace

int differingDots(const GreyPage& page, int dotsPerInch, const PixelGrid& grid,
                  const std::function<bool(int, int)>& black, std::string* firstFew) {
  // A point is 1/72 inch. At 300 dots per inch a pixel 0.72 points wide comes to 3 dots. The
  // rounded size is used for every pixel, so the grid has to fall on whole dots for the comparison
  // to hold.
  const double dotsPerPoint = dotsPerInch / 72.0;
  const int across = static_cast<int>(std::lround(grid.pixelWidth * dotsPerPoint));
  const int down = static_cast<int>(std::lround(grid.pixelHeight * dotsPerPoint));
  const int left = static_cast<int>(std::lround(grid.left * dotsPerPoint));
  const int top = static_cast<int>(std::lround(grid.top * dotsPerPoint));
  const int width = grid.columns * across, height = grid.rows * down;
  // The comparison also looks at one dot around the grid, so that border must lie on the page. If
  // it does not, every dot of the grid counts as differing.
  if (left < 1 || top < 1 || left + width >= page.width || top + height >= page.height) return width * height;
  auto dotAt = [&](int x, int y) { return page.at(left + x, top + y); };
  auto asExpected = [&](int x, int y) {
    const std::uint8_t dot = dotAt(x, y);
    // Integer division finds the pixel a dot belongs to: with 3 dots across, x from 0 to 2 is
    // column 0 and x = 3 is column 1. Inside the grid only pure black or pure white passes.
    if (x >= 0 && y >= 0 && x < width && y < height) return dot == (black(x / across, y / down) ? 0 : 255);
    if (dot == 255) return true;
    // Outside, the dots must be white, except that the grid may spill one dot to the right or
    // downwards if that dot repeats its nearest neighbour inside. The left and upper borders get
    // no such allowance.
    const bool beyondTheLowerOrRightEdge = x >= 0 && y >= 0 && (x == width || y == height);
    return beyondTheLowerOrRightEdge && dot == dotAt(std::min(x, width - 1), std::min(y, height - 1));
  };
  int differing = 0;
  for (int y = -1; y <= height; ++y) {
    for (int x = -1; x <= width; ++x) {
      if (asExpected(x, y)) continue;
      // Describes the first five differences only, while the count goes on.
      if (++differing <= 5 && firstFew != nullptr) {
        *firstFew +=
            "dot (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(dotAt(x, y)) + "\n";
      }
    }
  }
  return differing;
}

PdfDocument::PdfDocument(const std::string& bytes) {
  std::string pattern = (fs::temp_directory_path() / "mirto-pdf.XXXXXX").string();
  // On failure both paths stay empty, and the destructor then removes nothing.
  if (::mkdtemp(pattern.data()) == nullptr) return;
  directory_ = pattern;
  file_ = directory_ + "/document.pdf";
  // The unnamed stream closes at the end of this statement, so the bytes are on disk before a tool
  // opens the file.
  std::ofstream(file_, std::ios::binary) << bytes;
}

PdfDocument::~PdfDocument() {
  std::error_code ignored;
  if (!directory_.empty()) fs::remove_all(directory_, ignored);
}

std::optional<int> PdfDocument::pages() const {
  auto info = outputOf({"pdfinfo", file_});
  if (!info) return std::nullopt;
  std::istringstream lines(*info);
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 tests for the prefix only. The 6 skips "Pages:", and atoi passes over
    // the spaces before the number.
    if (line.rfind("Pages:", 0) == 0) return std::atoi(line.c_str() + 6);
  }
  return std::nullopt;
}

std::string PdfDocument::text(int page) const {
  const std::string number = std::to_string(page);
  // The same number as first and last page limits the output to that page, and the final "-" sends
  // it to standard output. A failed run gives an empty string, just like a page without text.
  return outputOf({"pdftotext", "-layout", "-enc", "UTF-8", "-f", number, "-l", number, file_, "-"}).value_or("");
}

std::optional<GreyPage> PdfDocument::render(int page, int dotsPerInch) const {
  const std::string number = std::to_string(page);
  // No output name is given, so pdftoppm writes the picture to standard output.
  auto pgm = outputOf({"pdftoppm", "-gray", "-r", std::to_string(dotsPerInch), "-f", number, "-l", number, file_});
  if (!pgm) return std::nullopt;
  return readPgm(*pgm);
}

}  // namespace mirto::testing
