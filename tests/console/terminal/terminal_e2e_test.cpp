// The real binary's terminal in a pseudo-terminal: the character set of the locale both ways,
// a paste, and keys typed while the window is too small.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/terminal/charset.h"
#include "console/cp437.h"
#include "support/expected_menu.h"
#include "support/kitty_image.h"
#include "support/pty_session.h"
#include "support/sixel_image.h"

namespace mirto {
namespace {

using namespace std::chrono_literals;
using testing::PtyOptions;
using testing::PtySession;
using testing::menuShown;

PtyOptions withEnvironment(std::vector<std::string> environment) {
  PtyOptions options;
  options.environment = std::move(environment);
  return options;
}

bool atCursor(PtySession& s, int row, int column) { return s.cursor() == std::pair(row, column) && s.cursorVisible(); }

void openTitlePrompt(PtySession& session) {
  ASSERT_TRUE(session.waitForScreen(menuShown));
  session.send("1");
  ASSERT_TRUE(session.waitForScreen(
      [](PtySession& s) { return s.text(2, 1, 20) == "Enter Plot Title :? " && atCursor(s, 2, 21); }));
}

// The rest of selection 1 after the title: thirteen responses and no printout text.
void finishDataEntry(PtySession& session) {
  for (int band = 0; band < 13; ++band) session.send("0\r");
  ASSERT_TRUE(session.waitForText(20, 1, "Do you need to add text to Printout (Y/N)"));
  session.send("N");
  ASSERT_TRUE(session.waitForScreen(menuShown));
}

void saveAs(PtySession& session, const std::string& name) {
  session.send("2");
  ASSERT_TRUE(session.waitForText(6, 1, "Enter Output File Type"));
  session.send("T");
  ASSERT_TRUE(session.waitForText(3, 1, "Enter File Name with Extension :? "));
  session.send(name + "\r");
  ASSERT_TRUE(session.waitForText(10, 1, "Is this information Correct (Y/N)"));
  session.send("y");
  ASSERT_TRUE(session.waitForScreen(menuShown));
}

std::string fileText(const PtySession& session, const std::string& name) {
  std::ifstream in(std::filesystem::path(session.workingDirectory()) / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// "Café Ampère 2×50 W": é and è are CP437 0x82 and 0x8A; × is not in CP437 and is dropped.
TEST(TerminalEndToEnd, AccentedTitleIsStoredInCp437InUtf8AndInLatin1) {
  struct Case {
    const char* what;
    std::vector<std::string> environment;
    std::string typed;
    std::string shown;
  } cases[] = {
      {"UTF-8",
       {"LC_ALL=C.UTF-8"},
       "Caf\xc3\xa9 Amp\xc3\xa8re 2\xc3\x97"
       "50 W",
       "Café Ampère 250 W"},
      // A single-byte locale: the terminal sends ISO 8859-1 and shows ASCII for the rest.
      {"Latin-1 bytes in the C locale",
       {"LC_ALL=C"},
       "Caf\xe9 Amp\xe8re 2\xd7"
       "50 W",
       "Cafe Ampere 250 W"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtySession session(withEnvironment(c.environment));
    openTitlePrompt(session);
    session.send(c.typed);
    ASSERT_TRUE(session.waitForText(2, 21, c.shown)) << session.row(2);
    session.send("\r");
    finishDataEntry(session);
    saveAs(session, "accents.dat");
    EXPECT_NE(fileText(session, "accents.dat").find("Caf\x82 Amp\x8Are 250 W"), std::string::npos);
    session.send("6");
    EXPECT_EQ(session.waitForExit(), 0);
  }
}

// A megabyte pasted at the title prompt: the program is at the next prompt at once, not after a
// paint for each ignored key (14 s); 5 s only detects a hang.
TEST(TerminalEndToEnd, AMegabytePasteDrains) {
  PtySession session;
  openTitlePrompt(session);
  const auto start = std::chrono::steady_clock::now();
  session.send(std::string(1 << 20, 'p') + "\r");
  ASSERT_TRUE(
      session.waitForScreen([](PtySession& s) { return s.text(6, 1, 6) == "  31.5" && atCursor(s, 6, 22); }, 5s))
      << session.row(6);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("1 MiB paste drained in %lld ms\n", static_cast<long long>(took.count()));
}

// Keys typed while the window is too small wait, and act once it is big enough again.
TEST(TerminalEndToEnd, KeysTypedAtTheTooSmallNoticeActOnceTheWindowGrows) {
  PtySession session;
  ASSERT_TRUE(session.waitForScreen(menuShown));
  session.resize(20, 60);
  ASSERT_TRUE(
      session.waitForScreen([](PtySession& s) { return s.row(1).find("at least 80x24") != std::string::npos; }));
  session.send("1");
  session.send("Late");
  session.resize(25, 80);
  ASSERT_TRUE(session.waitForText(2, 1, "Enter Plot Title :? Late")) << session.row(2);
}

// The chart as cells in each character set: what the terminal receives and what it shows.
// The scale under the chart: "10,000" in 80x25 cells, a cell apart in 160x50.
bool chartShown(PtySession& s) {
  return s.screen().rows() == 50 ? s.text(49, 35, 3) == "1 0" : s.text(25, 1, 80).find("10,000") != std::string::npos;
}

std::vector<std::string> chartCells(PtySession& session) {
  std::vector<std::string> cells;
  for (int r = 1; r <= session.screen().rows(); ++r)
    for (int c = 1; c <= session.screen().columns(); ++c) cells.push_back(session.screen().cell(r, c));
  return cells;
}

PtyOptions sized(PtyOptions options, int rows, int columns) {
  options.rows = rows;
  options.columns = columns;
  return options;
}

int count(const std::vector<std::string>& cells, const std::string& character) {
  int n = 0;
  for (const auto& c : cells) n += c == character;
  return n;
}

// 80x24, the default window of most terminals: the menu's rows 1 to 24 (its row 25 is blank),
// the chart in cells from its heading down to the scale under it, a sixel or kitty image within
// the window's pixels, and back to the menu.
TEST(TerminalEndToEnd, An80x24WindowShowsTheMenuAndTheChartWhole) {
  enum class Picture { Cells, Sixel, Kitty };
  for (Picture picture : {Picture::Cells, Picture::Sixel, Picture::Kitty}) {
    SCOPED_TRACE(picture == Picture::Cells ? "cells" : picture == Picture::Sixel ? "sixel" : "kitty");
    PtyOptions options = sized({}, 24, 80);
    options.cellWidth = 8;
    options.cellHeight = 16;
    options.answerSixel = picture == Picture::Sixel;
    options.answerKitty = picture == Picture::Kitty;
    PtySession session(options);
    const auto menu = testing::expectedMenu();
    const auto menuIn24Rows = [&menu](PtySession& s) {
      for (int r = 1; r <= 24; ++r)
        if (s.text(r, 1, 80) != menu[r - 1]) return false;
      return !s.cursorVisible();
    };
    ASSERT_TRUE(session.waitForScreen(menuIn24Rows)) << session.row(1);
    const std::size_t before = session.output().size();
    session.send("4");
    if (picture == Picture::Cells) {
      ASSERT_TRUE(session.waitForScreen([](PtySession& s) {
        return s.row(1).find("Frequency Response") != std::string::npos &&
               s.row(24).find("10,000") != std::string::npos;
      })) << session.row(24);
    } else {
      ASSERT_TRUE(session.waitForScreen([&](PtySession& s) {
        const std::string sent = s.output().substr(before);
        return picture == Picture::Sixel ? !testing::sixelImages(sent).empty() : !testing::kittyImages(sent).empty();
      }));
      const std::string sent = session.output().substr(before);
      int width = 0, height = 0;
      if (picture == Picture::Sixel) {
        const testing::SixelImage image = testing::decodeSixel(testing::sixelImages(sent).front());
        width = image.width;
        height = image.height;
      } else {
        width = testing::kittyImages(sent).front().width;
        height = testing::kittyImages(sent).front().height;
      }
      EXPECT_EQ(width, 640);
      EXPECT_LE(height, 24 * 16);
      EXPECT_GE(height, 200);
    }
    session.send("x");
    ASSERT_TRUE(session.waitForScreen(menuIn24Rows));
    session.send("6");
    EXPECT_EQ(session.waitForExit(), 0);
  }
}

// The same in tmux's default window of 80x24, as a user there sees it (tmux answers no picture
// query: the chart in characters).
std::string tmux(const std::string& socket, const std::string& arguments) {
  std::string out;
  FILE* pipe = popen(("tmux -L " + socket + " " + arguments + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

bool tmuxShows(const std::string& socket, const std::function<bool(const std::vector<std::string>&)>& ready) {
  for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
    std::vector<std::string> rows;
    std::istringstream pane(tmux(socket, "capture-pane -p -t chart"));
    for (std::string row; std::getline(pane, row);) rows.push_back(row);
    if (ready(rows)) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

TEST(TerminalEndToEnd, TmuxsDefault80x24WindowShowsTheMenuAndTheChartWhole) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  const std::string socket = "mirto-test-" + std::to_string(getpid());
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / socket;
  std::filesystem::create_directories(folder);
  tmux(socket, "new-session -d -s chart -x 80 -y 24 \"cd '" + folder.string() + "' && LANG=C.UTF-8 exec '" +
                   testing::mirtoBinary() + "'\"");
  const bool menuSeen = tmuxShows(socket, [&](const std::vector<std::string>& rows) {
    return rows.size() == 24 && rows[0].find("Frequency Response Plotting") != std::string::npos &&
           rows[11].find("Enter Selection") != std::string::npos;
  });
  EXPECT_TRUE(menuSeen);
  tmux(socket, "send-keys -t chart 4");
  EXPECT_TRUE(tmuxShows(socket, [](const std::vector<std::string>& rows) {
    return rows.size() == 24 && rows[0].find("Frequency Response") != std::string::npos &&
           rows[23].find("10,000") != std::string::npos;
  }));
  tmux(socket, "send-keys -t chart x 6");
  tmux(socket, "kill-server");
  std::filesystem::remove_all(folder);
}

TEST(TerminalEndToEnd, CellChartInALocaleWithoutUtf8UsesTheLineDrawingSetAndAsciiOnly) {
  for (auto [rows, columns] : {std::pair{25, 80}, std::pair{50, 160}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    PtySession session(sized(withEnvironment({"LC_ALL=C"}), rows, columns));
    ASSERT_TRUE(session.waitForScreen(menuShown));
    const std::size_t before = session.output().size();
    session.send("4");
    ASSERT_TRUE(session.waitForScreen(chartShown));
    const std::string bytes = session.output().substr(before);
    for (unsigned char b : bytes) ASSERT_LT(b, 0x80) << "a byte beyond ASCII";
    EXPECT_NE(bytes.find("\x1b(0"), std::string::npos);
    // libvterm shows the line-drawing set as box drawing characters.
    const auto cells = chartCells(session);
    EXPECT_GT(count(cells, "─"), 200);
    EXPECT_GT(count(cells, "│"), 100);
    EXPECT_GT(count(cells, "┼"), 20);
    for (const auto& c : cells) {
      EXPECT_TRUE(c.size() == 1 || c == "─" || c == "│" || c == "┼" || c == "┌" || c == "┐" || c == "└" || c == "┘" ||
                  c == "├" || c == "┤" || c == "┬" || c == "┴")
          << c;
    }
  }
}

TEST(TerminalEndToEnd, CellChartOnTheLinuxConsoleUsesOnlyItsFontsCharacters) {
  for (auto [rows, columns] : {std::pair{25, 80}, std::pair{50, 160}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    PtySession session(sized(withEnvironment({"TERM=linux"}), rows, columns));
    ASSERT_TRUE(session.waitForScreen(menuShown));
    session.send("4");
    ASSERT_TRUE(session.waitForScreen(chartShown));
    for (const auto& cell : chartCells(session)) {
      char32_t c = 0;
      // The one character of the cell, from its UTF-8.
      const auto* b = reinterpret_cast<const unsigned char*>(cell.data());
      if (b[0] < 0x80) c = b[0];
      else if (b[0] < 0xE0) c = (b[0] & 0x1F) << 6 | (b[1] & 0x3F);
      else c = (b[0] & 0x0F) << 12 | (b[1] & 0x3F) << 6 | (b[2] & 0x3F);
      EXPECT_TRUE(linuxConsoleHas(c)) << cell;
    }
  }
}

// Grid dim (dark grey, 8), curve bright (white, 15), text light grey (7); NO_COLOR: all 7.
TEST(TerminalEndToEnd, CellChartGridIsDimAndItsCurveBrightUnlessNoColour) {
  for (bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "NO_COLOR");
    PtySession session(withEnvironment(colour ? std::vector<std::string>{} : std::vector<std::string>{"NO_COLOR=1"}));
    ASSERT_TRUE(session.waitForScreen(menuShown));
    // A measurement of one response so that the curve leaves the grid lines.
    session.send("1");
    ASSERT_TRUE(session.waitForText(2, 1, "Enter Plot Title :? "));
    session.send("c\r3\r");
    for (int band = 1; band < 13; ++band) session.send("0\r");
    ASSERT_TRUE(session.waitForText(20, 1, "Do you need to add text to Printout (Y/N)"));
    session.send("N");
    ASSERT_TRUE(session.waitForScreen(menuShown));
    session.send("4");
    ASSERT_TRUE(session.waitForScreen(chartShown));
    const auto& screen = session.screen();
    int grid = 0, curve = 0, other = 0, wrong = 0;
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= 80; ++c) {
        const std::string cell = screen.cell(r, c);
        const int ink = screen.foregroundIndex(r, c);
        const bool braille = cell.size() == 3 && cell != "⠀" && static_cast<unsigned char>(cell[0]) == 0xE2 &&
                             static_cast<unsigned char>(cell[1]) >= 0xA0 && static_cast<unsigned char>(cell[1]) <= 0xA3;
        const bool box = cell.size() == 3 && static_cast<unsigned char>(cell[0]) == 0xE2 &&
                         (static_cast<unsigned char>(cell[1]) == 0x94 || static_cast<unsigned char>(cell[1]) == 0x95);
        if (box) {
          ++grid;
          wrong += ink != (colour ? 8 : 7);
        } else if (braille) {
          ++curve;
          wrong += ink != (colour ? 15 : 7);
        } else if (cell != " " && cell != "⠀") {
          other += ink != 7;
        }
      }
    }
    EXPECT_GT(grid, 200);
    EXPECT_GT(curve, 10);
    EXPECT_EQ(wrong, 0) << "grid or curve cells in the wrong colour";
    EXPECT_EQ(other, 0) << "text in another colour";
  }
}

std::array<std::string, 25> rowsOf(PtySession& session) {
  std::array<std::string, 25> rows;
  for (int r = 1; r <= 25; ++r) rows[r - 1] = session.row(r);
  return rows;
}

// What a shell writes while the job is stopped, over whichever screen is on.
constexpr std::string_view SHELL_WHILE_STOPPED =
    "\x1b[2J\x1b[H[1]+  Stopped                 mirto\r\n$ fg\r\nmirto\r\n";

bool stoppedWithTheShellsModes(PtySession& s) { return s.stopped() && s.termiosNow() == s.termiosAtStart(); }

// Raw mode: a key acts at once, without Enter, and the terminal does not echo it (the menu
// ignores "~").
void expectKeysActAtOnceWithoutEcho(PtySession& session) {
  const std::size_t before = session.output().size();
  session.send("~1");
  ASSERT_TRUE(session.waitForScreen([](PtySession& s) {
    return s.text(2, 1, 20) == "Enter Plot Title :? " && atCursor(s, 2, 21);
  })) << session.row(2);
  EXPECT_EQ(session.output().find('~', before), std::string::npos) << "the key was echoed";
}

// Every way a job leaves the terminal's foreground or is stopped, and comes back by the shell's
// `fg` (or by a continue alone): the terminal is the program's again, in raw mode, on the
// alternate screen, painted whole over what the shell wrote meanwhile.
TEST(TerminalEndToEnd, AfterEveryKindOfStopAndFgTheMenuIsBackInRawMode) {
  struct Case {
    const char* what;
    int signal;  // 0: started in the background
    bool fg;     // stopped at the menu and continued by the shell's `fg`, else the signal alone
  } cases[] = {
      {"started in the background", 0, true},
      {"SIGTSTP", SIGTSTP, true},
      {"SIGSTOP, which cannot be caught", SIGSTOP, true},
      {"SIGTTIN", SIGTTIN, true},
      {"SIGTTOU", SIGTTOU, true},
      {"SIGCONT without a stop", SIGCONT, false},
  };
  std::array<std::string, 25> menu;
  {
    PtySession plain;
    ASSERT_TRUE(plain.waitForScreen(menuShown));
    menu = rowsOf(plain);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyOptions options;
    options.asShellJob = true;
    options.startInBackground = c.signal == 0;
    PtySession session(options);
    if (c.signal == 0) {
      ASSERT_TRUE(session.waitForScreen(stoppedWithTheShellsModes));
      // `bg`: continued in the background, it stops again at once.
      kill(session.pid(), SIGCONT);
      ASSERT_TRUE(session.waitForScreen(stoppedWithTheShellsModes));
      EXPECT_EQ(session.output(), "") << "the terminal was touched from the background";
    } else {
      ASSERT_TRUE(session.waitForScreen(menuShown));
      if (c.fg) {
        kill(session.pid(), c.signal);
        ASSERT_TRUE(session.waitForScreen(stoppedWithTheShellsModes));
      }
    }
    session.writeAsAnotherProgram(SHELL_WHILE_STOPPED);
    ASSERT_TRUE(session.waitForScreen([](PtySession& s) { return s.text(2, 1, 4) == "$ fg"; }));
    if (c.fg) {
      session.bringToForeground();
    } else {
      kill(session.pid(), c.signal);
    }
    ASSERT_TRUE(session.waitForScreen([&menu](PtySession& s) { return s.altScreen() && rowsOf(s) == menu; }))
        << session.row(1);
    EXPECT_NE(session.termiosNow(), session.termiosAtStart());
    expectKeysActAtOnceWithoutEcho(session);
    session.send("\x03");
    EXPECT_EQ(session.waitForExit(), 0);
    EXPECT_EQ(session.termiosAfterExit(), session.termiosAtStart());
    EXPECT_FALSE(session.altScreen());
  }
}

}  // namespace
}  // namespace mirto
