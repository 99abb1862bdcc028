#include "console/files.h"

namespace mirto {

void closeFile(Console& console) { console.file.reset(); }

}  // namespace mirto
