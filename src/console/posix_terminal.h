// The real terminal: raw mode, the alternate screen, painting frames, reading keys, and
// restoring the terminal on every way out.
#pragma once

#include <memory>
#include <string>

#include "console/console.h"

namespace mirto {

class PosixTerminal : public Terminal {
 public:
  // Takes over the terminal on standard input and output. Returns null with the reason in
  // `whyNot` when they are not a terminal or it is smaller than 80x25; nothing is touched then.
  static std::unique_ptr<PosixTerminal> open(std::string& whyNot);
  ~PosixTerminal() override;

  Key waitForKey(const Screen& screen) override;
  void show(const Screen& screen) override;
  bool takeBreak() override;
  // Gives the terminal back as it was; safe to call more than once.
  void restore();

 private:
  PosixTerminal() = default;
};

}  // namespace mirto
