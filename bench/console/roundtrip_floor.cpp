// The floor of the exhaustive round-trip test: every finite single through the standard
// library's own conversions, 16 significant digits by std::to_chars and read back by
// std::from_chars, on all cores in the test's own harness. Prints the seconds it took; the
// test itself is timed beside it by the benchmark script.
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/number_roundtrip.h"

namespace {

std::string libraryRoundTripFault(float value) {
  char text[32];
  char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 15).ptr;
  float back = 0;
  std::from_chars(text, end, back);
  if (std::bit_cast<std::uint32_t>(back) == std::bit_cast<std::uint32_t>(value)) return {};
  return mirto::testing::describe(value) + " reads back as " + mirto::testing::describe(back);
}

}  // namespace

int main() {
  const auto start = std::chrono::steady_clock::now();
  auto findings = mirto::testing::checkOnAllCores(mirto::testing::FINITE_SINGLES, [](std::uint64_t i) {
    return libraryRoundTripFault(mirto::testing::finiteSingle(i));
  });
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.2f s, %s\n", took.count(), mirto::testing::summary(findings).c_str());
  return findings.faults == 0 ? 0 : 1;
}
