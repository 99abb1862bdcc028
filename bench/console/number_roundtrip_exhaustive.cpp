// The exhaustive round-trip test without the test framework: every finite single through the
// number format and read back, on all cores, with the test's own check. Prints the seconds it
// took; timed by the benchmark script beside its floor (roundtrip_floor.cpp).
#include <chrono>
#include <cstdio>

#include "console/number_roundtrip.h"

int main() {
  const auto start = std::chrono::steady_clock::now();
  auto findings = mirto::testing::checkOnAllCores(mirto::testing::FINITE_SINGLES, [](std::uint64_t i) {
    return mirto::testing::roundTripFault(mirto::testing::finiteSingle(i));
  });
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.2f s, %s\n", took.count(), mirto::testing::summary(findings).c_str());
  return findings.faults == 0 ? 0 : 1;
}
