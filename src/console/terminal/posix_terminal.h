// The real terminal: raw mode, the alternate screen, painting frames, reading keys, and
// restoring the terminal on every way out.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/painter.h"

namespace mirto {

class PosixTerminal : public Terminal {
 public:
  // Takes over the terminal on standard input and output. Returns null with the reason in
  // `whyNot` when they are not a terminal or it is smaller than 80x24; nothing is touched then.
  static std::unique_ptr<PosixTerminal> open(std::string& whyNot);
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  Key waitForKey(const Screen& screen) override;
  void show(const Screen& screen) override;
  bool takeBreak() override;
  // Kept until the frame before it is out; drawn and painted ahead while the user reads that one.
  void prepare(const std::function<void(Console&)>& drawLikely) override { drawLikely_ = drawLikely; }
  // Gives the terminal back as it was; safe to call more than once.
  void restore();

 private:
  PosixTerminal() = default;
  void paint(const Screen& screen);
  std::string frameOf(const Screen& screen);
  // True when input came while the screen was drawn.
  bool paintLikelyScreenAhead(const Screen& shown);
  // The graphics query goes out with the first frame; its replies are read with the keys, and a
  // graphics frame waits for them only while they have not come.
  void startGraphicsQuery(std::string& frame);
  void awaitGraphicsReplies();
  void takeInput(std::string_view bytes);
  void settleGraphicsReplies();
  void settleLateGraphicsReplies();
  int msUntilRepliesAreLate() const;
  // Waits up to timeoutMs (-1: without end) for input or a signal; decodes what came.
  // False when nothing came in time.
  bool readInput(int timeoutMs);
  void followWindowSize();
  // False while the terminal is not the program's: nothing is painted then.
  bool reenterAfterStop();
  void queueDecodedKeys();
  void dropTypedAhead();

  Painter painter_;
  std::function<void(Console&)> drawLikely_;
  std::unique_ptr<PaintedAhead> ahead_;
  KeyDecoder decoder_;
  std::vector<Key> decoded_;
  std::deque<Key> keys_;
  bool awaitingReplies_ = false;
  std::string replyBytes_;  // read while the replies are awaited: replies and keys
  std::chrono::steady_clock::time_point repliesLate_{};
  bool hungUp_ = false;
  bool restored_ = false;
};

// Why the terminal TERM names cannot be painted: it has no cursor addressing (TERM unset, empty
// or "dumb"). Empty when it can.
std::string whyNoCursorAddressing();

// The terminal on `fd` without echo and line editing, its reads returning at once, for a short
// exchange outside the screens (the graphics query of `mirto chart`). Its modes come back at the
// end of the scope and on every way a signal ends the program, Ctrl+C's included: restored,
// then the signal raised again.
class TerminalExchange {
 public:
  explicit TerminalExchange(int fd);
  ~TerminalExchange();
  TerminalExchange(const TerminalExchange&) = delete;
  TerminalExchange& operator=(const TerminalExchange&) = delete;
  bool active() const { return active_; }

 private:
  bool active_ = false;
};

}  // namespace mirto
