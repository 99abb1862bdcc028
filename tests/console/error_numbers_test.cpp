// The words of the error numbers: what a screen shows after a message and what the manual's
// table of errors says must be the same, number for number.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "console/console.h"
#include "console/error_numbers.h"

namespace mirto {
namespace {

// The entries of the manual's ERRORS section: ".B <number> <words>" lines.
std::map<int, std::string> manualErrorTable() {
  std::ifstream page(MIRTO_MANUAL_PAGE);
  std::map<int, std::string> table;
  std::string line;
  bool inErrors = false;
  while (std::getline(page, line)) {
    if (line.starts_with(".SH ")) inErrors = (line == ".SH ERRORS");
    if (!inErrors || !line.starts_with(".B ")) continue;
    std::istringstream entry(line.substr(3));
    int number = 0;
    std::string words;
    if (entry >> number && std::getline(entry >> std::ws, words)) table[number] = words;
  }
  return table;
}

TEST(ErrorNumbers, TheManualListsEveryNumberWithTheWordsTheScreensShow) {
  const std::map<int, std::string> manual = manualErrorTable();
  ASSERT_FALSE(manual.empty()) << "no error table in " << MIRTO_MANUAL_PAGE;
  std::map<int, std::string> program;
  for (const ErrorMeaning& entry : ERROR_MEANINGS) program[errorCode(entry.number)] = std::string(entry.words);
  EXPECT_EQ(manual, program);
}

TEST(ErrorNumbers, TheNoticeAfterAMessageGivesTheMeaningAndAsksForAKey) {
  struct Case {
    ErrorNumber number;
    const char* notice;
  };
  const Case cases[] = {
      {ErrorNumber::FileNotFound, "File not found. Press any key."},
      {ErrorNumber::DeviceTimeout, "Printer not answering. Press any key."},
      {ErrorNumber::InputPastEnd, "Input past end of file. Press any key."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(recoveredErrorNotice(FatalError(errorCode(c.number), Place::LoadOpenFile)), c.notice);
  }
  // A number without words still says what to do.
  EXPECT_EQ(recoveredErrorNotice(FatalError(11, Place::LoadOpenFile)), "Press any key.");
}

TEST(ErrorNumbers, ACommandGivesEveryNumberInWordsOfItsOwnAndAnUnlistedOneByNumber) {
  for (const ErrorMeaning& entry : ERROR_MEANINGS) {
    const std::string reason = commandLineReason(errorCode(entry.number));
    EXPECT_FALSE(reason.empty() || reason.starts_with("error ")) << errorCode(entry.number);
  }
  EXPECT_EQ(commandLineReason(errorCode(ErrorNumber::PathNotFound)), "no such directory");
  EXPECT_EQ(commandLineReason(11), "error 11");
}

}  // namespace
}  // namespace mirto
