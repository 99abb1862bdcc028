#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "cli/response_import.h"
#include "console/cp437.h"
#include "model/measurement_set.h"

namespace mirto::cli {

namespace {

bool among(const std::vector<std::string_view>& names, std::string_view name) {
  for (std::string_view candidate : names) {
    if (candidate == name) return true;
  }
  return false;
}

std::string countText(std::size_t count) { return count == 0 ? "" : ", not " + std::to_string(count); }

// One argument that begins with '-': a flag, or an option and its value (attached with '=' or
// the next argument).
void takeOption(Options& options, const std::vector<std::string>& arguments, std::size_t& i, const Grammar& grammar) {
  std::string name = arguments[i];
  std::optional<std::string> attached;
  if (auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
    attached = name.substr(equals + 1);
    name.resize(equals);
  }
  if (among(grammar.flags, name)) {
    if (attached) throw UsageError{"option " + quoted(name) + " takes no value"};
    options.addFlag(name);
  } else if (among(grammar.valued, name)) {
    if (!attached && i + 1 == arguments.size()) throw UsageError{"option " + quoted(name) + " needs a value"};
    options.addValue(name, attached ? *attached : arguments[++i]);
  } else {
    throw UsageError{quoted(options.command) + " has no option " + quoted(name)};
  }
}

}  // namespace

std::string quoted(std::string_view text) { return "'" + shownText(text) + "'"; }

std::string Options::value(std::string_view option, const std::string& otherwise) const {
  auto found = values_.find(option);
  return found == values_.end() ? otherwise : found->second.back();
}

std::vector<std::string> Options::values(std::string_view option) const {
  auto found = values_.find(option);
  return found == values_.end() ? std::vector<std::string>{} : found->second;
}

void Options::addValue(std::string_view option, std::string text) {
  values_[std::string(option)].push_back(std::move(text));
}

Options parseOptions(const std::string& command, const std::vector<std::string>& arguments, const Grammar& grammar) {
  Options options;
  options.command = command;
  bool operandsOnly = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (operandsOnly || argument == "-" || !argument.starts_with("-")) {
      options.operands.push_back(argument);
    } else if (argument == "--") {
      operandsOnly = true;
    } else if (argument == "-h" || argument == "--help") {
      options.help = true;
    } else {
      takeOption(options, arguments, i, grammar);
    }
  }
  const std::size_t count = options.operands.size();
  if (!options.help && (count < grammar.leastOperands || count > grammar.mostOperands)) {
    throw UsageError{quoted(command) + " takes " + std::string(grammar.operands) + countText(count)};
  }
  if (std::count(options.operands.begin(), options.operands.end(), "-") > 1) {
    throw UsageError{"standard input ('-') can be only one of the inputs"};
  }
  return options;
}

double numberOption(const Options& options, std::string_view option) {
  const std::string text = options.value(option);
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  double number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(number)) {
    throw UsageError{std::string(option) + " takes a number; not " + quoted(text)};
  }
  return number;
}

int wholeNumberOption(const Options& options, std::string_view option, int least, int most) {
  const std::string text = options.value(option);
  const auto number = fieldNumber(text);
  if (!number || *number != std::floor(*number) || *number < least || *number > most) {
    throw UsageError{std::string(option) + " takes a whole number from " + std::to_string(least) + " to " +
                     std::to_string(most) + "; not " + quoted(text)};
  }
  return static_cast<int>(*number);
}

double decibelOption(const Options& options, std::string_view option) {
  const std::string text = options.value(option);
  const auto decibels = fieldNumber(text);
  if (!decibels || !fitsSingle(*decibels)) {
    throw UsageError{std::string(option) + " takes a number of dB; not " + quoted(text)};
  }
  return *decibels;
}

std::string choiceOption(const Options& options, std::string_view option, const std::vector<std::string_view>& choices,
                         std::string_view otherwise) {
  if (!options.has(option)) return std::string(otherwise);
  const std::string text = options.value(option);
  if (among(choices, text)) return text;
  std::string list;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    list += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + std::string(choices[i]);
  }
  throw UsageError{std::string(option) + " takes " + list + "; not " + quoted(text)};
}

std::optional<int> relativeToBand(const Options& options) {
  if (!options.has("--relative-to")) return std::nullopt;
  const std::string text = options.value("--relative-to");
  const auto hertz = fieldNumber(text);
  for (int b = 1; b <= BAND_COUNT && hertz; ++b) {
    if (*hertz == static_cast<double>(nominalFrequency(b))) return b;
  }
  throw UsageError{"--relative-to takes a band's frequency in Hz (31.5, 63, 125 ... 1000 ... 16000, 20000); not " +
                   quoted(text)};
}

std::optional<PixelScale> scaleOption(const Options& options) {
  if (!options.has("--scale")) return std::nullopt;
  const std::string scale = options.value("--scale");
  PixelScale pixel;
  char end = 0;
  if (std::sscanf(scale.c_str(), "%dx%d%c", &pixel.across, &pixel.down, &end) != 2 || pixel.across < 1 ||
      pixel.down < 1 || pixel.across > 16 || pixel.down > 16) {
    throw UsageError{"--scale takes AxD, whole numbers from 1 to 16, such as 2x4; not " + quoted(scale)};
  }
  return pixel;
}

measure::SweepPlan sweepPlanOf(const Options& options) {
  measure::SweepSettings settings;
  const auto take = [&](const char* option, double& into) {
    if (options.has(option)) into = numberOption(options, option);
  };
  take("--seconds", settings.seconds);
  take("--rate", settings.rate);
  take("--from", settings.from);
  take("--to", settings.to);
  take("--level", settings.levelDbfs);
  if (settings.rate != std::round(settings.rate)) throw UsageError{"--rate takes a whole number of samples a second"};
  const measure::SweepPlan plan = measure::planSweep(settings);
  if (auto problem = measure::sweepProblem(plan))
    throw UsageError{"the sweep cannot measure the 13 bands: " + *problem};
  return plan;
}

void refuseOptions(const Options& options, const std::vector<std::string_view>& names, std::string_view where) {
  for (std::string_view name : names) {
    if (options.has(name) || options.flag(name))
      throw UsageError{std::string(name) + " belongs to " + std::string(where)};
  }
}

}  // namespace mirto::cli
