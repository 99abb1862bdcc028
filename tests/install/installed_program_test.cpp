// The program as a package installs it: started from the unpacked package in a pseudo-terminal,
// it shows the menu and ends on "6". The package's root comes from MIRTO_INSTALLED_ROOT, which
// the install test sets after unpacking.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/expected_menu.h"
#include "support/pty_session.h"

namespace mirto::testing {
namespace {

TEST(InstalledProgram, StartsToTheMenuAndEndsOnSixWithTheTerminalGivenBack) {
  const char* root = std::getenv("MIRTO_INSTALLED_ROOT");
  if (root == nullptr) GTEST_SKIP() << "run by the install test, which unpacks the package";
  const std::filesystem::path binary = std::filesystem::path(root) / "usr/bin/mirto";
  ASSERT_TRUE(std::filesystem::exists(binary)) << binary;

  PtyOptions options;
  options.command = {binary.string()};
  PtySession session(options);
  ASSERT_TRUE(session.waitForScreen(menuShown)) << session.row(1);
  session.send("6");
  EXPECT_EQ(session.waitForExit(), 0);
  EXPECT_EQ(session.termiosAfterExit(), session.termiosAtStart());
  EXPECT_FALSE(session.altScreen());
  EXPECT_EQ(session.errorOutput(), "");
}

}  // namespace
}  // namespace mirto::testing
