// The main menu's 25 rows as the layout places them, for the model and the real terminal alike.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "support/pty_session.h"

namespace mirto::testing {

inline std::array<std::string, 25> expectedMenu() {
  std::array<std::string, 25> rows;
  rows.fill(std::string(80, ' '));
  auto put = [&](int row, int column, std::string_view text) { rows[row - 1].replace(column - 1, text.size(), text); };
  put(1, 27, "Frequency Response Plotting");
  put(3, 13, "1 . . . . Enter New Data");
  put(4, 13, "2 . . . . Save Data");
  put(5, 13, "3 . . . . Load Data");
  put(6, 13, "4 . . . . Plot Data");
  put(7, 13, "5 . . . . Program Setup");
  put(8, 13, "6 . . . . Exit to MS/DOS");
  put(12, 13, "Enter Selection");
  return rows;
}

// The whole menu on the terminal, every other cell blank, the cursor hidden.
inline bool menuShown(PtySession& session) {
  const auto expected = expectedMenu();
  for (int r = 1; r <= 25; ++r)
    if (session.text(r, 1, 80) != expected[r - 1]) return false;
  return !session.cursorVisible();
}

}  // namespace mirto::testing
