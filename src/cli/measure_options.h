// What the sweep and measure commands share: the options as the command line parsed them, and
// the sweep's settings read from them.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "measure/sweep.h"

namespace mirto::cli {

// A wrong argument: the command line prints it with the usage and exits 2.
struct ArgumentError {
  std::string message;
};

struct CommandOptions {
  std::vector<std::string> operands;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;

  bool has(const std::string& option) const { return values.count(option) != 0; }
  std::string value(const std::string& option, const std::string& otherwise = "") const {
    auto found = values.find(option);
    return found == values.end() ? otherwise : found->second;
  }
};

// --seconds, --rate, --from, --to, --level; ArgumentError for a value that is no number or
// settings that cannot measure the bands.
measure::SweepPlan sweepPlanOf(const CommandOptions& options);

// The whole of `text` as a number; ArgumentError naming the option otherwise.
double numberOption(const std::string& option, const std::string& text);

}  // namespace mirto::cli
