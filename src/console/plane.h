// A plane of the graphics screen: `Size` bytes, all 0 until written.
//
// Its memory is fresh pages of the system's, zero and untouched until used: a plane that nothing
// draws on (all the time the program shows text) costs no page of memory, and clearing a plane
// that nothing has written since its last clearing costs nothing. Held in place, the two planes
// were 36 pages faulted in and zeroed before the first menu.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace mirto {

// `size` bytes of pages that read as 0 and are taken only once written; throws bad_alloc.
std::uint8_t* freshZeroPages(std::size_t size);
void releasePages(std::uint8_t* pages, std::size_t size) noexcept;
// Has the system take the pages now, as they would be at their first write; where it cannot,
// they are taken at that write as before.
void takePagesNow(std::uint8_t* pages, std::size_t size) noexcept;

template <std::size_t Size>
class Plane {
 public:
  Plane() : bytes_(allocate()) {}
  Plane(const Plane& other) : bytes_(allocate()), blank_(other.blank_) {
    if (!blank_) std::memcpy(bytes_.get(), other.bytes_.get(), Size);
  }
  Plane& operator=(const Plane& other) {
    if (this == &other) return *this;
    if (other.blank_) {
      fill(0);
    } else {
      std::memcpy(bytes_.get(), other.bytes_.get(), Size);
      blank_ = false;
    }
    return *this;
  }
  ~Plane() = default;

  static constexpr std::size_t size() { return Size; }

  // Reading leaves the plane as it is; any access that may write counts as a write.
  const std::uint8_t& operator[](std::size_t i) const { return bytes_[i]; }
  std::uint8_t& operator[](std::size_t i) {
    blank_ = false;
    return bytes_[i];
  }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::uint8_t* data() {
    blank_ = false;
    return bytes_.get();
  }
  const std::uint8_t* begin() const { return data(); }
  const std::uint8_t* end() const { return data() + Size; }
  std::uint8_t* begin() { return data(); }
  std::uint8_t* end() { return data() + Size; }

  void fill(std::uint8_t value) {
    if (value == 0 && blank_) return;
    std::memset(bytes_.get(), value, Size);
    blank_ = value == 0;
  }

  // Its pages taken while the user reads, so that the first drawing on it, at a key, does not
  // wait for them. What it holds is unchanged.
  void makeResident() const noexcept { takePagesNow(bytes_.get(), Size); }

  friend bool operator==(const Plane& a, const Plane& b) {
    return (a.blank_ && b.blank_) || std::memcmp(a.bytes_.get(), b.bytes_.get(), Size) == 0;
  }

 private:
  struct Release {
    void operator()(std::uint8_t* pages) const { releasePages(pages, Size); }
  };
  using Bytes = std::unique_ptr<std::uint8_t[], Release>;

  static Bytes allocate() { return Bytes(freshZeroPages(Size)); }

  Bytes bytes_;
  bool blank_ = true;  // nothing has written to it since it was last all 0
};

}  // namespace mirto
