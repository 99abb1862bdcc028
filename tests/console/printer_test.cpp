// The printer: its 80-column line rules, and jobs through a real print scheduler of the
// test's own whose queue writes what it gets to a file.
#include "console/printer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include <string>
#include <vector>

#include "support/cups_scheduler.h"
#include "support/scripted_terminal.h"

namespace mirto {
namespace {

using testing::CupsScheduler;
using testing::SchedulerOptions;
using testing::ScriptedTerminal;

// keyboard is declared before console because console is constructed from it; members are built in
// declaration order and destroyed in reverse.
struct PrinterFixture : ::testing::Test {
  ScriptedTerminal keyboard;
  Console console{keyboard};
};

// ---------------------------------------------------------------------------------------------
// Line rules: as printText on an 80-column line.

struct LineCase {
  const char* what;
  std::vector<std::string> texts;  // "\n" stands for printerEndLine
  std::string expected;
};

TEST_F(PrinterFixture, LinesFollowTheEightyColumnRules) {
  const std::string x75(75, 'x'), y10(10, 'y'), z80(80, 'z'), w100(100, 'w');
  // The column count decides each break. 75 + 10 = 85 passes 80, so y10 gets a line end in front
  // of it. z80 fills the line and ends it by itself, so the explicit line end after it adds an
  // empty line. w100 does not fit even on an empty line, so a line end comes first, then 80
  // characters, a break, and the remaining 20.
  const LineCase cases[] = {
      {"text and line end", {"abc", "\n"}, "abc\r\n"},
      {"an empty line", {"", "\n"}, "\r\n"},
      {"texts run on", {"ab", "cd", "\n"}, "abcd\r\n"},
      {"a text that would not fit starts a new line", {x75, y10}, x75 + "\r\n" + y10},
      {"filling column 80 ends the line", {z80, "\n"}, z80 + "\r\n\r\n"},
      {"up to column 80 exactly", {x75, "12345", "!"}, x75 + "12345\r\n!"},
      {"a text longer than a line", {w100}, "\r\n" + std::string(80, 'w') + "\r\n" + std::string(20, 'w')},
      {"CP437 bytes unchanged", {"\xC4\xC4\xB3\x01"}, "\xC4\xC4\xB3\x01"},
  };
  for (const auto& c : cases) {
    // A new console for each case, so that neither the column nor the collected job carries over
    // from the case before.
    ScriptedTerminal keys;
    Console fresh{keys};
    for (const auto& t : c.texts) {
      // Only an element that is exactly "\n" becomes a call of printerEndLine; everything else
      // goes through printerText.
      if (t == "\n") {
        printerEndLine(fresh);
      } else {
        printerText(fresh, t);
      }
    }
    // Nothing is flushed here, so the job still holds the raw collected bytes and no scheduler is
    // needed.
    EXPECT_EQ(fresh.printer.job, c.expected) << c.what;
  }
}

// If the line end left the column at 70, the 80 b's would not fit and a second "\r\n" would come
// before them. They fill their line exactly, which ends it and leaves the column at 0.
TEST_F(PrinterFixture, LineEndPutsTheColumnBackToTheStart) {
  printerText(console, std::string(70, 'a'));
  printerEndLine(console);
  printerText(console, std::string(80, 'b'));
  EXPECT_EQ(console.printer.job, std::string(70, 'a') + "\r\n" + std::string(80, 'b') + "\r\n");
  EXPECT_EQ(console.printer.column, 0);
}

// ---------------------------------------------------------------------------------------------
// Jobs through the scheduler

struct SpoolFixture : PrinterFixture {
  // False when no scheduler can run here at all; the test is skipped then.
  bool start(SchedulerOptions options = {}) {
    // On a repeated call the new scheduler is constructed before the assignment destroys the old
    // one; useInThisProcess() runs only after both.
    scheduler = std::make_unique<CupsScheduler>(options);
    // The scheduler object is kept on failure, because whyNot() reads the reason from it.
    if (!scheduler->started()) return false;
    scheduler->useInThisProcess();
    return true;
  }
  // Call only after start(): before that the pointer is null.
  std::string whyNot() const { return "cannot start a print scheduler: " + scheduler->whyNot(); }

  // The error a flush that should fail raises.
  FatalError flushFailure() {
    try {
      flushPrinter(console, Place::PrinterJob);
    } catch (const FatalError& e) {
      return e;
    }
    ADD_FAILURE() << "the printout did not fail";
    return FatalError(0, Place::PrinterJob);
  }

  // The error a flush raises; 0 when none.
  int flushError() {
    // Only FatalError is turned into a number. The place is checked with EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    try {
      flushPrinter(console, Place::PrinterJob);
    } catch (const FatalError& e) {
      EXPECT_EQ(e.place(), Place::PrinterJob);
      return e.number();
    }
    return 0;
  }

  // Null until start() is called; tests that only set a socket path leave it so.
  std::unique_ptr<CupsScheduler> scheduler;
};

TEST_F(SpoolFixture, PrintoutArrivesAsPlainTextInUtf8) {
  if (!start()) GTEST_SKIP() << whyNot();
  printerText(console, "Frequency response of the test amplifier");
  printerEndLine(console);
  printerEndLine(console);
  // The literal is split after \xF8 because a hex escape takes every hex digit that follows, and
  // the C of "C" is one.
  printerText(console,
              "\xC4\xC4 rule \xB3 \xE6V \xF8"
              "C \xAB");
  printerEndLine(console);
  printerText(console,
              "\x0C"
              "tab\tend");
  // Added to the job directly, past printerText and its column count. No line end follows, and the
  // expected text has none either: the flush adds nothing at the end.
  console.printer.job += "\x7F";

  ASSERT_EQ(flushError(), 0);
  auto printed = scheduler->waitForPrintout(1);
  ASSERT_TRUE(printed) << "the job did not end";
  // CP437 0xC4 is U+2500, 0xB3 U+2502, 0xE6 U+00B5, 0xF8 U+00B0, 0xAB U+00BD; line ends are
  // line feeds; other control codes reach the printer as they are.
  EXPECT_EQ(*printed,
            "Frequency response of the test amplifier\n\n"
            "\u2500\u2500 rule \u2502 \u00B5V \u00B0"
            "C \u00BD\n"
            "\x0C"
            "tab\tend\x7F");
  EXPECT_EQ(scheduler->jobFormats(), std::vector<std::string>{"text/plain"});
  EXPECT_EQ(console.printer.job, "") << "the next printout starts a new job";
}

TEST(PrintableText, ConvertsCp437AndLineEndsOnly) {
  struct Case {
    std::string document, expected;
  };
  // Only a carriage return directly before a line feed is dropped: "\r\r\n" loses its second one
  // and keeps the first.
  const Case cases[] = {
      {"", ""},
      {"plain ASCII ~!", "plain ASCII ~!"},
      {"a\r\nb\r\n", "a\nb\n"},
      {"lone\rcarriage return", "lone\rcarriage return"},
      {"\r\r\n", "\r\n"},
      {"\x80\x81\xFE\xFF", "\u00C7\u00FC\u25A0\u00A0"},
      {"\xDA\xC4\xBF", "\u250C\u2500\u2510"},
  };
  for (const auto& c : cases) EXPECT_EQ(printableText(c.document), c.expected) << c.document;
}

TEST_F(SpoolFixture, AQueueThatTakesOnlyTextPrintsThePrintout) {
  if (!start({.textOnly = true})) GTEST_SKIP() << whyNot();
  // Split for the same reason as above: F is a hex digit and would be read as part of \xE6.
  printerText(console,
              "Tested with a 1 \xE6"
              "F capacitor");
  printerEndLine(console);
  ASSERT_EQ(flushError(), 0);
  auto printed = scheduler->waitForPrintout(1);
  ASSERT_TRUE(printed) << "the job did not end";
  EXPECT_EQ(*printed, "Tested with a 1 \u00B5F capacitor\n");
  // The scheduler took it as text: the one format this queue has a filter for.
  EXPECT_EQ(scheduler->jobFormats(), std::vector<std::string>{"text/plain"});
}

// As lp: LPDEST where set, else PRINTER, else the default queue.
TEST_F(SpoolFixture, DestinationVariablesChooseTheQueueAsLpDoesLpdestFirst) {
  struct Case {
    const char* lpdest;
    const char* printer;
  };
  // In the first case PRINTER alone names the other queue. In the second PRINTER names the default
  // queue, so the job reaches the other one only if LPDEST wins.
  for (const Case& c : {Case{nullptr, testing::OTHER_QUEUE}, Case{testing::OTHER_QUEUE, testing::DEFAULT_QUEUE}}) {
    SCOPED_TRACE(std::string("LPDEST=") + (c.lpdest ? c.lpdest : "(unset)") + " PRINTER=" + c.printer);
    // Each case gets a new scheduler, so the first printout and the count of ended jobs are that
    // case's own.
    if (!start({.secondQueue = true})) GTEST_SKIP() << whyNot();
    if (c.lpdest) ::setenv("LPDEST", c.lpdest, 1);
    ::setenv("PRINTER", c.printer, 1);
    printerText(console, "to the other queue");
    printerEndLine(console);
    // The result is kept and the variables are unset before it is asserted: a failing ASSERT
    // leaves the test at once, and the variables would stay set for later tests in this process.
    const int error = flushError();
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    ASSERT_EQ(error, 0);
    auto printed = scheduler->waitForPrintoutOf(testing::OTHER_QUEUE, 1);
    ASSERT_TRUE(printed) << "the job did not reach " << testing::OTHER_QUEUE;
    EXPECT_EQ(*printed, "to the other queue\n");
    EXPECT_EQ(scheduler->endedJobs(), 0) << "nothing for the default queue";
  }
}

TEST_F(SpoolFixture, EachPrintoutIsAJobOfItsOwnAndNothingCollectedSendsNothing) {
  if (!start()) GTEST_SKIP() << whyNot();
  // Nothing has been collected yet, so this flush succeeds without a job; the count of 2 at the
  // end would be 3 otherwise.
  ASSERT_EQ(flushError(), 0);
  printerText(console, "first");
  printerEndLine(console);
  ASSERT_EQ(flushError(), 0);
  ASSERT_TRUE(scheduler->waitForPrintout(1));
  printerText(console, "second");
  printerEndLine(console);
  ASSERT_EQ(flushError(), 0);
  auto printed = scheduler->waitForPrintout(2);
  ASSERT_TRUE(printed);
  EXPECT_EQ(scheduler->endedJobs(), 2);
  // Only the second text: the first flush emptied the job.
  EXPECT_EQ(*printed, "second\n");
}

// What goes wrong on the way to paper, as the error number the screens show and the words
// that say which destination and why: a time-out only where nothing answered.
struct FaultCase {
  const char* what;
  SchedulerOptions options;
  std::vector<std::pair<const char*, const char*>> environment;
  // Queue commands run before the printout: the program and its arguments.
  std::vector<std::vector<std::string>> administration;
  bool stopScheduler = false;
  int number;
  std::string words;  // the detail begins with these; none where the number says it all
};

TEST_F(SpoolFixture, EachFaultHasItsNumberAndSaysWhichQueueAndWhy) {
  const std::string queue = testing::DEFAULT_QUEUE;
  const FaultCase cases[] = {
      {"no scheduler listening", {}, {}, {}, true, 24, ""},
      {"PRINTER names no queue",
       {},
       {{"PRINTER", "no-such-queue"}},
       {},
       false,
       57,
       "no print queue named 'no-such-queue' (PRINTER)"},
      {"LPDEST names no queue, over a good PRINTER",
       {},
       {{"LPDEST", "x"}, {"PRINTER", testing::DEFAULT_QUEUE}},
       {},
       false,
       57,
       "no print queue named 'x' (LPDEST)"},
      {"no default destination", {.withPrinter = false}, {}, {}, false, 57, "no default print queue"},
      {"a stopped queue", {}, {}, {{"cupsdisable", queue}}, false, 57, "the print queue '" + queue + "' is stopped"},
      {"a queue that rejects jobs",
       {},
       {},
       {{"cupsreject", "-r", "maintenance", queue}},
       false,
       57,
       "the print queue '" + queue + "' refused the job: "},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (!start(c.options)) GTEST_SKIP() << whyNot();
    for (const auto& command : c.administration) {
      ASSERT_TRUE(scheduler->runQueueCommand(command.front(), {command.begin() + 1, command.end()})) << command[0];
    }
    if (c.stopScheduler) scheduler->stop();
    for (const auto& [name, value] : c.environment) ::setenv(name, value, 1);
    printerText(console, "lost");
    printerEndLine(console);
    const FatalError error = flushFailure();
    for (const auto& [name, value] : c.environment) ::unsetenv(name);
    EXPECT_EQ(error.number(), c.number);
    if (c.words.empty()) {
      EXPECT_EQ(error.detail(), "");
    } else {
      EXPECT_EQ(error.detail().substr(0, c.words.size()), c.words) << error.detail();
    }
    EXPECT_EQ(console.printer.job, "") << "a failed printout is not sent again with the next one";
  }
}

// The refusal carries the scheduler's own reason, not words of the program's own.
TEST_F(SpoolFixture, ARefusedJobGivesTheSchedulersReason) {
  if (!start({.accepting = false})) GTEST_SKIP() << whyNot();
  printerText(console, "refused");
  printerEndLine(console);
  const FatalError error = flushFailure();
  EXPECT_EQ(error.number(), 57);
  EXPECT_NE(error.detail().find("not accepting jobs"), std::string::npos) << error.detail();
}

TEST_F(SpoolFixture, NoSchedulerAtAllIsPrinterNotAnswering) {
  // No start() and so no skip: the test needs only a socket path on which nothing listens.
  testing::useSchedulerSocket(::testing::TempDir() + "mirto-nobody-listens.sock");
  printerText(console, "lost");
  EXPECT_EQ(flushError(), 24);
}

// A scheduler that takes the connection and then says nothing: the wait is given up.
TEST_F(SpoolFixture, SilentSchedulerIsPrinterNotAnsweringWithinAFewSeconds) {
  testing::SilentScheduler silent;
  ASSERT_TRUE(silent.started());
  testing::useSchedulerSocket(silent.socketPath());
  printerText(console, "lost");
  // Taken after the text is collected, so that only the flush is timed.
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(flushError(), 24);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10)) << "the wait is bounded";
}

// The person at the keyboard presses Ctrl+Break once the program waits for the scheduler.
class BreakWhileWaiting : public testing::ScriptedTerminal {
 public:
  // Counts every call and answers true from the fourth on: calls 1 to 3 return false, call 4 and
  // later ones true.
  bool takeBreak() override { return ++asked_ >= breakAtAsk_; }
  void show(const Screen& screen) override {
    // Overwritten at each show, so the last one counts: it stays true only if no screen was shown
    // after the second question about Ctrl+Break.
    shownBeforeWaiting_ = asked_ <= 1;
    ScriptedTerminal::show(screen);
  }
  int asked() const { return asked_; }
  bool shownBeforeWaiting() const { return shownBeforeWaiting_; }

 private:
  // First by printerText, then once the connection stands; from then on only while waiting.
  int breakAtAsk_ = 4;
  int asked_ = 0;
  bool shownBeforeWaiting_ = false;
};

// Not a fixture test, because the console must be built on this test's own keyboard class.
TEST(SilentScheduler, CtrlBreakWhileWaitingEndsTheProgram) {
  testing::SilentScheduler silent;
  ASSERT_TRUE(silent.started());
  testing::useSchedulerSocket(silent.socketPath());
  BreakWhileWaiting keyboard;
  Console console{keyboard};
  printerText(console, "never printed");
  EXPECT_THROW(flushPrinter(console), ProgramEnd);
  // Fewer than four questions would mean that the program ended for some reason other than the
  // scripted break.
  EXPECT_GE(keyboard.asked(), 4);
  EXPECT_TRUE(keyboard.shownBeforeWaiting()) << "the screen is shown before the wait starts";
}

}  // namespace
}  // namespace mirto
