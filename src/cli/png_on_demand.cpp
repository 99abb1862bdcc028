// libpng's functions that the chart's PNG writer calls, each loading libpng (and zlib with it) at
// the first call, so that only a command that writes a PNG loads them: the screens and every other
// command start without. Where libpng cannot be loaded, png_create_write_struct gives null, as it
// does when libpng fails, and the others do nothing.
#include <png.h>

#include "console/shared_library.h"

namespace {

// The static is built on the first call, not at program start, and every lookup goes through this
// one object. A namespace-scope object would be built on each run, whether or not a PNG is
// written.
mirto::SharedLibrary& libpng() {
  static mirto::SharedLibrary library{"libpng16.so.16"};
  return library;
}

// `Function` is a function type that callers take with decltype from the declaration in png.h, so
// the compiler checks each forwarded call against that signature. It cannot check `name`: the
// string and the decltype must name the same function.
template <typename Function>
Function* bound(const char* name) {
  // Null beforehand, so that a bind that stores nothing reads as a missing function to the
  // wrappers' tests.
  Function* function = nullptr;
  libpng().bind(name, function);
  return function;
}

}  // namespace

extern "C" {

// Defined with libpng's own name and C linkage, so the writer's ordinary calls link here. The null
// result is the one a writer must test before it goes on to the other calls.
png_structp png_create_write_struct(png_const_charp version, png_voidp errorPointer, png_error_ptr onError,
                                    png_error_ptr onWarning) {
  // The lookup runs once and its result is kept, null included: a failed lookup is not tried again
  // in this process. The other wrappers do the same, each for its own function.
  static auto* const real = bound<decltype(png_create_write_struct)>("png_create_write_struct");
  return real != nullptr ? real(version, errorPointer, onError, onWarning) : nullptr;
}

png_infop png_create_info_struct(png_const_structrp png) {
  static auto* const real = bound<decltype(png_create_info_struct)>("png_create_info_struct");
  return real != nullptr ? real(png) : nullptr;
}

void png_destroy_write_struct(png_structpp png, png_infopp info) {
  static auto* const real = bound<decltype(png_destroy_write_struct)>("png_destroy_write_struct");
  if (real != nullptr) real(png, info);
}

// The png_jmpbuf macro calls this and dereferences the result, so a caller must already have
// stopped at a null write struct.
jmp_buf* png_set_longjmp_fn(png_structrp png, png_longjmp_ptr jump, size_t jumpBufferSize) {
  static auto* const real = bound<decltype(png_set_longjmp_fn)>("png_set_longjmp_fn");
  return real != nullptr ? real(png, jump, jumpBufferSize) : nullptr;
}

// Gives back the `io` pointer set through png_set_write_fn, which is how a write callback finds
// its destination.
png_voidp png_get_io_ptr(png_const_structrp png) {
  static auto* const real = bound<decltype(png_get_io_ptr)>("png_get_io_ptr");
  return real != nullptr ? real(png) : nullptr;
}

void png_set_write_fn(png_structrp png, png_voidp io, png_rw_ptr write, png_flush_ptr flush) {
  static auto* const real = bound<decltype(png_set_write_fn)>("png_set_write_fn");
  if (real != nullptr) real(png, io, write, flush);
}

// The header must be set before png_write_info, which writes it out; a palette image needs
// png_set_PLTE before then too.
void png_set_IHDR(png_const_structrp png, png_inforp info, png_uint_32 width, png_uint_32 height, int bitDepth,
                  int colourType, int interlace, int compression, int filter) {
  static auto* const real = bound<decltype(png_set_IHDR)>("png_set_IHDR");
  if (real != nullptr) real(png, info, width, height, bitDepth, colourType, interlace, compression, filter);
}

void png_set_PLTE(png_structrp png, png_inforp info, png_const_colorp palette, int colours) {
  static auto* const real = bound<decltype(png_set_PLTE)>("png_set_PLTE");
  if (real != nullptr) real(png, info, palette, colours);
}

void png_set_compression_strategy(png_structrp png, int strategy) {
  static auto* const real = bound<decltype(png_set_compression_strategy)>("png_set_compression_strategy");
  if (real != nullptr) real(png, strategy);
}

void png_set_filter(png_structrp png, int method, int filters) {
  static auto* const real = bound<decltype(png_set_filter)>("png_set_filter");
  if (real != nullptr) real(png, method, filters);
}

void png_set_check_for_invalid_index(png_structrp png, int allowed) {
  static auto* const real = bound<decltype(png_set_check_for_invalid_index)>("png_set_check_for_invalid_index");
  if (real != nullptr) real(png, allowed);
}

void png_write_info(png_structrp png, png_const_inforp info) {
  static auto* const real = bound<decltype(png_write_info)>("png_write_info");
  if (real != nullptr) real(png, info);
}

// An error inside libpng can leave by longjmp across this frame. The wrappers hold no local with a
// destructor, which such a jump must not skip.
void png_write_row(png_structrp png, png_const_bytep row) {
  static auto* const real = bound<decltype(png_write_row)>("png_write_row");
  if (real != nullptr) real(png, row);
}

void png_write_end(png_structrp png, png_inforp info) {
  static auto* const real = bound<decltype(png_write_end)>("png_write_end");
  if (real != nullptr) real(png, info);
}

}  // extern "C"
