// The end-to-end harness: the real binary in a pseudo-terminal whose screen is kept by
// libvterm, so that a test sees the cells, the cursor and the modes a user would see.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;

namespace mirto::testing {

// A terminal screen kept by libvterm: bytes in, cells, cursor and modes out. Shared by the
// pty session and the tests that replay the painter's bytes.
class VirtualScreen {
 public:
  VirtualScreen(int rows, int columns);
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  void feed(std::string_view bytes);
  // 1-based; the cell's characters as UTF-8, " " for a blank cell.
  std::string cell(int row, int column) const;
  // 1-based, UTF-8, one entry for each cell of the row.
  std::string row(int row) const;
  // The UTF-8 of the cells that are not blank: the least any program sends to show them.
  std::size_t visibleTextBytes() const;
  std::pair<int, int> cursor() const;
  bool cursorVisible() const { return cursorVisible_; }
  bool altScreen() const { return altScreen_; }
  // The colours of a cell as a palette index (0 black, 7 light grey), -1 for the
  // terminal's default colour or a direct colour.
  int foregroundIndex(int row, int column) const;
  int backgroundIndex(int row, int column) const;
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  void resize(int rows, int columns);

 private:
  friend struct VirtualScreenCallbacks;
  VTerm* vt_;
  int rows_, columns_;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
};

struct PtyOptions {
  int rows = 25, columns = 80;
  std::string workingDirectory;          // empty: a fresh temporary directory, removed after
  std::vector<std::string> environment;  // extra NAME=value entries
  bool answerSixel = false;              // answer DA1 with attribute 4 (and XTSMGRAPHICS)
  bool answerNothing = false;            // answer no query at all, as some terminals do
  bool answerKitty = false;              // answer the kitty graphics query "OK", as kitty does
  int cellWidth = 8, cellHeight = 8;     // pixel size of a cell reported to the program
  std::string graphicsAreaReply;         // XTSMGRAPHICS answer; empty: the cells' pixels
  std::string terminalName;              // XTVERSION answer, such as "XTerm(379)"; empty: none
  std::vector<std::string> command;      // empty: the mirto binary; else program and arguments
  // Run as a shell runs a job: in a process group of its own in the terminal's foreground,
  // below a session leader that waits for it. Only then does a stop signal stop it (the
  // system drops the stop signals of a group that no shell could continue).
  bool asShellJob = false;
  // As `mirto &` starts it: a shell job in the background of the terminal. The shell above it
  // takes the terminal back and restores its own modes whenever the job stops, as shells do.
  bool startInBackground = false;
};

class PtySession {
 public:
  explicit PtySession(PtyOptions options = {});  // spawns the real binary in a pty
  ~PtySession();                                 // kills it if still running
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void send(std::string_view bytes);  // keys as the terminal would send them
  bool waitForText(int row, int column, std::string_view utf8,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Waits until `ready` holds. Each call of it sees the screen as it stood at one moment, so
  // a predicate that names the text and the cursor together is met by one frame.
  bool waitForScreen(std::function<bool(PtySession&)> ready,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));
  std::string row(int row);  // 1-based, UTF-8, 80 cells (blank cells as ' ')
  // The text of `length` cells from row, column (1-based), UTF-8.
  std::string text(int row, int column, int length);
  std::pair<int, int> cursor();  // 1-based row, column
  bool cursorVisible();
  bool altScreen();  // whether the alternate screen is on
  // The screen itself, for colours and single cells.
  const VirtualScreen& screen();
  int waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(5));  // exit status, -1 on time-out
  bool exited() const { return exited_; }
  const std::string& output() const;       // every byte the program wrote
  const std::string& errorOutput() const;  // what it wrote on standard error (a pipe)
  const std::string& workingDirectory() const;
  // The pty's terminal modes (flags and control characters) as text: as handed to the
  // program at its start, and as it left them.
  std::string termiosAtStart() const { return termiosAtStart_; }
  std::string termiosAfterExit();
  std::string termiosNow() const;
  // Bytes written to the terminal by some other program, as a shell or an editor run while
  // this one is stopped would write them.
  void writeAsAnotherProgram(std::string_view bytes);
  // The shell's `fg` (with asShellJob or startInBackground): the terminal's foreground to the
  // program's process group, then SIGCONT to it.
  void bringToForeground();
  // Changes the window size as a terminal emulator would (the program gets SIGWINCH).
  void resize(int rows, int columns);
  // How many DA1 queries the program sent.
  int deviceAttributeQueries() const { return da1Queries_; }
  // How many kitty graphics queries (APC G ... a=q ...) it sent.
  int kittyQueries() const { return kittyQueries_; }
  // The program's process id (with asShellJob, not that of the session leader above it).
  pid_t pid() const { return programPid_; }
  // Whether the program is stopped (by SIGTSTP, SIGSTOP ...).
  bool stopped() const;
  // When the program was started (just before its fork, after the pty was made) and when
  // its latest bytes were read: a benchmark's figure without the harness's own set-up and
  // without libvterm's work on the bytes.
  std::chrono::steady_clock::time_point spawnedAt() const { return spawnedAt_; }
  std::chrono::steady_clock::time_point lastOutputAt() const { return lastOutputAt_; }
  // The program's peak resident memory once it has ended, in KiB (0 before).
  long peakResidentKilobytes() const { return peakResidentKilobytes_; }

 private:
  void pump(int timeoutMs);
  void catchUp();  // reads what the program wrote, except while a predicate looks
  void answerQueries();
  void drainError();
  void reap(int flags);

  PtyOptions options_;
  VirtualScreen screen_;
  std::string directory_;
  bool ownsDirectory_ = false;
  int kittyQueries_ = 0;
  int master_ = -1;
  int errorPipe_ = -1;
  int shellCommands_ = -1;
  pid_t pid_ = -1;
  pid_t programPid_ = -1;
  bool exited_ = false;
  bool eof_ = false;
  int status_ = -1;
  long peakResidentKilobytes_ = 0;
  std::string output_;
  std::string errorOutput_;
  std::size_t scanned_ = 0;  // how much of output_ was looked at for terminal queries
  int da1Queries_ = 0;
  bool inPredicate_ = false;
  std::string termiosAtStart_;
  std::chrono::steady_clock::time_point spawnedAt_{}, lastOutputAt_{};
};

// The path of the binary under test.
const char* mirtoBinary();

}  // namespace mirto::testing
