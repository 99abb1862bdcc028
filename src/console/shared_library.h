// A shared library opened when the program first needs it, so that starting the program loads
// neither it nor what it brings, and a run that never needs it never pays for it.
//
//   SharedLibrary zlib{"libz.so.1"};                 // the first soname that opens is kept
//   decltype(&crc32) checksum = nullptr;
//   zlib.bind("crc32", checksum);                     // the symbol as a typed function pointer
//   if (!zlib.complete()) warn(zlib.missing());      // "libz.so.1" or "crc32 in libz.so.1"
//
// Keep the pointers bound from it (or the object) in a function-local static that is never
// destroyed, so that the library is opened once and a thread still running while the process
// ends finds its pointers. The library is never closed: it stays loaded for the rest of the
// process, since the pointers bound from it outlive the object.
#pragma once

#include <initializer_list>
#include <string>
#include <type_traits>

namespace mirto {

class SharedLibrary {
 public:
  // Opens the first of `sonames` (tried in order) that the dynamic loader finds.
  SharedLibrary(std::initializer_list<const char*> sonames);
  explicit SharedLibrary(const char* soname) : SharedLibrary({soname}) {}

  // Sets `function` to the library's `symbol`, or to null (and true to false) where the library
  // is not open or lacks it; the first such failure is what `missing` names.
  template <typename Function>
  bool bind(const char* symbol, Function& function) {
    static_assert(std::is_pointer_v<Function> && std::is_function_v<std::remove_pointer_t<Function>>,
                  "bind gives function pointers");
    function = reinterpret_cast<Function>(address(symbol));
    return function != nullptr;
  }

  // The library opened, and every symbol asked for so far found in it.
  bool complete() const { return handle_ != nullptr && missing_.empty(); }
  // What was not found: the sonames tried, or "symbol in soname"; empty while complete.
  const std::string& missing() const { return missing_; }
  // The soname that opened, or empty.
  const std::string& name() const { return name_; }

 private:
  void* address(const char* symbol);

  void* handle_ = nullptr;
  std::string name_;
  std::string missing_;
};

}  // namespace mirto
