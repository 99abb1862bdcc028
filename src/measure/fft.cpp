#include "measure/fft.h"

#include <fftw3.h>

#include <cstring>
#include <new>
#include <map>
#include <stdexcept>

#include "console/shared_library.h"
#include "measure/sweep_analysis.h"

namespace mirto::measure {

namespace {

// FFTW's tables of codelets cost thousands of relocations at every start of the program, though
// most runs never measure: the library is loaded with the measuring code, at its first transform.
struct FftwLibrary {
  decltype(&fftw_plan_dft_r2c_1d) planForward = nullptr;
  decltype(&fftw_plan_dft_c2r_1d) planInverse = nullptr;
  decltype(&fftw_destroy_plan) destroyPlan = nullptr;
  decltype(&fftw_execute_dft_r2c) executeForward = nullptr;
  decltype(&fftw_execute_dft_c2r) executeInverse = nullptr;
};

std::unique_ptr<FftwLibrary> loadFftw() {
  SharedLibrary library{"libfftw3.so.3"};
  auto fftw = std::make_unique<FftwLibrary>();
  library.bind("fftw_plan_dft_r2c_1d", fftw->planForward);
  library.bind("fftw_plan_dft_c2r_1d", fftw->planInverse);
  library.bind("fftw_destroy_plan", fftw->destroyPlan);
  library.bind("fftw_execute_dft_r2c", fftw->executeForward);
  library.bind("fftw_execute_dft_c2r", fftw->executeInverse);
  return library.complete() ? std::move(fftw) : nullptr;
}

// Never destroyed at exit, as the library is never closed: a plan or an array that outlives
// this file's statics may still call into it on the way out.
const FftwLibrary& fftw() {
  static const FftwLibrary* const library = loadFftw().release();
  if (library == nullptr)
    throw MeasureRefusal{"measuring needs FFTW (Debian package libfftw3-double3), which is missing"};
  return *library;
}

// Must not be called with 0, which divides by 2 for ever; fastFftLength starts at 2.
bool hasOnlySmallFactors(std::size_t n) {
  for (std::size_t factor : {2u, 3u, 5u}) {
    while (n % factor == 0) n /= factor;
  }
  return n == 1;
}

// The standard lays out a complex<double> as two adjacent doubles, real part first, which is what
// fftw_complex is.
fftw_complex* asFftw(std::complex<double>* values) { return reinterpret_cast<fftw_complex*>(values); }

}  // namespace

std::size_t fastFftLength(std::size_t atLeast) {
  // Starts from an even number and steps by 2 to stay even. For 97 it tries 98, which keeps a
  // factor of 49, and then returns 100.
  std::size_t n = atLeast < 2 ? 2 : atLeast + (atLeast % 2);
  while (!hasOnlySmallFactors(n)) n += 2;
  return n;
}

// As FFTW aligns its own arrays for its vector instructions; taken with new, so that memory
// running out is a bad_alloc the program reports, not the assertion FFTW's allocator ends it with.
constexpr std::align_val_t FFT_ALIGNMENT{64};

template <typename T>
FftArray<T>::FftArray(std::size_t size, bool zeroed)
    : values_(static_cast<T*>(::operator new(sizeof(T) * (size == 0 ? 1 : size), FFT_ALIGNMENT))), size_(size) {
  if (zeroed) std::memset(static_cast<void*>(values_.get()), 0, sizeof(T) * size);
}

template <typename T>
void FftArray<T>::Free::operator()(T* values) const {
  ::operator delete(static_cast<void*>(values), FFT_ALIGNMENT);
}

// The member definitions are in this source file, so an array of another element type needs its
// own line here to link.
template class FftArray<double>;
template class FftArray<std::complex<double>>;

// Plans are made once per length with FFTW_ESTIMATE: measuring plans of a million points would
// take longer than the transforms they speed up. The plans take any aligned arrays of the length.
RealFft::RealFft(std::size_t length) : length_(length) {
  RealArray samples(length, false);
  ComplexArray spectrum(bins(), false);
  const int n = static_cast<int>(length);
  forwardPlan_ = fftw().planForward(n, samples.data(), asFftw(spectrum.data()), FFTW_ESTIMATE);
  inversePlan_ = fftw().planInverse(n, asFftw(spectrum.data()), samples.data(), FFTW_ESTIMATE);
  if (forwardPlan_ == nullptr || inversePlan_ == nullptr) throw std::runtime_error("no FFT plan");
}

RealFft::~RealFft() {
  fftw().destroyPlan(static_cast<fftw_plan>(forwardPlan_));
  fftw().destroyPlan(static_cast<fftw_plan>(inversePlan_));
}

namespace {

// Kept to the process's end, never destroyed at exit: the library their destructors call may
// already be unloaded by then, as it was loaded after the first plan's entry was made.
std::map<std::size_t, std::unique_ptr<RealFft>>& plans() {
  static auto* const planned = new std::map<std::size_t, std::unique_ptr<RealFft>>;
  return *planned;
}

}  // namespace

const RealFft& fftOfLength(std::size_t length) {
  auto& fft = plans()[length];
  if (!fft) fft = std::make_unique<RealFft>(length);
  return *fft;
}

void forgetFftPlans() { plans().clear(); }

void RealFft::forward(const RealArray& samples, ComplexArray& spectrum) const {
  fftw().executeForward(static_cast<fftw_plan>(forwardPlan_), const_cast<double*>(samples.data()),
                        asFftw(spectrum.data()));
}

void RealFft::inverse(ComplexArray& spectrum, RealArray& samples) const {
  fftw().executeInverse(static_cast<fftw_plan>(inversePlan_), asFftw(spectrum.data()), samples.data());
}

}  // namespace mirto::measure
