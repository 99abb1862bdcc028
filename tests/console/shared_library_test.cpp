// Libraries opened on first use: zlib, which every Debian system has, stands for a real one; a
// soname and a symbol that exist nowhere stand for what a system may lack.
#include "console/shared_library.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string_view>

namespace mirto {
namespace {

constexpr const char* ABSENT = "libmirto-absent.so.7";

uLong notTheChecksum(uLong, const Bytef*, uInt) { return 0; }

// CRC-32's check value: the checksum of the nine digits "123456789", part of its definition.
void expectCrc32Works(decltype(&crc32) checksum) {
  ASSERT_NE(checksum, nullptr);
  constexpr std::string_view DIGITS = "123456789";
  EXPECT_EQ(checksum(0, reinterpret_cast<const Bytef*>(DIGITS.data()), static_cast<uInt>(DIGITS.size())), 0xCBF43926UL);
}

TEST(SharedLibraryTest, BindsTheFunctionsOfTheFirstSonameThatOpens) {
  for (const auto& sonames : {std::initializer_list<const char*>{"libz.so.1"}, {ABSENT, "libz.so.1", ABSENT}}) {
    SharedLibrary zlib{sonames};
    decltype(&crc32) checksum = nullptr;
    EXPECT_TRUE(zlib.bind("crc32", checksum));
    expectCrc32Works(checksum);
    EXPECT_TRUE(zlib.complete());
    EXPECT_EQ(zlib.missing(), "");
    EXPECT_EQ(zlib.name(), "libz.so.1");
  }
}

TEST(SharedLibraryTest, ALibraryThatOpensNowhereNamesEverySonameTried) {
  SharedLibrary absent{ABSENT, "libmirto-absent.so.6"};
  decltype(&crc32) checksum = &notTheChecksum;
  EXPECT_FALSE(absent.bind("crc32", checksum));
  EXPECT_EQ(checksum, nullptr);
  EXPECT_FALSE(absent.complete());
  EXPECT_EQ(absent.missing(), "libmirto-absent.so.7 or libmirto-absent.so.6");
  EXPECT_EQ(absent.name(), "");
}

TEST(SharedLibraryTest, AMissingSymbolIsNamedWithItsLibraryAndTheOthersStillBind) {
  SharedLibrary zlib{"libz.so.1"};
  decltype(&crc32) absent = nullptr;
  decltype(&crc32) alsoAbsent = nullptr;
  decltype(&crc32) checksum = nullptr;
  EXPECT_FALSE(zlib.bind("mirto_absent_symbol", absent));
  EXPECT_FALSE(zlib.bind("mirto_another_absent_symbol", alsoAbsent));
  EXPECT_TRUE(zlib.bind("crc32", checksum));
  EXPECT_EQ(absent, nullptr);
  expectCrc32Works(checksum);
  EXPECT_FALSE(zlib.complete());
  EXPECT_EQ(zlib.missing(), "mirto_absent_symbol in libz.so.1");  // the first one missing
}

TEST(SharedLibraryTest, NoSonameAtAllIsNotComplete) {
  SharedLibrary nothing{std::initializer_list<const char*>{}};
  EXPECT_FALSE(nothing.complete());
}

}  // namespace
}  // namespace mirto
