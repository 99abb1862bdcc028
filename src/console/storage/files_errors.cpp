/*
 * Turns an errno value into an error number by a linear table search.
 */
#include "console/storage/files_errors.h"

#include "console/storage/files.h"

namespace mirto {

int fileErrorNumber(int systemError) {
  for (const SystemErrorRow& row : FILE_SYSTEM_ERRORS) {
    if (row.systemError == systemError) return errorCode(row.number);
  }
  // EPIPE, for one, has no row and ends here.
  return errorCode(UNLISTED_SYSTEM_ERROR);
}

}  // namespace mirto
