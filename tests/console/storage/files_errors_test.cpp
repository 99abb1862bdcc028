// Every row of the table of file-system refusals, against what each error number means.
#include "console/storage/files_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "console/storage/files.h"

namespace mirto {
namespace {

struct Meaning {
  int systemError;
  int errorNumber;
};

// 76 path not found, 75 access denied, 70 disk write protected, 61 disk full, 67 too many
// files, 71 disk not ready, 64 bad file name, 72 disk media error.
constexpr Meaning MEANINGS[] = {
    {ENOENT, 76},       {ENOTDIR, 76}, {ELOOP, 76},  {EACCES, 75}, {EPERM, 75},  {EISDIR, 75},
    {ETXTBSY, 75},      {EEXIST, 75},  {EROFS, 70},  {ENOSPC, 61}, {EFBIG, 61},  {EDQUOT, 61},
    {EMFILE, 67},       {ENFILE, 67},  {ENXIO, 71},  {ENODEV, 71}, {EBUSY, 71},  {EAGAIN, 71},
    {ENAMETOOLONG, 64}, {EINVAL, 64},  {EILSEQ, 64}, {EIO, 72},    {ENOMEM, 72}, {EOVERFLOW, 72},
};

TEST(FileErrorsTest, EveryRefusalGivesTheErrorOfItsMeaning) {
  for (const Meaning& m : MEANINGS) {
    EXPECT_EQ(fileErrorNumber(m.systemError), m.errorNumber) << std::strerror(m.systemError);
  }
}

TEST(FileErrorsTest, TheTableListsExactlyTheRefusalsWhoseMeaningIsKnown) {
  std::set<int> meant, listed;
  for (const Meaning& m : MEANINGS) meant.insert(m.systemError);
  for (const SystemErrorRow& row : FILE_SYSTEM_ERRORS) {
    EXPECT_TRUE(listed.insert(row.systemError).second) << "listed twice: " << std::strerror(row.systemError);
  }
  EXPECT_EQ(listed, meant);
}

TEST(FileErrorsTest, ARefusalTheTableDoesNotListIsADiskMediaError) {
  EXPECT_EQ(fileErrorNumber(ECONNRESET), 72);
  EXPECT_EQ(fileErrorNumber(0), 72);
}

}  // namespace
}  // namespace mirto
