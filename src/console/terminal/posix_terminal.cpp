#include "console/terminal/posix_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "console/headless_terminal.h"
#include "console/signal_clean_up.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#define MIRTO_SANITIZER_DEATH_CALLBACK 1
#endif

namespace mirto {

namespace {

// What the signal handlers share with the terminal: only these, all async-signal-safe.
termios savedModes;
int modesFd = STDIN_FILENO;               // the terminal whose modes savedModes holds
volatile sig_atomic_t takenOver = 0;      // raw mode is on: a way out must restore
volatile sig_atomic_t screenEntered = 0;  // the alternate screen is on
volatile sig_atomic_t breakPressed = 0;
volatile sig_atomic_t windowResized = 0;
volatile sig_atomic_t continued = 0;  // back from a stop: re-enter and paint everything
int wakeUpPipe[2] = {-1, -1};         // written by the handlers, so that a wait for a key wakes up

constexpr int STOP_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
// Every other signal whose default action ends the process; the real-time ones come on top.
constexpr int END_SIGNALS[] = {SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM, SIGPIPE,
                               SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT, SIGXCPU};

// How long the first graphics frame waits for the terminal to say whether it shows sixel.
constexpr int GRAPHICS_REPLY_TIMEOUT_MS = 200;

// Keys kept while the window is too small; a paste beyond it is dropped.
constexpr std::size_t MOST_KEYS_WAITING = 1 << 20;

void writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;  // the terminal is gone
    }
  }
}

void wakeUp() {
  const int saved = errno;
  char byte = 0;
  (void)!write(wakeUpPipe[1], &byte, 1);
  errno = saved;
}

// The terminal is this process group's to change: it is in the terminal's foreground, or the
// terminal is no controlling terminal and job control does not apply to it.
bool inForeground() {
  const pid_t owner = tcgetpgrp(modesFd);
  return owner < 0 || owner == getpgrp();
}

void setModes(const termios& modes) {
  while (tcsetattr(modesFd, TCSANOW, &modes) != 0 && errno == EINTR) {
  }
}

// Async-signal-safe, as every handler here: write(), tcsetattr(), tcgetpgrp(), sigaction(),
// sigprocmask(), kill() and raise() only. In the background the terminal belongs to another job
// (a shell), whose modes and screen are left alone.
void restoreFromSignal() {
  if (!takenOver) return;
  takenOver = 0;
  if (!inForeground()) return;
  if (screenEntered) (void)!write(STDOUT_FILENO, LEAVE_TERMINAL.data(), LEAVE_TERMINAL.size());
  screenEntered = 0;
  setModes(savedModes);
}

void onBreak(int) {
  breakPressed = 1;
  wakeUp();
}

void onResize(int) {
  windowResized = 1;
  wakeUp();
}

// The terminal back as it was, then the signal's own action: the program ends by it.
void onFatalSignal(int signal) {
  restoreFromSignal();
  runSignalCleanUp();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void handle(int signal, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

// The stop itself, by the signal's default action; true once continued. A process group that no
// shell could continue (an orphaned one) is not stopped: the system drops the signal.
bool stopBy(int signal, bool wholeGroup) {
  continued = 0;
  struct sigaction own {};
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(signal, &stop, &own);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, signal);
  sigprocmask(SIG_UNBLOCK, &blocked, nullptr);
  // A stop of the program's own goes to the whole process group, as the terminal's would: a
  // pipeline stops together.
  if (wholeGroup) {
    kill(0, signal);
  } else {
    raise(signal);
  }
  sigaction(signal, &own, nullptr);
  return continued != 0;
}

// SIGTSTP, SIGTTIN and SIGTTOU: the terminal back as it was (if it is ours at all), then the
// stop itself; once continued, the next paint takes the terminal over again.
void onStop(int signal) {
  const int saved = errno;
  restoreFromSignal();
  stopBy(signal, false);
  continued = 1;
  wakeUp();
  errno = saved;
}

// Also after a stop that could not be caught (SIGSTOP), and after a continue without a stop:
// whatever ran meanwhile may have drawn over the screen and changed the modes.
void onContinue(int) {
  continued = 1;
  wakeUp();
}

// As a job started in the background does before it touches the terminal: stops itself until the
// shell brings it to the foreground. False when it cannot be stopped, so the terminal never
// becomes its own.
bool waitUntilForeground() {
  while (!inForeground()) {
    if (!stopBy(SIGTTOU, true)) return false;
  }
  return true;
}

// Raw mode, except that Ctrl+C still raises SIGINT (the program's Ctrl+Break, which also
// drops the typed-ahead keys); Ctrl+\ and Ctrl+Z do nothing.
termios programModes(const termios& start) {
  termios modes = start;
  // Input as typed: the key decoder reads the bytes the keys send. A break on the line is no
  // signal, and no byte is marked, stripped to 7 bits or turned between CR and LF; Ctrl+S and
  // Ctrl+Q reach it as keys, not as flow control.
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  // Output as written: the painter places the cursor itself, so LF must not become CR LF.
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // No echo, no line editing and no Ctrl+V quoting by the terminal driver: the screens echo
  // and edit what they read themselves, a key at a time.
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  // Signals from the keyboard stay on, for Ctrl+C alone: the driver sees it even while the
  // program is busy writing, where a byte in the input would wait for the next key read. The
  // driver keeps the input it holds when Ctrl+C comes (NOFLSH): bytes that poll has just found
  // must still be there for the read that follows, which would otherwise wait for more.
  modes.c_lflag |= ISIG | NOFLSH;
  modes.c_cc[VINTR] = 0x03;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  // Eight bits a character, no parity: the UTF-8 and the sixel bytes pass whole.
  modes.c_cflag = (modes.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
  // A read returns as soon as one byte has come, and waits for it as long as it takes.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

bool windowSize(WindowSize& size) {
  winsize w{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &w) != 0) return false;
  size = {w.ws_row, w.ws_col, w.ws_xpixel, w.ws_ypixel};
  return true;
}

}  // namespace

namespace {

// The handlers of the signals that end the program: the terminal restored first.
void installEndHandlers() {
  for (int s : END_SIGNALS) handle(s, onFatalSignal, SA_RESETHAND);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) handle(s, onFatalSignal, SA_RESETHAND);
  for (int s : CRASH_SIGNALS) handle(s, onFatalSignal, SA_RESETHAND);
#ifdef MIRTO_SANITIZER_DEATH_CALLBACK
  // A sanitizer's report ends the program without a signal.
  __sanitizer_set_death_callback(restoreFromSignal);
#endif
}

void defaultEndHandlers() {
  for (int s : END_SIGNALS) handle(s, SIG_DFL, 0);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) handle(s, SIG_DFL, 0);
  for (int s : CRASH_SIGNALS) handle(s, SIG_DFL, 0);
}

// Every handler of the terminal's, in one place. No SA_RESTART for those of keys, window and
// job control: a wait for a key wakes up.
void installHandlers() {
  handle(SIGINT, onBreak, 0);
  handle(SIGWINCH, onResize, 0);
  handle(SIGXFSZ, SIG_IGN, 0);  // a file size limit is a write error, not the program's end
  for (int s : STOP_SIGNALS) handle(s, onStop, 0);
  handle(SIGCONT, onContinue, 0);
  installEndHandlers();
}

// Keys, window and job control as the shell expects them once the terminal is given back.
void defaultHandlers() {
  for (int s : {SIGINT, SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT}) handle(s, SIG_DFL, 0);
}

}  // namespace

std::string whyNoCursorAddressing() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return "TERM is not set: the terminal's cursor cannot be placed";
  if (std::string_view(term) == "dumb") return "the terminal (TERM=dumb) has no cursor addressing";
  return "";
}

TerminalExchange::TerminalExchange(int fd) {
  termios modes{};
  if (tcgetattr(fd, &modes) != 0) return;
  modesFd = fd;
  savedModes = modes;
  screenEntered = 0;
  handle(SIGINT, onFatalSignal, SA_RESETHAND);
  installEndHandlers();
  takenOver = 1;
  modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  modes.c_cc[VMIN] = 0;
  modes.c_cc[VTIME] = 0;
  setModes(modes);
  active_ = true;
}

TerminalExchange::~TerminalExchange() {
  if (!active_) return;
  takenOver = 0;
  setModes(savedModes);
  defaultEndHandlers();
  handle(SIGINT, SIG_DFL, 0);
  modesFd = STDIN_FILENO;
}

std::unique_ptr<PosixTerminal> PosixTerminal::open(std::string& whyNot) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    whyNot = "standard input and output must be a terminal";
    return nullptr;
  }
  whyNot = whyNoCursorAddressing();
  if (!whyNot.empty()) return nullptr;
  installHandlers();
  // Started in the background: nothing of the terminal is read or changed before it is ours.
  if (!waitUntilForeground()) {
    defaultHandlers();
    whyNot = "the terminal belongs to another job and no shell can bring this one to the foreground";
    return nullptr;
  }
  continued = 0;
  WindowSize size;
  if (!windowSize(size) || !size.roomForScreen()) {
    defaultHandlers();
    whyNot = "the terminal has " + std::to_string(size.columns) + "x" + std::to_string(size.rows) +
             " cells; it needs at least 80x24";
    return nullptr;
  }
  if (tcgetattr(STDIN_FILENO, &savedModes) != 0 || pipe2(wakeUpPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    defaultHandlers();
    whyNot = "the terminal's modes cannot be read";
    return nullptr;
  }
  std::unique_ptr<PosixTerminal> terminal(new PosixTerminal());
  const std::string codeset = terminalCodeset();
  const CharacterSet characters = terminalCharacterSet(codeset);
  const char* noColour = std::getenv("NO_COLOR");
  terminal->painter_ = Painter(characters, noColour == nullptr || *noColour == '\0');
  // Keys come in the locale's encoding, whatever character set the output was forced to.
  if (codeset != "UTF-8") terminal->decoder_ = KeyDecoder(localeUpperHalf());
  terminal->painter_.setWindow(size);
  takenOver = 1;
  setModes(programModes(savedModes));
  return terminal;
}

PosixTerminal::~PosixTerminal() { restore(); }

void PosixTerminal::restore() {
  if (restored_) return;
  restored_ = true;
  takenOver = 0;
  if (inForeground()) {
    if (screenEntered) writeAll(LEAVE_TERMINAL);
    setModes(savedModes);
  }
  screenEntered = 0;
  defaultHandlers();
}

// Back from a stop, or continued at all: in the foreground again (stopping until then), raw
// mode set anew (a shell puts its own modes back when a job stops, whether or not the job could
// catch the stop), and everything painted anew. A stop that could not be caught left the
// alternate screen on, with whatever the shell wrote there: it is left first, so that the cursor
// saved at the start is restored and saved again rather than overwritten.
bool PosixTerminal::reenterAfterStop() {
  if (!continued) return true;
  if (!waitUntilForeground()) {
    hungUp_ = true;  // the shell is gone: the program ends
    return false;
  }
  continued = 0;
  if (screenEntered) writeAll(LEAVE_TERMINAL);
  screenEntered = 0;
  setModes(programModes(savedModes));
  takenOver = 1;
  WindowSize size;
  painter_.setWindow(windowSize(size) ? size : WindowSize{});
  return true;
}

void PosixTerminal::followWindowSize() {
  if (!windowResized) return;
  windowResized = 0;
  WindowSize size;
  if (windowSize(size)) painter_.setWindow(size);
}

void PosixTerminal::paint(const Screen& screen) {
  if (!reenterAfterStop()) return;
  followWindowSize();
  if (painter_.needsGraphicsQuery(screen) && !hungUp_) awaitGraphicsReplies();
  std::string frame;
  if (!screenEntered) {
    frame = ENTER_TERMINAL;
    screenEntered = 1;
    // Before the first frame, which erases the window: a terminal that shows the kitty query's
    // text instead of ignoring it shows it for no time.
    startGraphicsQuery(frame);
  }
  // Mostly the painter's bytes alone: taken as they are, not copied into a buffer of new pages.
  std::string painted = frameOf(screen);
  if (frame.empty()) frame = std::move(painted);
  else frame += painted;
  if (!frame.empty()) writeAll(frame);
}

std::string PosixTerminal::frameOf(const Screen& screen) {
  // What was painted ahead is freed with the next one, not here: while the user waits.
  if (ahead_) {
    if (std::optional<std::string> ready = takePaintedAhead(*ahead_, painter_, screen)) return std::move(*ready);
  }
  return painter_.paint(screen);
}

void PosixTerminal::startGraphicsQuery(std::string& frame) {
  if (painter_.graphics() != Painter::Graphics::NotAsked || awaitingReplies_ || hungUp_) return;
  frame += GRAPHICS_QUERY;
  awaitingReplies_ = true;
  repliesLate_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(GRAPHICS_REPLY_TIMEOUT_MS);
}

namespace {

int millisecondsUntil(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(left.count());
}

}  // namespace

int PosixTerminal::msUntilRepliesAreLate() const { return std::max(0, millisecondsUntil(repliesLate_)); }

// Until the DA1 reply, which every terminal sends last, or for a short while from a terminal
// that answers nothing.
void PosixTerminal::awaitGraphicsReplies() {
  if (!awaitingReplies_) {
    std::string query;
    startGraphicsQuery(query);
    writeAll(query);
  }
  while (awaitingReplies_) {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&in, 1, msUntilRepliesAreLate());
    if (ready < 0 && errno == EINTR) continue;
    char buffer[512];
    const ssize_t n = ready > 0 ? read(STDIN_FILENO, buffer, sizeof buffer) : 0;
    if (n <= 0) {
      settleGraphicsReplies();
      break;
    }
    takeInput(std::string_view(buffer, static_cast<std::size_t>(n)));
  }
}

void PosixTerminal::takeInput(std::string_view bytes) {
  if (!awaitingReplies_) {
    decoder_.feed(bytes, decoded_);
    queueDecodedKeys();
    return;
  }
  replyBytes_ += bytes;
  if (parseGraphicsReplies(replyBytes_).deviceAttributesSeen) settleGraphicsReplies();
}

// The replies as they came; keys typed meanwhile stay for later.
void PosixTerminal::settleGraphicsReplies() {
  const GraphicsReplies replies = parseGraphicsReplies(replyBytes_);
  awaitingReplies_ = false;
  replyBytes_.clear();
  painter_.setGraphicsReplies(replies);
  decoder_.feed(replies.otherBytes, decoded_);
  queueDecodedKeys();
}

void PosixTerminal::settleLateGraphicsReplies() {
  if (awaitingReplies_ && msUntilRepliesAreLate() == 0) settleGraphicsReplies();
}

bool PosixTerminal::readInput(int timeoutMs) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeUpPipe[0], POLLIN, 0}};
  int ready = poll(fds, 2, timeoutMs);
  if (ready == 0) return false;
  if (ready < 0) return true;  // a signal: the caller looks at the flags
  if (fds[1].revents & POLLIN) {
    char drain[64];
    while (read(wakeUpPipe[0], drain, sizeof drain) > 0) {
    }
  }
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char buffer[4096];
    ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n > 0) {
      takeInput(std::string_view(buffer, static_cast<std::size_t>(n)));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      hungUp_ = true;
    }
  }
  return true;
}

void PosixTerminal::queueDecodedKeys() {
  if (keys_.size() < MOST_KEYS_WAITING) keys_.insert(keys_.end(), decoded_.begin(), decoded_.end());
  decoded_.clear();
}

void PosixTerminal::dropTypedAhead() {
  tcflush(STDIN_FILENO, TCIFLUSH);
  decoder_.reset();
  keys_.clear();
}

Key PosixTerminal::waitForKey(const Screen& screen) {
  for (;;) {
    followWindowSize();
    settleLateGraphicsReplies();
    if (breakPressed || hungUp_) {
      // Ctrl+Break, or the terminal is gone: the program ends.
      paint(screen);
      breakPressed = 0;
      dropTypedAhead();
      return Key::special(KeyName::Break);
    }
    // Keys typed while the too-small notice shows wait until the screen can be seen.
    if (painter_.roomForScreen() && !keys_.empty()) {
      Key key = keys_.front();
      keys_.pop_front();
      return key;
    }
    // A paste is taken whole before the screen is painted once.
    if (keys_.size() < MOST_KEYS_WAITING && readInput(0)) continue;
    paint(screen);
    if (!keys_.empty() && painter_.roomForScreen()) continue;  // typed while the terminal answered
    if (paintLikelyScreenAhead(screen)) continue;              // input came meanwhile
    const int wait = decoder_.pending() ? ESCAPE_DELAY_MS : awaitingReplies_ ? msUntilRepliesAreLate() : -1;
    if (!readInput(wait)) {
      settleLateGraphicsReplies();
      decoder_.timeOut(decoded_);
      queueDecodedKeys();
    }
  }
}

// While the user reads the frame just painted, from the painter as that frame left it. A key
// typed ahead is answered first, and one that comes while the screen is drawn ends the work: the
// frame it asks for is painted instead.
bool PosixTerminal::paintLikelyScreenAhead(const Screen& shown) {
  const std::function<void(Console&)> draw = std::exchange(drawLikely_, nullptr);
  if (!draw || !keys_.empty()) return false;
  // The likely screen is a chart, which the key draws on the shown screen's planes too.
  shown.bitmap.makeResident();
  shown.inks.makeResident();
  HeadlessTerminal nobody;
  const auto likely = std::make_unique<Console>(nobody);
  try {
    draw(*likely);
  } catch (const ProgramException&) {
    return false;  // where the screen comes, its error comes with it, in front of the user
  }
  if (readInput(0)) return true;
  ahead_ = paintAhead(painter_, likely->screen);
  return false;
}

void PosixTerminal::show(const Screen& screen) { paint(screen); }

bool PosixTerminal::takeBreak() {
  if (!breakPressed) return false;
  breakPressed = 0;
  dropTypedAhead();
  return true;
}

}  // namespace mirto
