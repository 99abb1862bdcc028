// Files written to a printer device go to the print scheduler as one job: a scheduler of the
// test's own whose queue writes what it gets to a file.
#include <gtest/gtest.h>

#include "console/storage/files.h"
#include "files/save_screen.h"
#include "files/tabular_report.h"
#include "files/file_fixtures.h"
#include "support/cups_scheduler.h"
#include "support/scripted_terminal.h"

namespace mirto {
namespace {

// Each test scripts the answers to the save prompts, runs saveScreen once, and checks that every
// key was consumed. What came out is then read from the scheduler's printout or, on failure, from
// the console's screen rows. The scheduler or socket must be chosen before saveScreen runs.
class PrinterDeviceTest : public ::testing::Test {
 protected:
  testing::TempDirectory directory;
  // Declared before console, which is built on it: members are initialised in declaration order.
  testing::ScriptedTerminal keys;
  Console console{keys};
  MeasurementSet set;
  DialogState dialog;

  void SetUp() override {
    setScreenMode(console, DisplayMode::Text);
    fillBandMantissas(set);
    set.title = "Tuner";
    set.response(1) = -2.5f;
  }
};

TEST_F(PrinterDeviceTest, AReportSavedToLpt1IsPrintedAsOneJob) {
  testing::CupsScheduler scheduler;
  ASSERT_TRUE(scheduler.started()) << scheduler.whyNot();
  scheduler.useInThisProcess();

  keys.type("T").line("lpt1:").type("Y");
  saveScreen(console, set, dialog);
  EXPECT_TRUE(keys.exhausted());

  auto printout = scheduler.waitForPrintout();
  // Stops here when no printout came, since the lines below dereference it.
  ASSERT_TRUE(printout);
  // As plain text: the rule in UTF-8 (U+2500), lines ended by line feeds.
  std::string rule;
  // Each U+2500 takes three bytes in UTF-8, so the 79 characters make a rule of 237 bytes.
  for (int i = 0; i < 79; ++i) rule += "\u2500";
  EXPECT_EQ(printout->substr(0, 57), "Tabular Frequency Response Chart\nEquipment Tested :Tuner\n");
  // The -2.5 set in SetUp must appear in the 31.5 row.
  EXPECT_NE(printout->find("\n  31.5" + std::string(8, ' ') + "-2.5 \n"), std::string::npos);
  EXPECT_TRUE(printout->ends_with("\n" + rule + "\n"));
  std::size_t lines = 0;
  // The ++at steps past the newline just found; without it find would return the same one forever.
  for (std::size_t at = 0; (at = printout->find('\n', at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 18u);
  EXPECT_TRUE(directory.names().empty());
}

TEST_F(PrinterDeviceTest, APrinterThatDoesNotAnswerIsShownAndTheMenuComesBack) {
  // Nothing in this test creates that socket, so no scheduler can answer there.
  testing::useSchedulerSocket((directory.path() / "nobody.sock").string());
  // The last space answers the error's key prompt.
  keys.type("P").line("LPT2:").type("Y").type(" ");
  saveScreen(console, set, dialog);
  EXPECT_TRUE(keys.exhausted());
  EXPECT_EQ(console.screen.rowText(8).substr(0, 20), "Writing Data to File");
  EXPECT_EQ(console.screen.rowText(10).substr(0, 27), "Error 24  at pgm-ctr: 602  ");
  EXPECT_FALSE(console.file);
}

TEST_F(PrinterDeviceTest, AStoppedQueueIsNamedUnderTheMessage) {
  testing::CupsScheduler scheduler;
  ASSERT_TRUE(scheduler.started()) << scheduler.whyNot();
  scheduler.useInThisProcess();
  // Here the scheduler runs but its queue is stopped before the save, giving error 57 instead of
  // 24.
  ASSERT_TRUE(scheduler.runQueueCommand("cupsdisable", {testing::DEFAULT_QUEUE}));
  keys.type("T").line("LPT1:").type("Y").type(" ");
  saveScreen(console, set, dialog);
  EXPECT_TRUE(keys.exhausted());
  EXPECT_EQ(console.screen.rowText(10).substr(0, 27), "Error 57  at pgm-ctr: 603  ");
  const std::string notice = "Device error (the print queue 'mirto-test' is stopped). Press any key.";
  EXPECT_EQ(console.screen.rowText(11).substr(0, notice.size()), notice);
  EXPECT_FALSE(console.file);
}

}  // namespace
}  // namespace mirto
