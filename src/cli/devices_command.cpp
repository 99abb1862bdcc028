// `mirto devices`: the sound devices a live measurement can use, one line each.
#include <cmath>
#include <cstdio>

#include "cli/command_table.h"
#include "cli/set_files.h"
#include "console/cp437.h"
#include "measure/sound_device.h"

namespace mirto::cli {

namespace {

// "'pulse': 32 input and 32 output channels, 44100 Hz, the default input and output"
std::string deviceLine(const measure::SoundDeviceInfo& device) {
  // The name is quoted before shownText sees it, so the quotes are part of what it converts. The
  // rate is rounded to a whole number first, because std::to_string of a floating-point value
  // prints six decimals: 44100.0 reads "44100 Hz".
  std::string line = shownText("'" + device.name + "'") + ": " + std::to_string(device.inputChannels) + " input and " +
                     std::to_string(device.outputChannels) + " output channels, " +
                     std::to_string(std::lround(device.defaultRate)) + " Hz";
  // The case of both has to come first: tested later, a device that is default input and output
  // would be named as the input only. A device that is neither gets no addition.
  if (device.defaultInput && device.defaultOutput) {
    line += ", the default input and output";
  } else if (device.defaultInput) {
    line += ", the default input";
  } else if (device.defaultOutput) {
    line += ", the default output";
  }
  return line + "\n";
}

// Gathers all lines before anything is written, so a failed query leaves standard output empty.
int runDevices(const Options&) {
  std::vector<measure::SoundDeviceInfo> devices;
  try {
    devices = measure::soundDevices();
  } catch (const measure::SoundDeviceError& error) {
    throw CommandFailure{error.reason};
  }
  // A system without devices counts as a failure with a hint, not as an empty listing that
  // succeeds.
  if (devices.empty()) throw CommandFailure{"no sound device found: is the sound system running?"};
  std::string text;
  for (const measure::SoundDeviceInfo& device : devices) text += deviceLine(device);
  writeOutput("-", text);
  return 0;
}

}  // namespace

// The grammar takes no options and no operands, which is why runDevices leaves its argument
// unnamed.
const Command DEVICES_COMMAND{
    "devices",
    "the sound devices that measure --live can use",
    "mirto devices",
    "The sound devices the sound system offers, one line each: the name that\n"
    "measure --live --device takes (or a part of it), the input and output channels,\n"
    "the device's default rate, and which are the system's default input and output.\n"
    "\n"
    "Options:\n"
    "  none\n"
    "\n"
    "Example:\n"
    "  mirto devices\n",
    {.valued = {}, .flags = {}, .leastOperands = 0, .mostOperands = 0, .operands = "no operands"},
    runDevices,
};

}  // namespace mirto::cli
