// Real-input FFTs through FFTW, of the lengths the sweep analysis uses, with buffers aligned
// as FFTW wants them.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>

namespace mirto::measure {

// The smallest even length >= `atLeast` whose only prime factors are 2, 3 and 5: lengths that
// FFTW transforms about as fast as powers of two.
std::size_t fastFftLength(std::size_t atLeast);

// An array of `size` values in memory FFTW allocated; zeroed where asked.
template <typename T>
class FftArray {
 public:
  explicit FftArray(std::size_t size, bool zeroed = true);
  T* data() { return values_.get(); }
  const T* data() const { return values_.get(); }
  T& operator[](std::size_t i) { return values_[i]; }
  const T& operator[](std::size_t i) const { return values_[i]; }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(T* values) const;
  };
  std::unique_ptr<T[], Free> values_;
  std::size_t size_;
};

using RealArray = FftArray<double>;
using ComplexArray = FftArray<std::complex<double>>;

// The forward and the inverse transform of one even length. Neither scales: an inverse after a
// forward gives the input times the length.
class RealFft {
 public:
  explicit RealFft(std::size_t length);
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  std::size_t length() const { return length_; }
  std::size_t bins() const { return length_ / 2 + 1; }
  // `samples` holds length() values, `spectrum` bins() values.
  void forward(const RealArray& samples, ComplexArray& spectrum) const;
  // Overwrites `spectrum`.
  void inverse(ComplexArray& spectrum, RealArray& samples) const;

 private:
  std::size_t length_;
  void* forwardPlan_;
  void* inversePlan_;
};

// The transforms of `length`, planned once per process: a plan keeps the twiddle factors that
// planning computes, which cost as much as a transform of a million points.
const RealFft& fftOfLength(std::size_t length);

// Drops every plan made so far, and the memory of its tables: the next transform of a length
// plans it again, as the first measurement of a run does.
void forgetFftPlans();

}  // namespace mirto::measure
