// Every finite single, formatted and read back, gives the same single bit for bit.
#include <gtest/gtest.h>

#include "number_roundtrip.h"

namespace mirto {
namespace {

TEST(NumberRoundTripExhaustive, EveryFiniteSingleReadsBackBitForBit) {
  auto findings = testing::checkOnAllCores(testing::FINITE_SINGLES, [](std::uint64_t i) {
    return testing::roundTripFault(testing::finiteSingle(i));
  });
  EXPECT_EQ(findings.checked, 4'278'190'080u);
  EXPECT_EQ(findings.faults, 0u) << testing::summary(findings);
}

}  // namespace
}  // namespace mirto
