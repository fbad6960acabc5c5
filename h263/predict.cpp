#include "h263/predict.h"

namespace vzr::h263 {

// A block that begins a macroblock before the plane, or at its end, holds nothing but copies of the edge.
predictor::predictor(const frmbuf& ref, const hpel_kernels& kernels)
    : kernels_(&kernels), y_(ref.y.origin), cb_(ref.u.origin), cr_(ref.v.origin) {
  assert(ref.y.border >= mb_size);
  const auto reach_of = [](const plane& samples, isize first) {
    return reach{usize{2} * samples.width, usize{2} * samples.height, samples.stride, first};
  };
  luma_ = reach_of(ref.y, -32);
  chroma_ = reach_of(ref.u, -16);
}

}  // namespace vzr::h263
