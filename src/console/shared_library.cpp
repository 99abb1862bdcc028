#include "console/shared_library.h"

#include <dlfcn.h>

namespace mirto {

SharedLibrary::SharedLibrary(std::initializer_list<const char*> sonames) {
  for (const char* soname : sonames) {
    // RTLD_LOCAL: the library's symbols serve only the pointers bound here, never the program's
    // own names, so two libraries that export the same name cannot clash.
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle_ != nullptr) {
      name_ = soname;
      return;
    }
  }
  for (const char* soname : sonames) missing_ += (missing_.empty() ? "" : " or ") + std::string(soname);
}

void* SharedLibrary::address(const char* symbol) {
  if (handle_ == nullptr) return nullptr;
  void* found = dlsym(handle_, symbol);
  if (found == nullptr && missing_.empty()) missing_ = std::string(symbol) + " in " + name_;
  return found;
}

}  // namespace mirto
