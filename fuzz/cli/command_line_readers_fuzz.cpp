// What `import` makes of any bytes, with any of its options: a table that export wrote or a
// measurement text, read whole and in blocks of any size. It ends with a set whose every
// response is a single, or with a refusal of one line; the blocks change nothing.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "cli/import_input.h"
#include "cli/response_import.h"
#include "support/fuzz_check.h"

namespace {

using namespace mirto;
using namespace mirto::cli;

struct Outcome {
  bool refused = false;
  ImportRefusal refusal;
  ImportedSet imported;
};

Outcome importInBlocks(std::string_view bytes, const ImportOptions& options, std::size_t blockSize) {
  Outcome outcome;
  try {
    ImportInput input(options);
    for (std::size_t at = 0; at < bytes.size(); at += blockSize) input.take(bytes.substr(at, blockSize));
    outcome.imported = input.finish();
  } catch (const ImportRefusal& refusal) {
    outcome.refused = true;
    outcome.refusal = refusal;
  }
  return outcome;
}

// One line of printable text: nothing a terminal would act on, neither a C0 control nor DEL
// nor a C1 control in its UTF-8 form (0xC2 0x80 to 0xC2 0x9F).
bool isOneQuietLine(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return false;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) return false;
  }
  return !text.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  ImportOptions options;
  options.skip = input.ConsumeIntegralInRange(0, 3);
  options.column = input.ConsumeIntegralInRange(1, 4);
  options.average = input.ConsumeBool();
  if (input.ConsumeBool()) options.relativeToBand = input.ConsumeIntegralInRange(1, BAND_COUNT);
  options.force = input.ConsumeBool();
  const std::size_t blockSize = input.ConsumeIntegralInRange<std::size_t>(1, 64);
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  const Outcome whole = importInBlocks(bytes, options, bytes.size() + 1);
  const Outcome blocks = importInBlocks(bytes, options, blockSize);
  FUZZ_CHECK(whole.refused == blocks.refused);
  if (whole.refused) {
    FUZZ_CHECK(whole.refusal.line == blocks.refusal.line && whole.refusal.reason == blocks.refusal.reason);
    FUZZ_CHECK(whole.refusal.line >= 0);
    FUZZ_CHECK(isOneQuietLine(whole.refusal.reason));
    return 0;
  }
  FUZZ_CHECK(whole.imported.set == blocks.imported.set);
  FUZZ_CHECK(whole.imported.notes == blocks.imported.notes);
  for (float response : whole.imported.set.responses) FUZZ_CHECK(std::isfinite(response));
  for (const std::string& note : whole.imported.notes) FUZZ_CHECK(isOneQuietLine(note));
  FUZZ_CHECK(isOneQuietLine(whole.imported.summary));
  return 0;
}
