#include "console/plane.h"

#include <sys/mman.h>

#include <new>

namespace mirto {

std::uint8_t* freshZeroPages(std::size_t size) {
  void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) throw std::bad_alloc();
  return static_cast<std::uint8_t*>(pages);
}

void releasePages(std::uint8_t* pages, std::size_t size) noexcept { ::munmap(pages, size); }

void takePagesNow(std::uint8_t* pages, std::size_t size) noexcept {
  // Older kernels refuse the advice (EINVAL); nothing is lost but the head start.
  ::madvise(pages, size, MADV_POPULATE_WRITE);
}

}  // namespace mirto
