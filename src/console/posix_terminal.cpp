// Stand-in: replaced by the real terminal layer.
#include "console/posix_terminal.h"

#include <unistd.h>

namespace mirto {

std::unique_ptr<PosixTerminal> PosixTerminal::open(std::string& whyNot) {
  // Keys are read from descriptor 0 and frames written to 1, so redirecting either one is refused.
  if (!isatty(0) || !isatty(1)) {
    whyNot = "standard input and output must be a terminal";
    return nullptr;
  }
  // The constructor is private, which std::make_unique could not reach.
  return std::unique_ptr<PosixTerminal>(new PosixTerminal());
}

PosixTerminal::~PosixTerminal() { restore(); }

Key PosixTerminal::waitForKey(const Screen& screen) {
  show(screen);
  unsigned char c = 0;
  // End of input (0) and a failed read (-1) both count as Break.
  if (read(0, &c, 1) != 1) return Key::special(KeyName::Break);
  return Key::character(c == '\n' ? KEY_ENTER : c);
}

void PosixTerminal::show(const Screen& screen) {
  std::string frame = "\x1b[H";
  // No line end follows the last row, since one there could scroll the screen.
  for (int r = 1; r <= SCREEN_ROWS; ++r) frame += screen.rowText(r) + (r < SCREEN_ROWS ? "\r\n" : "");
  (void)!write(1, frame.data(), frame.size());
}

bool PosixTerminal::takeBreak() { return false; }

void PosixTerminal::restore() {}

}  // namespace mirto
