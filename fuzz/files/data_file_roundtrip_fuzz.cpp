// Write-then-read of any set: every single comes back bit for bit (a zero of either sign as
// +0, since the number format writes both as « 0 »), every text as it was. Texts are any
// bytes but those that end a file line or the file (CR, LF, Ctrl-Z), up to 255 long.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/storage/files.h"
#include "console/headless_terminal.h"
#include "console/line_input.h"
#include "files/data_file.h"
#include "support/fuzz_check.h"
#include "support/scratch_directory.h"

namespace {

using namespace mirto;

float anyFiniteSingle(FuzzedDataProvider& input) {
  const std::uint32_t bits = input.ConsumeIntegral<std::uint32_t>();
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return std::isfinite(value) && value != 0.0f ? value : 0.0f;
}

std::string anyText(FuzzedDataProvider& input) {
  std::string text = input.ConsumeRandomLengthString(MAX_LINE_LENGTH);
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == END_OF_FILE_BYTE) c = ' ';
  return text;
}

bool sameBits(const MeasurementSet& a, const MeasurementSet& b) {
  return std::memcmp(a.responses.data(), b.responses.data(), sizeof a.responses) == 0 &&
         std::memcmp(a.mantissas.data(), b.mantissas.data(), sizeof a.mantissas) == 0 && a.title == b.title &&
         a.printedText == b.printedText;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  MeasurementSet set;
  for (int b = 1; b <= BAND_COUNT; ++b) {
    set.mantissa(b) = anyFiniteSingle(input);
    set.response(b) = anyFiniteSingle(input);
  }
  set.title = anyText(input);
  for (auto& text : set.printedText) text = anyText(input);

  HeadlessTerminal nobody;
  Console console{nobody};
  console.clock = [] { return std::tm{}; };
  openFile(console, "set.dat", "O");
  writeDataFile(console, set);
  openFile(console, "set.dat", "I");
  FUZZ_CHECK(hasDataMarker(readDataHeader(console)));
  MeasurementSet back;
  readDataBody(console, back);
  FUZZ_CHECK(sameBits(back, set));
  return 0;
}
