// A print scheduler that takes the connection and never answers, met by the real program: the
// chart's printout and a report saved to LPT1: give up within a few seconds with error 24,
// the screen shows where the program is before it waits, and Ctrl+C ends the program.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/cups_scheduler.h"
#include "support/pty_session.h"

namespace mirto {
namespace {

using namespace std::chrono_literals;
using testing::PtyOptions;
using testing::PtySession;
using testing::SilentScheduler;

// Beyond the program's bound on every wait, with room for a slow machine; only a hang fails.
constexpr auto ANSWER_TIMEOUT = 10s;

PtyOptions silentPrinting(const SilentScheduler& scheduler) {
  PtyOptions options;
  options.environment = {scheduler.serverVariable()};
  return options;
}

std::string screenDump(PtySession& session) {
  std::string dump = "\nthe screen:\n";
  for (int r = 1; r <= 25; ++r) dump += session.row(r) + "|\n";
  return dump;
}

bool waitForMenu(PtySession& session) { return session.waitForText(12, 13, "Enter Selection"); }

bool rowsShow(PtySession& session, int first, int last, const std::string& text) {
  for (int row = first; row <= last; ++row) {
    if (session.row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// The chart, then "P": the program now waits for the scheduler.
void printFromTheChart(PtySession& session) {
  ASSERT_TRUE(waitForMenu(session)) << screenDump(session);
  session.send("4");
  ASSERT_TRUE(session.waitForText(1, 31, "Frequency Response")) << screenDump(session);
  session.send("P");
}

// The save screen with the report to LPT1: the program now waits for the scheduler.
void saveReportToThePrinter(PtySession& session) {
  ASSERT_TRUE(waitForMenu(session)) << screenDump(session);
  session.send("2");
  ASSERT_TRUE(session.waitForText(6, 1, "Enter Output File Type")) << screenDump(session);
  session.send("T");
  ASSERT_TRUE(session.waitForText(3, 1, "Enter File Name with Extension :? ")) << screenDump(session);
  session.send("LPT1:\r");
  ASSERT_TRUE(session.waitForText(10, 1, "Is this information Correct (Y/N)")) << screenDump(session);
  session.send("y");
}

struct SilentSchedulerE2e : ::testing::Test {
  void SetUp() override { ASSERT_TRUE(scheduler.started()); }
  SilentScheduler scheduler;
};

TEST_F(SilentSchedulerE2e, ChartPrintoutGivesErrorTwentyFourWithinTheBound) {
  PtySession session(silentPrinting(scheduler));
  printFromTheChart(session);
  bool shown =
      session.waitForScreen([](PtySession& s) { return rowsShow(s, 22, 25, "Error 24  at pgm-ctr:"); }, ANSWER_TIMEOUT);
  ASSERT_TRUE(shown) << "error 24 on the chart's bottom rows" << screenDump(session);
  session.send("x");
  ASSERT_TRUE(waitForMenu(session)) << screenDump(session);
  session.send("6");
  EXPECT_EQ(session.waitForExit(), 0);
}

TEST_F(SilentSchedulerE2e, CtrlCWhileTheChartWaitsEndsTheProgram) {
  PtySession session(silentPrinting(scheduler));
  printFromTheChart(session);
  ASSERT_TRUE(scheduler.waitForConnection()) << "the program asks the scheduler";
  session.send("\x03");
  EXPECT_EQ(session.waitForExit(ANSWER_TIMEOUT), 0) << screenDump(session);
  EXPECT_FALSE(session.altScreen()) << "the terminal is given back";
}

TEST_F(SilentSchedulerE2e, ReportToLpt1ShowsWritingDataWhileItWaits) {
  PtySession session(silentPrinting(scheduler));
  saveReportToThePrinter(session);
  // The screen is painted before the wait: both steps show while no answer has come.
  ASSERT_TRUE(session.waitForScreen(
      [](PtySession& s) {
        return s.row(6).starts_with("Opening File :LPT1:") && s.row(8).starts_with("Writing Data to File") &&
               !rowsShow(s, 9, 25, "Error");
      },
      3s))
      << screenDump(session);
  ASSERT_TRUE(
      session.waitForScreen([](PtySession& s) { return rowsShow(s, 9, 12, "Error 24  at pgm-ctr:"); }, ANSWER_TIMEOUT))
      << screenDump(session);
  session.send("x");
  ASSERT_TRUE(waitForMenu(session)) << screenDump(session);
  session.send("6");
  EXPECT_EQ(session.waitForExit(), 0);
}

TEST_F(SilentSchedulerE2e, CtrlCWhileTheReportWaitsEndsTheProgram) {
  PtySession session(silentPrinting(scheduler));
  saveReportToThePrinter(session);
  ASSERT_TRUE(session.waitForText(8, 1, "Writing Data to File")) << screenDump(session);
  ASSERT_TRUE(scheduler.waitForConnection()) << "the program asks the scheduler";
  session.send("\x03");
  EXPECT_EQ(session.waitForExit(ANSWER_TIMEOUT), 0) << screenDump(session);
  EXPECT_FALSE(session.altScreen());
}

}  // namespace
}  // namespace mirto
