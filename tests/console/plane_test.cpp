#include "console/plane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace mirto {
namespace {

using Small = Plane<9000>;  // more than two pages, so that a byte far from the start counts

bool allZero(const Small& plane) {
  return std::all_of(plane.begin(), plane.end(), [](std::uint8_t b) { return b == 0; });
}

struct Writer {
  std::string name;
  std::function<void(Small&)> write;
};

// Every way of reaching a plane's bytes that may write them: each write must be undone by the
// clearing after it, however the plane was reached.
const Writer WRITERS[] = {
    {"index", [](Small& p) { p[8999] = 7; }},
    {"data", [](Small& p) { p.data()[4500] = 7; }},
    {"begin", [](Small& p) { std::fill(p.begin() + 100, p.begin() + 200, 7); }},
    {"end", [](Small& p) { *(p.end() - 1) = 7; }},
    {"fill", [](Small& p) { p.fill(7); }},
    {"copy of a drawn plane",
     [](Small& p) {
       Small drawn;
       drawn[5000] = 7;
       p = drawn;
     }},
};

TEST(Plane, StartsAllZeroAndEveryWriteIsUndoneByClearing) {
  EXPECT_TRUE(allZero(Small{}));
  for (const auto& writer : WRITERS) {
    SCOPED_TRACE(writer.name);
    Small plane;
    writer.write(plane);
    EXPECT_FALSE(allZero(plane));
    EXPECT_NE(plane, Small{});
    plane.fill(0);
    EXPECT_TRUE(allZero(plane));
    EXPECT_EQ(plane, Small{});
    // And again after a clearing that had nothing to undo.
    plane.fill(0);
    writer.write(plane);
    plane.fill(0);
    EXPECT_TRUE(allZero(plane));
  }
}

TEST(Plane, CopiesHoldTheirOwnBytes) {
  Small drawn;
  drawn[3] = 1;
  drawn[8000] = 2;
  Small copy(drawn);
  EXPECT_EQ(copy, drawn);
  EXPECT_EQ(copy[8000], 2);
  drawn[3] = 9;
  EXPECT_EQ(copy[3], 1);
  EXPECT_NE(copy, drawn);

  // A blank plane assigned over a drawn one leaves it blank, and a drawn plane equals a blank
  // one once its bytes are all 0 again, however they came to be.
  copy = Small{};
  EXPECT_TRUE(allZero(copy));
  drawn[3] = 0;
  drawn[8000] = 0;
  EXPECT_EQ(drawn, Small{});
  // Assigning a plane to itself keeps it.
  Small& same = copy;
  copy[10] = 4;
  copy = same;
  EXPECT_EQ(copy[10], 4);
}

TEST(Plane, TakingItsPagesAheadKeepsWhatItHolds) {
  Small blank;
  blank.makeResident();
  EXPECT_TRUE(allZero(blank));
  EXPECT_EQ(blank, Small{});
  Small drawn;
  drawn[8999] = 5;
  drawn.makeResident();
  EXPECT_EQ(drawn[8999], 5);
  EXPECT_NE(drawn, Small{});
}

}  // namespace
}  // namespace mirto
