// The printer: its 80-column line rules, and jobs through a real print scheduler of the
// test's own whose queue writes what it gets to a file.
#include "console/printer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cups_scheduler.h"
#include "support/scripted_terminal.h"

namespace mirto {
namespace {

using testing::CupsScheduler;
using testing::SchedulerOptions;
using testing::ScriptedTerminal;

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
    ScriptedTerminal keys;
    Console fresh{keys};
    for (const auto& t : c.texts) {
      if (t == "\n") {
        printerEndLine(fresh);
      } else {
        printerText(fresh, t);
      }
    }
    EXPECT_EQ(fresh.printer.job, c.expected) << c.what;
  }
}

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
    scheduler = std::make_unique<CupsScheduler>(options);
    if (!scheduler->started()) return false;
    scheduler->useInThisProcess();
    return true;
  }
  std::string whyNot() const { return "cannot start a print scheduler: " + scheduler->whyNot(); }

  // The error a flush raises; 0 when none.
  int flushError() {
    try {
      flushPrinter(console, Place::PrinterJob);
    } catch (const FatalError& e) {
      EXPECT_EQ(e.place(), Place::PrinterJob);
      return e.number();
    }
    return 0;
  }

  std::unique_ptr<CupsScheduler> scheduler;
};

TEST_F(SpoolFixture, PrintoutArrivesAsOneJobByteForByte) {
  if (!start()) GTEST_SKIP() << whyNot();
  std::string everyByte;
  for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);
  printerText(console, "Frequency response of the test amplifier");
  printerEndLine(console);
  printerEndLine(console);
  printerText(console, "\xC4\xC4\xC4 rule \xC4\xC4\xC4");
  printerEndLine(console);
  std::string expected = "Frequency response of the test amplifier\r\n\r\n\xC4\xC4\xC4 rule \xC4\xC4\xC4\r\n";
  console.printer.job += everyByte;  // bytes no text line holds: the job is raw, nothing converts them
  expected += everyByte;

  ASSERT_EQ(flushError(), 0);
  auto printed = scheduler->waitForPrintout(1);
  ASSERT_TRUE(printed) << "the job did not end";
  EXPECT_EQ(*printed, expected);
  EXPECT_EQ(scheduler->endedJobs(), 1);
  EXPECT_EQ(console.printer.job, "") << "the next printout starts a new job";
}

TEST_F(SpoolFixture, EachPrintoutIsAJobOfItsOwnAndNothingCollectedSendsNothing) {
  if (!start()) GTEST_SKIP() << whyNot();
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
  EXPECT_EQ(*printed, "second\r\n");
}

TEST_F(SpoolFixture, NoSchedulerListeningIsPrinterNotAnswering) {
  if (!start()) GTEST_SKIP() << whyNot();
  scheduler->stop();
  printerText(console, "lost");
  printerEndLine(console);
  EXPECT_EQ(flushError(), 24);
  EXPECT_EQ(console.printer.job, "") << "a failed printout is not sent again with the next one";
}

TEST_F(SpoolFixture, NoSchedulerAtAllIsPrinterNotAnswering) {
  testing::useSchedulerSocket(::testing::TempDir() + "mirto-nobody-listens.sock");
  printerText(console, "lost");
  EXPECT_EQ(flushError(), 24);
}

TEST_F(SpoolFixture, NoDefaultDestinationIsPrinterNotAnswering) {
  if (!start({.withPrinter = false})) GTEST_SKIP() << whyNot();
  printerText(console, "lost");
  EXPECT_EQ(flushError(), 24);
}

TEST_F(SpoolFixture, RefusedJobIsADeviceError) {
  if (!start({.accepting = false})) GTEST_SKIP() << whyNot();
  printerText(console, "refused");
  printerEndLine(console);
  EXPECT_EQ(flushError(), 57);
}

}  // namespace
}  // namespace mirto
