// The chart on paper through the real binary: `mirto print` to a print scheduler of the
// test's own, whose queue writes each job to a file, and `mirto report --pdf` to a file; the
// pages read back with poppler's tools and their charts compared with the chart model's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "cli/chart_image.h"
#include "cli/chart_pages.h"
#include "cli/set_files.h"
#include "files/file_fixtures.h"
#include "support/cups_scheduler.h"
#include "support/pdf_document.h"
#include "support/pty_session.h"
#include "support/run_binary.h"

namespace mirto {
namespace {

using testing::CommandResult;
using testing::CupsScheduler;
using testing::PdfDocument;
using testing::runBinary;

// A data file as the program writes it: the marker, date and time, the title, a mantissa and
// a response per band, and 15 text lines.
std::string dataFile(const std::string& title, const std::string& firstLine) {
  // These are singles written out in decimal, so 3.15 shows as 3.150000095367432 while 1.25 is
  // exact. The power of ten is not in the file. The place in the list decides it: 1.25 is 125 Hz
  // in third place and 12,500 Hz in eleventh.
  const char* const mantissas[] = {"3.150000095367432",
                                   "6.300000190734863",
                                   "1.25",
                                   "2.5",
                                   "5",
                                   "1",
                                   "2",
                                   "4",
                                   "8",
                                   "1",
                                   "1.25",
                                   "1.600000023841858",
                                   "2"};
  // Keep these in step with TABLE_ROWS, which holds the same strings with " dB" added, "-.5"
  // without a leading zero included.
  const char* const responses[] = {"-2.5", "-1", "-.5", "0", "0", "0", ".25", ".5", "1", "1.5", "2", "3", "-6.125"};
  std::string file = "[MIRTODATA]   03-14-1989    09:05:30\r\n" + title + "\r\n";
  // Both arrays hold 13 entries and are indexed by the band, so BAND_COUNT must not exceed that.
  for (int b = 0; b < BAND_COUNT; ++b) file += std::string(" ") + mantissas[b] + "   " + responses[b] + " \r\n";
  file += firstLine + "\r\n";
  for (int line = 2; line <= PRINTED_TEXT_LINES; ++line) file += "line " + std::to_string(line) + "\r\n";
  return file;
}

// The responses above as the pages print them, with their bands.
const char* const TABLE_ROWS[] = {"31.5 Hz",   "-2.5 dB",  "63 Hz",     "-1 dB", "125 Hz",    "-.5 dB",
                                  "250 Hz",    "0 dB",     "500 Hz",    "0 dB",  "1,000 Hz",  "0 dB",
                                  "2,000 Hz",  ".25 dB",   "4,000 Hz",  ".5 dB", "8,000 Hz",  "1 dB",
                                  "10,000 Hz", "1.5 dB",   "12,500 Hz", "2 dB",  "16,000 Hz", "3 dB",
                                  "20,000 Hz", "-6.125 dB"};

struct PrintE2e : ::testing::Test {
  // A queue named in the developer's own environment would reach the binary and change where it
  // prints. The cases that want one of these variables pass it to runBinary themselves.
  void SetUp() override {
    ::unsetenv("LPDEST");
    ::unsetenv("PRINTER");
    // The file holds single bytes of code page 437, 0xE6 for the micro sign and 0xEA for the ohm
    // sign, which the pages must show as U+00B5 and U+03A9. The title literal is split because a
    // hex escape takes every hex digit after it, and the A of "A-1" would become part of it.
    testing::writeBytes("amp.dat", dataFile("Amp \xE6"
                                            "A-1",
                                            "Tested at 1 W, 8 \xEA"));
    testing::writeBytes("tuner.dat", dataFile("Tuner T-2", "FM, 98.5 MHz"));
  }
  // As a member it is built before SetUp runs, so the files written there by relative name land in
  // it, and each test starts from a fresh directory.
  testing::TempDirectory directory;
};

// Each page's text: its own title, every band with its response on one line, its lines.
void expectPageTexts(const PdfDocument& pdf) {
  const std::vector<std::pair<std::string, std::string>> pages{{"Amp \u00B5A-1", "Tested at 1 W, 8 \u03A9"},
                                                               {"Tuner T-2", "FM, 98.5 MHz"}};
  for (std::size_t page = 0; page < pages.size(); ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    // Pages count from 1 in the document and from 0 in the list.
    const std::string text = pdf.text(static_cast<int>(page) + 1);
    EXPECT_NE(text.find(pages[page].first), std::string::npos) << text;
    // 1 - page is the index of the other page, which holds for exactly two entries.
    EXPECT_EQ(text.find(pages[1 - page].first), std::string::npos) << "only its own title";
    EXPECT_NE(text.find(pages[page].second), std::string::npos) << text;
    for (int line = 2; line <= PRINTED_TEXT_LINES; ++line) {
      // The newline ties the match to the end of a printed line, so a line with something after
      // its number does not pass.
      EXPECT_NE(text.find("line " + std::to_string(line) + "\n"), std::string::npos) << line;
    }
    for (std::size_t row = 0; row < std::size(TABLE_ROWS); row += 2) {
      // find takes the first match, and "500 Hz" is also the tail of "12,500 Hz": the 500 Hz row
      // has to come earlier in the page's text.
      const std::size_t band = text.find(TABLE_ROWS[row]);
      // This must stop the function, since substr throws when it is given npos as its start.
      ASSERT_NE(band, std::string::npos) << TABLE_ROWS[row] << "\n" << text;
      const std::string rest = text.substr(band, text.find('\n', band) - band);
      // The blank in front keeps a sign or digit from hiding before the match: " 1 dB" is not
      // found in "-1 dB".
      EXPECT_NE(rest.find(std::string(" ") + TABLE_ROWS[row + 1]), std::string::npos) << rest;
    }
  }
}

// The first page's chart, rendered at 192 dots per inch, is the chart model of its data file.
void expectFirstChartIsTheModels(const PdfDocument& pdf) {
  // The expected picture is computed here from the same amp.dat the binary read, so there is no
  // stored image to renew when the chart changes.
  const Screen model = cli::chartScreen(cli::readDataSet("amp.dat"));
  auto page = pdf.render(1, 192);
  ASSERT_TRUE(page) << "pdftoppm could not render the page";
  // Place and dot size come from the page layout's own constants, so a change to them reaches this
  // comparison too.
  const testing::PixelGrid grid{cli::PAGE_CHART.left,        cli::PAGE_CHART.top, cli::PAGE_CHART.pixelWidth,
                                cli::PAGE_CHART.pixelHeight, GRAPHICS_WIDTH,      GRAPHICS_HEIGHT};
  std::string differences;
  // The resolution must be the one given to render, or the grid would fall on the wrong pixels.
  // The call fills differences before the comparison, so a failure can print them.
  EXPECT_EQ(differingDots(
                *page, 192, grid, [&](int x, int y) { return model.pixel(x, y); }, &differences),
            0)
      << differences;
}

TEST_F(PrintE2e, PrintSendsOnePdfJobOfAPagePerMeasurement) {
  CupsScheduler scheduler;
  if (!scheduler.started()) GTEST_SKIP() << "cannot start a print scheduler: " << scheduler.whyNot();
  // The server variable directs the binary to the test's scheduler. A run without it would use
  // whatever the machine has set up.
  const CommandResult printed = runBinary({"print", "amp.dat", "tuner.dat"}, {scheduler.serverVariable()});
  ASSERT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out, std::string("2 pages sent to the print queue '") + testing::DEFAULT_QUEUE + "'\n");
  EXPECT_EQ(printed.err, "");
  // The job is worked on by the scheduler, not by the command that has just returned, so the wait
  // has to come before the counts and formats are read.
  auto job = scheduler.waitForPrintout(1);
  ASSERT_TRUE(job) << "the job did not end";
  EXPECT_EQ(scheduler.endedJobs(), 1) << "one job for both pages";
  EXPECT_EQ(scheduler.jobFormats(), std::vector<std::string>{"application/pdf"});
  PdfDocument pdf(*job);
  ASSERT_EQ(pdf.pages(), 2);
  expectPageTexts(pdf);
  expectFirstChartIsTheModels(pdf);

  // This sends a second job, so it stands after the check that one job has ended.
  const CommandResult quiet = runBinary({"print", "--quiet", "tuner.dat"}, {scheduler.serverVariable()});
  EXPECT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
}

// What went wrong, in one line that names the queue and gives the reason; nothing printed.
TEST_F(PrintE2e, APrintoutThatFailsSaysWhereAndWhy) {
  struct Case {
    const char* what;
    testing::SchedulerOptions options;
    std::vector<std::string> environment;
    // Either empty or two entries, the command and the queue it acts on.
    std::vector<std::string> disable;  // a queue command run first
    bool stopScheduler;
    // Compared as the beginning of the error output. The case of a queue that takes no PDF ends at
    // "did not take the document: " and leaves the reason open.
    std::string error;
  };
  const std::string queue = testing::DEFAULT_QUEUE;
  // The LPDEST case puts a raw escape sequence in the queue name. The message must show it as the
  // visible characters \x1B, so that a name from the environment cannot clear the user's screen.
  const Case cases[] = {
      {"no scheduler", {}, {}, {}, true, "mirto: cannot print: the printer does not answer\n"},
      {"LPDEST names no queue",
       {},
       {"LPDEST=lab\x1b[2J"},
       {},
       false,
       "mirto: cannot print: no print queue named 'lab\\x1B[2J' (LPDEST)\n"},
      {"PRINTER names no queue",
       {},
       {"PRINTER=lab"},
       {},
       false,
       "mirto: cannot print: no print queue named 'lab' (PRINTER)\n"},
      {"a stopped queue",
       {},
       {},
       {"cupsdisable", queue},
       false,
       "mirto: cannot print: the print queue '" + queue + "' is stopped\n"},
      {"a queue that takes no PDF",
       {.textOnly = true},
       {},
       {},
       false,
       "mirto: cannot print: the print queue '" + queue + "' did not take the document: "},
      {"a queue that rejects jobs",
       {},
       {},
       {"cupsreject", queue},
       false,
       "mirto: cannot print: the print queue '" + queue + "' refused the job: Destination \"" + queue +
           "\" is not accepting jobs\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A scheduler per case, because a queue stopped or closed to jobs in one case would change the
    // answer in the next.
    CupsScheduler scheduler(c.options);
    if (!scheduler.started()) GTEST_SKIP() << "cannot start a print scheduler: " << scheduler.whyNot();
    if (!c.disable.empty()) {
      ASSERT_TRUE(scheduler.runQueueCommand(c.disable[0], {c.disable[1]}));
    }
    // The scheduler is stopped after it has started, so the variable passed below still names a
    // server, one that no longer answers.
    if (c.stopScheduler) scheduler.stop();
    std::vector<std::string> environment = c.environment;
    environment.push_back(scheduler.serverVariable());
    const CommandResult result = runBinary({"print", "amp.dat"}, environment);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.substr(0, c.error.size()), c.error) << result.err;
    // This also holds the open-ended reason to a single line, which the prefix check above does
    // not see.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "one line";
  }
}

// A scheduler that takes the connection and never answers: given up within a few seconds,
// and Ctrl+C meanwhile ends the program at once, as it ends any command.
TEST_F(PrintE2e, ASchedulerThatNeverAnswersIsGivenUpAndCtrlCEndsTheWait) {
  testing::SilentScheduler silent;
  ASSERT_TRUE(silent.started());
  const CommandResult given = runBinary({"print", "amp.dat"}, {silent.serverVariable()});
  EXPECT_EQ(given.status, 1);
  EXPECT_EQ(given.err, "mirto: cannot print: the printer does not answer\n");

  testing::SilentScheduler waitedFor;  // one that no run has reached yet
  ASSERT_TRUE(waitedFor.started());
  testing::PtyOptions options;
  options.workingDirectory = directory.path().string();
  options.environment = {waitedFor.serverVariable()};
  options.command = {MIRTO_BINARY, "print", "amp.dat"};
  testing::PtySession session(options);
  // Ctrl+C sent earlier could arrive before the program is waiting, and the test would then prove
  // nothing about interrupting the wait.
  ASSERT_TRUE(waitedFor.waitForConnection()) << "the program asks the scheduler";
  // Byte 3 is what the key types; the terminal turns it into SIGINT for the program.
  session.send("\x03");
  // SIGINT is 2, so the status expected is 130.
  EXPECT_EQ(session.waitForExit(std::chrono::seconds(2)), 128 + SIGINT) << "ended by Ctrl+C, before the bound";
}

TEST_F(PrintE2e, ReportPdfWritesThePagesToAFile) {
  const CommandResult made = runBinary({"report", "amp.dat", "tuner.dat", "--pdf", "-o", "book.pdf"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "");
  PdfDocument pdf(testing::readBytes("book.pdf"));
  ASSERT_EQ(pdf.pages(), 2);
  expectPageTexts(pdf);
  expectFirstChartIsTheModels(pdf);

  // Into a pipe, the same document.
  const CommandResult piped = runBinary({"report", "amp.dat", "tuner.dat", "--pdf"});
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(PdfDocument(piped.out).pages(), 2);
}

TEST_F(PrintE2e, ReportPdfRefusesWhatWouldLoseAFileOrReachATerminal) {
  // An output file that already exists shows whether a refused run has emptied or replaced it.
  testing::writeBytes("book.pdf", "the former book");
  struct Case {
    std::vector<std::string> arguments;
    // 1 where a file is the trouble, 2 where the command line itself is wrong.
    int status;
    std::string error;
  };
  // The second case names one of its own inputs as the output, which would destroy a measurement.
  const Case cases[] = {
      {{"report", "amp.dat", "missing.dat", "--pdf", "-o", "book.pdf"}, 1, "mirto: missing.dat: no such file\n"},
      {{"report", "amp.dat", "tuner.dat", "--pdf", "-o", "tuner.dat"}, 1, "mirto: tuner.dat: "},
      {{"report", "amp.dat", "--pdf", "--cp437", "-o", "book.pdf"}, 2, "mirto: --cp437 belongs to the text report\n"},
      {{"report", "amp.dat", "tuner.dat"},
       2,
       "mirto: the text report takes one input file; several make pages with --pdf\n"},
  };
  const std::string tuner = testing::readBytes("tuner.dat");
  for (const Case& c : cases) {
    // The label reads the third argument, so a case needs at least three.
    SCOPED_TRACE(c.arguments[2] + " " + c.arguments.back());
    const CommandResult result = runBinary(c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.substr(0, c.error.size()), c.error) << result.err;
    EXPECT_EQ(testing::readBytes("book.pdf"), "the former book") << "no part-written file in its place";
    EXPECT_EQ(testing::readBytes("tuner.dat"), tuner);
  }
  // A temporary file left behind by a refused run would appear here as a further name.
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"amp.dat", "book.pdf", "tuner.dat"}));

  // The session gives the program a terminal as its standard output, which runBinary's captured
  // output is not.
  testing::PtyOptions options;
  options.workingDirectory = directory.path().string();
  options.command = {MIRTO_BINARY, "report", "amp.dat", "--pdf"};
  testing::PtySession session(options);
  EXPECT_EQ(session.waitForExit(), 2);
  EXPECT_EQ(session.output().find("%PDF"), std::string::npos) << "nothing of the document on the terminal";
  EXPECT_TRUE(session.errorOutput().starts_with(
      "mirto: standard output is a terminal: --pdf writes a PDF document, name it with -o FILE.pdf\n"))
      << session.errorOutput();
}

}  // namespace
}  // namespace mirto
