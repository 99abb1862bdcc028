// Rows of the 80-column screen as the tests spell them.
#pragma once

#include <cstddef>
#include <string>

#include "console/console.h"

namespace mirto::testing {

inline std::string blanks(std::size_t n) { return std::string(n, ' '); }

// `text` filled up with blanks to a whole row.
inline std::string padded(std::string text) {
  text.resize(SCREEN_COLUMNS, ' ');
  return text;
}

}  // namespace mirto::testing
