// The real binary in a pseudo-terminal: the main menu as the user sees it, the ways out, and
// the terminal as the user gets it back.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <fstream>
#include <set>
#include <string>

#include "support/expected_menu.h"
#include "support/pty_session.h"
#include "support/run_binary.h"

namespace mirto::testing {
namespace {

using namespace std::chrono_literals;

PtyOptions windowOf(int rows, int columns) {
  PtyOptions options;
  options.rows = rows;
  options.columns = columns;
  return options;
}

void expectTerminalGivenBack(PtySession& session) {
  EXPECT_EQ(session.termiosAfterExit(), session.termiosAtStart());
  EXPECT_FALSE(session.altScreen());
  EXPECT_TRUE(session.cursorVisible());
}

TEST(MainMenuEndToEnd, ShowsTheMenuInTheTopLeftCellsGreyOnBlackWithTheCursorHidden) {
  PtySession session;
  ASSERT_TRUE(session.waitForScreen(menuShown)) << session.row(1);
  EXPECT_TRUE(session.altScreen());
  auto expected = expectedMenu();
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(session.row(r), expected[r - 1]) << "row " << r;
  const VirtualScreen& screen = session.screen();
  for (auto [row, column] : {std::pair{1, 1}, {1, 27}, {12, 13}, {25, 80}, {13, 1}}) {
    EXPECT_EQ(screen.foregroundIndex(row, column), 7) << row << "," << column;
    EXPECT_EQ(screen.backgroundIndex(row, column), 0) << row << "," << column;
  }
}

// The files a process has mapped, by path.
std::set<std::string> mappedFiles(pid_t pid) {
  std::set<std::string> paths;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    if (const auto slash = line.find('/'); slash != std::string::npos) paths.insert(line.substr(slash));
  }
  return paths;
}

// What prints, draws a PNG or measures is loaded when it is used: the menu needs the C library
// alone (and a sanitizer's run-time where the build has one). In a UTF-8 locale the menu needs
// none of the locale's files either.
TEST(MainMenuEndToEnd, AtTheMenuNothingButTheCLibraryIsLoaded) {
  PtySession session;
  ASSERT_TRUE(session.waitForScreen(menuShown));
  std::set<std::string> libraries;
  for (const std::string& path : mappedFiles(session.pid())) {
    EXPECT_FALSE(path.starts_with("/usr/lib/locale/") || path.find("/gconv/") != std::string::npos)
        << path << " is read at the start";
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name.find(".so") != std::string::npos) libraries.insert(name);
  }
  EXPECT_FALSE(libraries.empty());
  for (const std::string& name : libraries) {
    const bool allowed = name.starts_with("ld-linux") || name.starts_with("libc.so") || name.starts_with("libm.so") ||
                         name.starts_with("libasan") || name.starts_with("libubsan") || name.starts_with("libstdc++") ||
                         name.starts_with("libgcc_s");
    EXPECT_TRUE(allowed) << name << " is loaded at the start";
  }
  session.send("6");
  EXPECT_EQ(session.waitForExit(), 0);
}

TEST(MainMenuEndToEnd, SelectionsFiveAndSixEndWithStatusZeroAndTheTerminalRestored) {
  for (std::string key : {"5", "6"}) {
    SCOPED_TRACE(key);
    PtySession session;
    ASSERT_TRUE(session.waitForScreen(menuShown));
    session.send(key);
    EXPECT_EQ(session.waitForExit(), 0);
    expectTerminalGivenBack(session);
    EXPECT_EQ(session.errorOutput(), "");
  }
}

// A rejected key leaves the menu waiting: the "6" after it still ends the program, and the
// menu was on screen all along.
TEST(MainMenuEndToEnd, KeysOutsideOneToSixLeaveTheMenuWaiting) {
  for (std::string key : {"0", "7", "9", "q", " ", "\r", "\x1b", "\x1b[A", "\x1bOP", "\x7f", "é"}) {
    SCOPED_TRACE(::testing::PrintToString(key));
    PtySession session;
    ASSERT_TRUE(session.waitForScreen(menuShown));
    session.send(key);
    session.send("6");
    EXPECT_EQ(session.waitForExit(), 0);
    expectTerminalGivenBack(session);
  }
}

TEST(MainMenuEndToEnd, CtrlCAtTheMenuEndsWithStatusZeroAndTheTerminalRestored) {
  PtySession session;
  ASSERT_TRUE(session.waitForScreen(menuShown));
  session.send("\x03");
  EXPECT_EQ(session.waitForExit(), 0);
  expectTerminalGivenBack(session);
}

// Every signal whose default action ends a process: the terminal comes back, then the
// signal ends the program as it would have without it.
TEST(MainMenuEndToEnd, TerminationAndCrashSignalsGiveTheTerminalBack) {
  for (int signal : {SIGTERM,  SIGHUP,   SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGPWR, SIGIO,
                     SIGRTMIN, SIGRTMAX, SIGSEGV, SIGABRT, SIGBUS,  SIGFPE,  SIGILL,  SIGTRAP,   SIGSYS,  SIGXCPU}) {
    SCOPED_TRACE(strsignal(signal));
    PtySession session;
    ASSERT_TRUE(session.waitForScreen(menuShown));
    kill(session.pid(), signal);
    EXPECT_EQ(session.waitForExit(), 128 + signal);
    expectTerminalGivenBack(session);
  }
}

bool terminalGivenBackWhileStopped(PtySession& session) {
  return session.stopped() && !session.altScreen() && session.cursorVisible() &&
         session.termiosNow() == session.termiosAtStart();
}

// While the program is stopped another program uses the terminal; continued, the program
// takes it over again, paints its screen anew and acts on keys at once.
TEST(MainMenuEndToEnd, AStopGivesTheTerminalBackAndContinuingPaintsTheMenuAgain) {
  PtyOptions options;
  options.asShellJob = true;
  PtySession session(options);
  ASSERT_TRUE(session.waitForScreen(menuShown));
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    kill(session.pid(), SIGTSTP);
    ASSERT_TRUE(session.waitForScreen(terminalGivenBackWhileStopped));
    const std::size_t before = session.output().size();
    session.writeAsAnotherProgram("\x1b[?1049h\x1b[2J\x1b[Hanother program\x1b[?1049l$ fg\r\n");
    ASSERT_TRUE(session.waitForScreen(
        [before](PtySession& s) { return s.output().find("$ fg", before) != std::string::npos; }));
    session.bringToForeground();
    ASSERT_TRUE(session.waitForScreen([](PtySession& s) { return s.altScreen() && menuShown(s); }));
    EXPECT_NE(session.termiosNow(), session.termiosAtStart());
  }
  session.send("6");
  EXPECT_EQ(session.waitForExit(), 0);
  expectTerminalGivenBack(session);
}

// Without a shell that could continue it the system drops the stop: the program goes on at
// once with its screen painted again.
TEST(MainMenuEndToEnd, AStopTheSystemDropsLeavesTheMenuWorking) {
  PtySession session;
  ASSERT_TRUE(session.waitForScreen(menuShown));
  const std::size_t before = session.output().size();
  kill(session.pid(), SIGTSTP);
  // The terminal was given back and taken again: the alternate screen was entered anew.
  ASSERT_TRUE(session.waitForScreen([before](PtySession& s) {
    return s.output().find("\x1b[?1049h", before) != std::string::npos && s.altScreen() && menuShown(s);
  }));
  EXPECT_FALSE(session.stopped());
  session.send("6");
  EXPECT_EQ(session.waitForExit(), 0);
  expectTerminalGivenBack(session);
}

// A stop that cannot be caught leaves the terminal as it is; continuing still paints it all.
TEST(MainMenuEndToEnd, ContinuingAfterAnUncaughtStopPaintsTheMenuAgain) {
  PtyOptions options;
  options.asShellJob = true;
  PtySession session(options);
  ASSERT_TRUE(session.waitForScreen(menuShown));
  kill(session.pid(), SIGSTOP);
  ASSERT_TRUE(session.waitForScreen([](PtySession& s) { return s.stopped(); }));
  session.writeAsAnotherProgram("\x1b[2J\x1b[Hanother program");
  ASSERT_TRUE(session.waitForScreen([](PtySession& s) { return s.text(1, 1, 15) == "another program"; }));
  session.bringToForeground();
  ASSERT_TRUE(session.waitForScreen([](PtySession& s) { return s.altScreen() && menuShown(s); }));
  session.send("6");
  EXPECT_EQ(session.waitForExit(), 0);
  expectTerminalGivenBack(session);
}

// The chart in a sixel terminal: continued, it goes out as a whole image again.
TEST(MainMenuEndToEnd, ContinuingOnTheChartSendsItsImageAgain) {
  PtyOptions options;
  options.asShellJob = true;
  options.answerSixel = true;
  PtySession session(options);
  ASSERT_TRUE(session.waitForScreen(menuShown));
  session.send("4");
  const auto imageSince = [](std::size_t from) {
    return [from](PtySession& s) { return s.output().find("\x1b[?80h\x1b[H\x1bP", from) != std::string::npos; };
  };
  ASSERT_TRUE(session.waitForScreen(imageSince(0)));
  kill(session.pid(), SIGTSTP);
  ASSERT_TRUE(session.waitForScreen(terminalGivenBackWhileStopped));
  const std::size_t before = session.output().size();
  session.bringToForeground();
  ASSERT_TRUE(session.waitForScreen(imageSince(before)));
  EXPECT_TRUE(session.altScreen());
  session.send("x");
  ASSERT_TRUE(session.waitForScreen(menuShown));
  EXPECT_EQ(session.deviceAttributeQueries(), 1);
  session.send("6");
  EXPECT_EQ(session.waitForExit(), 0);
}

// The chart and back, twice: the terminal is asked once whether it shows sixel, with the first
// frame, so that the key "4" waits for no answer; the chart is one image where it does,
// characters where it does not; the menu comes back in text mode.
TEST(MainMenuEndToEnd, TheChartGoesOutAsSixelOrAsCellsAndTheMenuComesBack) {
  for (bool sixel : {true, false}) {
    SCOPED_TRACE(sixel ? "sixel terminal" : "text terminal");
    PtyOptions options;
    options.answerSixel = sixel;
    PtySession session(options);
    ASSERT_TRUE(session.waitForScreen(menuShown));
    EXPECT_EQ(session.deviceAttributeQueries(), 1) << "not asked with the first frame";
    for (int visit = 1; visit <= 2; ++visit) {
      const std::size_t before = session.output().size();
      session.send("4");
      ASSERT_TRUE(session.waitForScreen([&](PtySession& s) {
        if (sixel) return s.output().find("\x1b[?80h\x1b[H\x1bP", before) != std::string::npos;
        return s.text(1, 27, 27) != "Frequency Response Plotting" && s.row(12) != std::string(80, ' ');
      }));
      session.send("x");
      ASSERT_TRUE(session.waitForScreen(menuShown)) << "visit " << visit;
    }
    EXPECT_EQ(session.deviceAttributeQueries(), 1);
    session.send("6");
    EXPECT_EQ(session.waitForExit(), 0);
    expectTerminalGivenBack(session);
  }
}

// A terminal that answers no query: the chart waits a moment for the answer, then goes out as
// cells; a key typed meanwhile is kept and takes it back to the menu.
TEST(MainMenuEndToEnd, ATerminalThatAnswersNothingStillGetsTheChartAndKeepsTheKeys) {
  PtyOptions options;
  options.answerNothing = true;
  PtySession session(options);
  ASSERT_TRUE(session.waitForScreen(menuShown));
  session.send("4");
  ASSERT_TRUE(session.waitForScreen([](PtySession& s) { return s.deviceAttributeQueries() == 1; }));
  session.send("x");
  EXPECT_TRUE(session.waitForScreen(menuShown));
  session.send("6");
  EXPECT_EQ(session.waitForExit(), 0);
}

TEST(MainMenuEndToEnd, WithoutATerminalItRefusesWithOneLineAndStatusTwo) {
  const CommandResult run = runBinary({});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  ASSERT_FALSE(run.err.empty());
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

// A window too small, or a terminal whose cursor cannot be placed.
TEST(MainMenuEndToEnd, ATerminalTooSmallOrWithoutCursorAddressingIsRefusedBeforeItIsTouched) {
  struct Case {
    int rows, columns;
    std::string term;  // empty: the harness's xterm-256color
  } cases[] = {{25, 79, ""}, {23, 80, ""}, {25, 80, "TERM=dumb"}, {25, 80, "TERM="}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows) + " " + c.term);
    PtyOptions options = windowOf(c.rows, c.columns);
    if (!c.term.empty()) options.environment.push_back(c.term);
    PtySession session(options);
    EXPECT_EQ(session.waitForExit(), 2);
    EXPECT_EQ(session.output(), "");
    EXPECT_EQ(session.termiosAfterExit(), session.termiosAtStart());
    ASSERT_FALSE(session.errorOutput().empty());
    EXPECT_EQ(session.errorOutput().find('\n'), session.errorOutput().size() - 1);
  }
}

TEST(MainMenuEndToEnd, ABiggerWindowShowsTheMenuInItsTopLeftCells) {
  PtySession session(windowOf(40, 120));
  ASSERT_TRUE(session.waitForScreen(menuShown));
  EXPECT_EQ(session.text(1, 81, 40), std::string(40, ' '));
  EXPECT_EQ(session.text(26, 1, 80), std::string(80, ' '));
}

TEST(MainMenuEndToEnd, AWindowMadeTooSmallAsksForRoomAndTheMenuComesBackWhenItGrows) {
  PtySession session;
  ASSERT_TRUE(session.waitForScreen(menuShown));
  session.resize(20, 60);
  // The notice replaces the menu.
  EXPECT_TRUE(session.waitForScreen([](PtySession& s) {
    return s.row(1).find("Frequency") == std::string::npos && s.output().find("80x24") != std::string::npos;
  }));
  session.resize(25, 80);
  EXPECT_TRUE(session.waitForScreen(menuShown));
  session.send("6");
  EXPECT_EQ(session.waitForExit(), 0);
}

}  // namespace
}  // namespace mirto::testing
