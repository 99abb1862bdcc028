/*
 * Starts a program on the slave side of a pseudo-terminal, with standard error on a separate pipe,
 * and plays the terminal on the master side. Bytes take one path: pump reads them into output_,
 * feeds the new part to the libvterm screen and lets answerQueries reply to the program through
 * send. There is no background thread, so output is taken only while a caller is inside a method
 * that pumps; the screen getters do so through catchUp. The constructor forks either the program
 * itself or a small shell-like leader with the program as its job. Exit and end of output are
 * separate events, kept in exited_ and eof_, and the waiting methods look at both.
 */
#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include "console/cp437.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace mirto::testing {

// ---------------------------------------------------------------------------------------
// VirtualScreen

struct VirtualScreenCallbacks {
  // `user` is the VirtualScreen the constructor registered. libvterm reports these two properties
  // only as changes, so they are stored here for the getters; returning 1 marks the property as
  // handled.
  static int setTermProp(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<VirtualScreen*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) self->cursorVisible_ = value->boolean;
    if (prop == VTERM_PROP_ALTSCREEN) self->altScreen_ = value->boolean;
    return 1;
  }
  // libvterm answers some queries by itself. Those replies are discarded, because what the program
  // receives must be what answerQueries builds from the options.
  static void dropOutput(const char*, size_t, void*) {}
};

namespace {

// The entries are positional: the fourth slot is libvterm's settermprop, and a null slot means
// that event is not reported.
const VTermScreenCallbacks SCREEN_CALLBACKS = {
    nullptr, nullptr, nullptr, &VirtualScreenCallbacks::setTermProp, nullptr, nullptr, nullptr, nullptr,
};

// Where the next character of a UTF-8 text starts.
std::size_t nextCharacter(std::string_view text, std::size_t at) {
  // The first step is unconditional, so a loop over the text advances even on a stray continuation
  // byte. For the bytes C3 A9 (é) at 0 the result is 2.
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

// Counts code points, not cells. waitForText uses the result as a number of cells, so its text
// must have one cell for each character.
int characterCount(std::string_view text) {
  int count = 0;
  for (std::size_t at = 0; at < text.size(); at = nextCharacter(text, at)) ++count;
  return count;
}

}  // namespace

VirtualScreen::VirtualScreen(int rows, int columns) : vt_(vterm_new(rows, columns)), rows_(rows), columns_(columns) {
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VirtualScreenCallbacks::dropOutput, nullptr);
  VTermScreen* screen = vterm_obtain_screen(vt_);
  // Gives the screen its second buffer; without it libvterm would not carry out a program's switch
  // to the alternate screen.
  vterm_screen_enable_altscreen(screen, 1);
  vterm_screen_set_callbacks(screen, &SCREEN_CALLBACKS, this);
  // The reset comes after the callbacks are set, so the properties it initialises reach this
  // object too. No input may be fed before it.
  vterm_screen_reset(screen, 1);
}

VirtualScreen::~VirtualScreen() { vterm_free(vt_); }

void VirtualScreen::feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

namespace {

// Turns the 1-based positions used by callers into libvterm's 0-based ones: row 1, column 1
// becomes {0, 0}.
VTermScreenCell cellAt(VTerm* vt, int row, int column) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(vterm_obtain_screen(vt), VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

int paletteIndex(const VTermColor& colour, bool foreground) {
  // Being a default colour is a flag beside the colour's type, so it is tested before the type is
  // looked at.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (!VTERM_COLOR_IS_INDEXED(&colour)) return -1;
  return colour.indexed.idx;
}

}  // namespace

// Colours and escape sequences count nothing. A cell holding é adds 2, and the right half of a
// wide character adds 0 because cell returns an empty string for it.
std::size_t VirtualScreen::visibleTextBytes() const {
  std::size_t bytes = 0;
  for (int r = 1; r <= rows_; ++r)
    for (int c = 1; c <= columns_; ++c)
      if (const std::string text = cell(r, c); text != " ") bytes += text.size();
  return bytes;
}

std::string VirtualScreen::cell(int row, int column) const {
  VTermScreenCell cell = cellAt(vt_, row, column);
  if (cell.chars[0] == static_cast<std::uint32_t>(-1)) return "";  // right half of a wide character
  if (cell.chars[0] == 0) return " ";
  std::string text;
  // A cell can hold a base character with combining marks; the list ends at a zero or at the
  // array's full length.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) appendUtf8(text, cell.chars[i]);
  return text;
}

std::string VirtualScreen::row(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) text += cell(row, column);
  return text;
}

std::pair<int, int> VirtualScreen::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row + 1, pos.col + 1};
}

int VirtualScreen::foregroundIndex(int row, int column) const {
  return paletteIndex(cellAt(vt_, row, column).fg, true);
}

int VirtualScreen::backgroundIndex(int row, int column) const {
  return paletteIndex(cellAt(vt_, row, column).bg, false);
}

void VirtualScreen::resize(int rows, int columns) {
  // The size is kept beside libvterm's own because row and visibleTextBytes loop by it.
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

// ---------------------------------------------------------------------------------------
// PtySession

const char* mirtoBinary() { return MIRTO_BINARY; }

namespace {

using Clock = std::chrono::steady_clock;

// The result is meant for comparing as a string: two sets of modes with the same flags and listed
// control characters give the same text.
std::string describeTermios(const termios& t) {
  char text[256];
  std::snprintf(text, sizeof text,
                "iflag=%#o oflag=%#o cflag=%#o lflag=%#o intr=%d quit=%d erase=%d kill=%d eof=%d "
                "susp=%d min=%d time=%d",
                static_cast<unsigned>(t.c_iflag), static_cast<unsigned>(t.c_oflag), static_cast<unsigned>(t.c_cflag),
                static_cast<unsigned>(t.c_lflag), t.c_cc[VINTR], t.c_cc[VQUIT], t.c_cc[VERASE], t.c_cc[VKILL],
                t.c_cc[VEOF], t.c_cc[VSUSP], t.c_cc[VMIN], t.c_cc[VTIME]);
  return text;
}

std::string makeTemporaryDirectory() {
  // mkdtemp replaces the six X in place, so the string it was given becomes the directory's name.
  std::string pattern = (std::filesystem::temp_directory_path() / "mirto-e2e-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

bool isLocaleVariable(std::string_view name) { return name == "LANG" || name == "LC_ALL" || name == "LC_CTYPE"; }

// What the program's character set and colours follow: only what the test gives.
bool isDisplayVariable(std::string_view name) {
  return isLocaleVariable(name) || name == "MIRTO_CHARSET" || name == "NO_COLOR";
}

// argv and envp prepared before fork, so that the child only calls async-signal-safe functions.
struct ExecArguments {
  // The strings own the text and the pointer vectors point into them, so an ExecArguments must
  // stay in place, uncopied, until exec.
  std::vector<std::string> argumentTexts, environmentTexts;
  std::vector<char*> arguments, environment;

  ExecArguments(const std::vector<std::string>& command, const std::vector<std::string>& extra) {
    argumentTexts = command.empty() ? std::vector<std::string>{mirtoBinary()} : command;
    // Says which inherited variables are left out: the display ones and TERM in every case, and
    // the ones `extra` sets, so that the test's value is not shadowed by an earlier entry of the
    // same name.
    auto overridden = [&](std::string_view entry) {
      std::string_view name = entry.substr(0, entry.find('='));
      if (name == "TERM" || isDisplayVariable(name)) return true;
      for (const auto& e : extra)
        if (std::string_view(e).substr(0, e.find('=')) == name) return true;
      return false;
    };
    for (char** e = environ; *e; ++e)
      if (!overridden(*e)) environmentTexts.emplace_back(*e);
    bool termGiven = false;
    for (const auto& e : extra) termGiven = termGiven || std::string_view(e).substr(0, e.find('=')) == "TERM";
    if (!termGiven) environmentTexts.emplace_back("TERM=xterm-256color");
    // The same character set whatever the machine's locale, unless the test sets one.
    bool localeGiven = false;
    for (const auto& e : extra)
      localeGiven = localeGiven || isLocaleVariable(std::string_view(e).substr(0, e.find('=')));
    // LC_ALL outranks LANG and LC_CTYPE, so this default is added only when the test gives none of
    // the three; otherwise a test's LANG would have no effect.
    if (!localeGiven) environmentTexts.emplace_back("LC_ALL=C.UTF-8");
    for (const auto& e : extra) environmentTexts.push_back(e);
    // Pointers are taken only after the last string is in place: a growing vector moves its
    // strings, and short ones carry their characters with them.
    for (auto& a : argumentTexts) arguments.push_back(a.data());
    arguments.push_back(nullptr);
    for (auto& e : environmentTexts) environment.push_back(e.data());
    environment.push_back(nullptr);
  }
};

// The job has stopped: as a shell does, the leader takes the terminal back and puts its own
// modes back, whatever the job left.
void takeTerminalBack(const termios& shellModes) {
  // The caller must already ignore SIGTTOU, since the leader is in the background at this moment
  // and either call would otherwise stop it.
  tcsetpgrp(STDIN_FILENO, getpgrp());
  tcsetattr(STDIN_FILENO, TCSADRAIN, &shellModes);
}

// In the forked child, in place of exec: the session leader runs the program as a job of its
// own, as a shell with job control does, and ends as the job ends. Its process id goes to
// `pidOut`. A byte on `commands` is the shell's `fg`: the terminal to the job, then SIGCONT.
[[noreturn]] void runAsShellJob(const ExecArguments& exec, int pidOut, int commands, bool inBackground) {
  termios shellModes{};
  // Read before the fork, so these are the modes from before the job could change them.
  tcgetattr(STDIN_FILENO, &shellModes);
  // A gate for the job: no byte is ever written to it, and the job's read returns when the last
  // write end closes.
  int go[2];
  if (pipe(go) != 0) _exit(126);
  const pid_t job = fork();
  if (job < 0) _exit(126);
  if (job == 0) {
    // Parent and child both set the group, so it exists whichever of them runs first.
    setpgid(0, 0);
    // The job's own copy of the write end has to go, or its read below would never see the end of
    // the pipe.
    close(go[1]);
    close(commands);
    char ignored;
    while (read(go[0], &ignored, 1) < 0 && errno == EINTR) {
    }
    close(go[0]);
    execvpe(exec.arguments[0], exec.arguments.data(), exec.environment.data());
    _exit(127);
  }
  // A job in the foreground starts only once it is there: touching the terminal from the
  // background would stop it.
  setpgid(job, job);
  // The leader still holds the foreground here, so this raises no SIGTTOU. That signal is ignored
  // only after the fork, because an ignored signal stays ignored across exec and the program would
  // inherit it.
  if (!inBackground) tcsetpgrp(STDIN_FILENO, job);
  // A shell changes the terminal's owner and modes from the background.
  signal(SIGTTOU, SIG_IGN);
  (void)!write(pidOut, &job, sizeof job);
  close(pidOut);
  close(go[0]);
  // Closes the last write end, which lets the job go on to exec, now that its group, the
  // foreground and its reported process id are settled.
  close(go[1]);
  for (;;) {
    int waitStatus = 0;
    const pid_t changed = waitpid(job, &waitStatus, WUNTRACED | WNOHANG);
    // Passes the job's end on as the leader's own exit status: a job killed by signal 9 gives 137,
    // the same number statusOf would give for a direct child.
    if (changed == job && !WIFSTOPPED(waitStatus))
      _exit(WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus));
    // waitpid reports each stop once, so the terminal is taken back once for each stop and not on
    // every turn of the loop.
    if (changed == job) takeTerminalBack(shellModes);
    pollfd command{commands, POLLIN, 0};
    // The 2 ms time-out is also the pause between two looks at the job's state.
    if (poll(&command, 1, 2) > 0) {
      char c = 0;
      if (read(commands, &c, 1) == 1) {
        // The terminal is handed over before SIGCONT; a job that woke in the background could be
        // stopped again by its first read or mode change.
        tcsetpgrp(STDIN_FILENO, job);
        killpg(job, SIGCONT);
      } else {
        // A closed pipe is ready at every poll, so keeping it would make this loop spin without a
        // pause.
        close(commands);
        commands = -1;  // poll ignores it, and only waits
      }
    }
  }
}

// readAvailable depends on this: it reads until EAGAIN, and on a blocking descriptor it would hang
// once the data ran out.
void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Uses the shell's convention: the exit code as it is, or 128 plus the signal, so SIGTERM (15)
// gives 143.
int statusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

// Reads what is there without waiting; false at end of input.
bool readAvailable(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return true;
    return false;  // 0 or EIO: the other side is closed
  }
}

}  // namespace

// screen_ takes its size from options_, because the parameter has been moved from by then; this
// needs options_ to be declared before screen_.
PtySession::PtySession(PtyOptions options) : options_(std::move(options)), screen_(options_.rows, options_.columns) {
  // A directory named by the test is used as it is and left in place; only one made here is marked
  // for removal in the destructor.
  directory_ = options_.workingDirectory;
  if (directory_.empty()) {
    directory_ = makeTemporaryDirectory();
    ownsDirectory_ = true;
  }
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options_.rows);
  size.ws_col = static_cast<unsigned short>(options_.columns);
  size.ws_xpixel = static_cast<unsigned short>(options_.columns * options_.cellWidth);
  size.ws_ypixel = static_cast<unsigned short>(options_.rows * options_.cellHeight);
  int slave = -1;
  // The size is set as the pty is made, so the program can read the right one from its first
  // moment.
  if (openpty(&master_, &slave, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  termios modes{};
  tcgetattr(slave, &modes);
  // Taken before the fork, so that it is what the program is handed and not something it has set.
  termiosAtStart_ = describeTermios(modes);
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // None of the session's own descriptors may stay open in the programs of other sessions,
  // or their pty would not close when they end.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);

  ExecArguments exec(options_.command, options_.environment);
  int jobPipe[2];
  if (pipe2(jobPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int shellPipe[2];
  if (pipe2(shellPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const bool asShellJob = options_.asShellJob || options_.startInBackground;
  spawnedAt_ = std::chrono::steady_clock::now();
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The order matters: only a session leader without a controlling terminal can take one with
    // TIOCSCTTY.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    // dup2 copies do not carry close-on-exec, so descriptors 0 to 2 survive exec while the
    // session's others close.
    dup2(errorPipe[1], 2);
    close(slave);
    close(master_);
    close(errorPipe[0]);
    close(errorPipe[1]);
    // 126 means the set-up before exec failed and 127 that exec itself did; waitForExit returns
    // these numbers like any exit status.
    if (chdir(directory_.c_str()) != 0) _exit(126);
    close(jobPipe[0]);
    close(shellPipe[1]);
    if (asShellJob) runAsShellJob(exec, jobPipe[1], shellPipe[0], options_.startInBackground);
    execvpe(exec.arguments[0], exec.arguments.data(), exec.environment.data());
    _exit(127);
  }
  // With the parent's write end closed, the read below returns 0 instead of hanging if the leader
  // ends before it reports a job.
  close(jobPipe[1]);
  close(shellPipe[0]);
  shellCommands_ = shellPipe[1];
  programPid_ = pid_;
  if (asShellJob) {
    // Stays -1 when no process id arrives, and programPid_ then keeps naming the leader.
    pid_t job = -1;
    while (read(jobPipe[0], &job, sizeof job) < 0 && errno == EINTR) {
    }
    if (job > 0) programPid_ = job;
  }
  close(jobPipe[0]);
  // The master reports the end of output only when no slave descriptor is left open, so the parent
  // must give up its own; the same holds for the write end of the error pipe.
  close(slave);
  close(errorPipe[1]);
  errorPipe_ = errorPipe[0];
  setNonBlocking(master_);
  setNonBlocking(errorPipe_);
}

PtySession::~PtySession() {
  // Once the child has been reaped its process id may belong to another process, so nothing is
  // signalled after exited_ is set. The job is killed before the leader, as killing the leader
  // does not by itself kill the job.
  if (!exited_ && pid_ > 0) {
    if (programPid_ != pid_ && programPid_ > 0) kill(programPid_, SIGKILL);
    kill(pid_, SIGKILL);
    int waitStatus = 0;
    waitpid(pid_, &waitStatus, 0);
  }
  if (master_ >= 0) close(master_);
  if (errorPipe_ >= 0) close(errorPipe_);
  if (shellCommands_ >= 0) close(shellCommands_);
  if (ownsDirectory_) {
    // With an error_code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
}

void PtySession::reap(int flags) {
  if (exited_) return;
  int waitStatus = 0;
  rusage usage{};
  // With WNOHANG this returns 0 while the child runs and nothing changes. wait4 is used because it
  // also gives the resource usage, whose ru_maxrss is in KiB on Linux.
  if (wait4(pid_, &waitStatus, flags, &usage) == pid_) {
    exited_ = true;
    status_ = statusOf(waitStatus);
    peakResidentKilobytes_ = usage.ru_maxrss;
  }
}

void PtySession::catchUp() {
  // waitForScreen sets inPredicate_ while its predicate runs, so getters called from there do not
  // move the screen on.
  if (!inPredicate_) pump(0);
}

bool PtySession::stopped() const {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(programPid_));
  FILE* stat = std::fopen(path, "r");
  if (!stat) return false;
  // "pid (name) state ...": the name may hold blanks and parentheses, the state follows the last ')'.
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, stat) != nullptr;
  std::fclose(stat);
  const char* end = read ? std::strrchr(line, ')') : nullptr;
  // T is a process stopped by a signal, t one stopped by a tracer. A process that is gone has no
  // file and counts as not stopped.
  return end && end[1] == ' ' && (end[2] == 'T' || end[2] == 't');
}

void PtySession::drainError() {
  if (errorPipe_ < 0) return;
  if (!readAvailable(errorPipe_, errorOutput_)) {
    close(errorPipe_);
    errorPipe_ = -1;
  }
}

void PtySession::pump(int timeoutMs) {
  pollfd fds[2];
  int count = 0;
  // A closed side is left out, because poll would report it as ready at once each time and
  // callers' waiting loops would spin.
  if (!eof_) fds[count++] = {master_, POLLIN, 0};
  if (errorPipe_ >= 0) fds[count++] = {errorPipe_, POLLIN, 0};
  if (count == 0) {
    // With nothing left to poll, the time-out is still spent, so that loops which wait for the
    // exit do not run hot.
    if (timeoutMs > 0) usleep(static_cast<useconds_t>(timeoutMs) * 1000);
    return;
  }
  if (poll(fds, static_cast<nfds_t>(count), timeoutMs) <= 0) return;
  if (!eof_) {
    // Marks where the new bytes begin: output_ keeps everything, while the screen must get each
    // byte once.
    std::size_t before = output_.size();
    if (!readAvailable(master_, output_)) eof_ = true;
    if (output_.size() != before) lastOutputAt_ = std::chrono::steady_clock::now();
    screen_.feed(std::string_view(output_).substr(before));
    answerQueries();
  }
  drainError();
}

// Answers the terminal queries the program sends, as a terminal with or without sixel would.
void PtySession::answerQueries() {
  static constexpr std::string_view DA1[] = {"\x1b[c", "\x1b[0c"};
  static constexpr std::string_view XTSMGRAPHICS = "\x1b[?2;1;0S";
  static constexpr std::string_view XTVERSION = "\x1b[>0q";
  static constexpr std::string_view KITTY_COMMAND = "\x1b_G";
  std::string replies;
  // Starts where the last call stopped, so each query is counted and answered once although
  // output_ keeps growing.
  std::size_t at = scanned_;
  while ((at = output_.find('\x1b', at)) != std::string::npos) {
    std::string_view rest = std::string_view(output_).substr(at);
    bool partial = false;
    auto matches = [&](std::string_view query) {
      if (rest.substr(0, query.size()) == query) return true;
      // The output ends inside what may be this query: "\x1b[" at the very end could still become
      // "\x1b[c". Once more bytes are there, the same escape is looked at again.
      if (rest.size() < query.size() && query.substr(0, rest.size()) == rest) partial = true;
      return false;
    };
    if (matches(DA1[0]) || matches(DA1[1])) {
      ++da1Queries_;
      replies += options_.answerSixel ? "\x1b[?62;4;22c" : "\x1b[?62;22c";
    } else if (matches(XTSMGRAPHICS)) {
      if (options_.answerSixel && !options_.graphicsAreaReply.empty()) {
        replies += options_.graphicsAreaReply;
      } else if (options_.answerSixel) {
        // With 80 columns and 25 rows of 8 by 8 pixels the reply is "\x1b[?2;0;640;200S".
        replies += "\x1b[?2;0;" + std::to_string(options_.columns * options_.cellWidth) + ";" +
                   std::to_string(options_.rows * options_.cellHeight) + "S";
      }
    } else if (matches(XTVERSION)) {
      if (!options_.terminalName.empty()) replies += "\x1bP>|" + options_.terminalName + "\x1b\\";
    } else if (matches(KITTY_COMMAND)) {
      const std::size_t end = rest.find("\x1b\\");
      if (end == std::string_view::npos) break;  // the rest of this command comes with the next read
      const std::string_view command = rest.substr(0, end);
      if (command.find("a=q") != std::string_view::npos) {
        ++kittyQueries_;
        const std::size_t id = command.find("i=");
        // In "\x1b_Gi=31,a=q" the "i=" is at 3 and the comma at 7, so 7 - 3 - 2 = 2 characters are
        // taken: "31". The reply has to repeat this number for the program to match it to its
        // query.
        const std::string_view number =
            id == std::string_view::npos ? "" : command.substr(id + 2, command.find_first_of(",;", id) - id - 2);
        if (options_.answerKitty) replies += "\x1b_Gi=" + std::string(number) + ";OK\x1b\\";
      }
    } else if (partial) {
      break;  // the rest of this sequence comes with the next read
    }
    ++at;
  }
  // After a break `at` is the escape of the unfinished sequence, which the next call takes up
  // again. This is stored before send, because send may pump and so enter this method again.
  scanned_ = at == std::string::npos ? output_.size() : at;
  // Queries are counted even when answerNothing holds the replies back.
  if (!replies.empty() && !options_.answerNothing) send(replies);
}

void PtySession::send(std::string_view bytes) {
  while (!bytes.empty() && !eof_) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      // The master does not block, so a write may take only part of the bytes; the loop goes on
      // with the rest.
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      // The program may be blocked writing to us: take its output while the input is full.
      pollfd fd{master_, POLLOUT | POLLIN, 0};
      poll(&fd, 1, 10);
      if (fd.revents & POLLIN) pump(0);
    } else if (n < 0 && errno != EINTR) {
      // On other errors the rest of the bytes is dropped without a report to the caller.
      return;
    }
  }
}

bool PtySession::waitForScreen(std::function<bool(PtySession&)> ready, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // The predicate sees one state of the screen: what it reads does not move on between its
  // looks at the text and at the cursor.
  const auto readyNow = [&] {
    inPredicate_ = true;
    const bool result = ready(*this);
    inPredicate_ = false;
    return result;
  };
  for (;;) {
    // The screen is brought up to date and looked at before the deadline is checked, so even a
    // zero time-out gets one look.
    pump(0);
    if (readyNow()) return true;
    reap(WNOHANG);
    if (exited_ && eof_) {
      // The program can draw nothing more, so one last look decides without waiting for the
      // deadline.
      pump(0);
      return readyNow();
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    // At most 20 ms at a time, so that an exit which brings no output is still noticed by reap.
    pump(static_cast<int>(std::min<long>(left.count(), 20)));
  }
}

bool PtySession::waitForText(int row, int column, std::string_view utf8, std::chrono::milliseconds timeout) {
  const int length = characterCount(utf8);
  return waitForScreen([&](PtySession& s) { return s.text(row, column, length) == utf8; }, timeout);
}

std::string PtySession::row(int row) {
  catchUp();
  return screen_.row(row);
}

std::string PtySession::text(int row, int column, int length) {
  catchUp();
  std::string result;
  // Cells past the right edge are left out: on 80 columns, 5 cells from column 78 give only 78 to
  // 80.
  for (int c = column; c < column + length && c <= screen_.columns(); ++c) result += screen_.cell(row, c);
  return result;
}

std::pair<int, int> PtySession::cursor() {
  catchUp();
  return screen_.cursor();
}

bool PtySession::cursorVisible() {
  catchUp();
  return screen_.cursorVisible();
}

bool PtySession::altScreen() {
  catchUp();
  return screen_.altScreen();
}

const VirtualScreen& PtySession::screen() {
  // The caller gets a reference to the live screen, so later calls that read output change what it
  // shows.
  catchUp();
  return screen_;
}

int PtySession::waitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Waits for the exit and for the end of the pty's output, and keeps reading meanwhile, since a
  // program blocked on a full pty would never end.
  while (!(exited_ && eof_)) {
    reap(WNOHANG);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    if (exited_ && !eof_) {
      // The program is gone; what it wrote is still in the pty.
      pump(5);
      continue;
    }
    pump(static_cast<int>(std::min<long>(left.count(), 20)));
  }
  // Standard error may hold bytes after the exit. A lull of 100 ms ends the wait, as another
  // process may have inherited the pipe and keep it open.
  while (errorPipe_ >= 0 && exited_) {
    pollfd fd{errorPipe_, POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) break;
    drainError();
  }
  // Once the program has exited its status is returned, even if the deadline passed while the pty
  // was still open.
  return exited_ ? status_ : -1;
}

const std::string& PtySession::output() const { return output_; }
const std::string& PtySession::errorOutput() const { return errorOutput_; }
const std::string& PtySession::workingDirectory() const { return directory_; }

std::string PtySession::termiosAfterExit() {
  waitForExit();
  termios modes{};
  // The slave is closed by now, but the pty keeps its modes while the master is open, and Linux
  // reads them from this side.
  if (tcgetattr(master_, &modes) != 0) return "unreadable";
  return describeTermios(modes);
}

std::string PtySession::termiosNow() const {
  termios modes{};
  if (tcgetattr(master_, &modes) != 0) return "unreadable";
  return describeTermios(modes);
}

void PtySession::bringToForeground() {
  // The letter itself does not matter: runAsShellJob takes any byte as the command.
  const char fg = 'f';
  while (write(shellCommands_, &fg, 1) < 0 && errno == EINTR) {
  }
}

void PtySession::writeAsAnotherProgram(std::string_view bytes) {
  // O_NOCTTY keeps the pty from becoming the test process's own controlling terminal.
  const int slave = ::open(ptsname(master_), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) throw std::runtime_error("the pty cannot be opened");
  while (!bytes.empty()) {
    // This write blocks when the pty's buffer is full, and only this process empties it, so
    // `bytes` should be short.
    const ssize_t n = write(slave, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  close(slave);
}

void PtySession::resize(int rows, int columns) {
  // What the program has already written was meant for the old size, so it is drawn before the
  // screen changes.
  pump(0);
  screen_.resize(rows, columns);
  // answerQueries works out the graphics area from these, so later replies follow the new size.
  options_.rows = rows;
  options_.columns = columns;
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_xpixel = static_cast<unsigned short>(columns * options_.cellWidth);
  size.ws_ypixel = static_cast<unsigned short>(rows * options_.cellHeight);
  // Last, because it sends SIGWINCH to the foreground group, and the redraw that follows must find
  // the screen already at its new size.
  ioctl(master_, TIOCSWINSZ, &size);
}

}  // namespace mirto::testing
