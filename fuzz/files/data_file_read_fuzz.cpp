// The data-file reader as the load screen runs it, on any bytes: the header, the marker test,
// the body into a scratch set. It ends with the set read or with one of the errors a file may
// cause, and leaves no file open.
#include <cstdint>
#include <cstdio>

#include "console/storage/files.h"
#include "console/headless_terminal.h"
#include "console/line_input.h"
#include "files/data_file.h"
#include "support/fuzz_check.h"
#include "support/scratch_directory.h"

namespace {

using namespace mirto;

void writeInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen("input.dat", "wb");
  FUZZ_CHECK(file != nullptr);
  FUZZ_CHECK(std::fwrite(data, 1, size, file) == size);
  FUZZ_CHECK(std::fclose(file) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  writeInput(data, size);
  HeadlessTerminal nobody;
  Console console{nobody};
  MeasurementSet scratch;
  try {
    openFile(console, "input.dat", "I", Place::LoadOpenFile);
    const std::string header = readDataHeader(console);
    FUZZ_CHECK(header.size() <= MAX_LINE_LENGTH);
    if (hasDataMarker(header)) readDataBody(console, scratch);
  } catch (const FatalError& error) {
    // Input past end (62) and overflow (6) are what a file's bytes can cause.
    FUZZ_CHECK(error.number() == 62 || error.number() == 6);
    discardFile(console);
  }
  closeFile(console);
  FUZZ_CHECK(console.file == nullptr);
  for (const auto& text : scratch.printedText) FUZZ_CHECK(text.size() <= MAX_LINE_LENGTH);
  FUZZ_CHECK(scratch.title.size() <= MAX_LINE_LENGTH);
  return 0;
}
