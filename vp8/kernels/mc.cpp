#include "vp8/kernels/mc.h"

#include "common/simd/simd.h"

namespace vzr::vp8 {
namespace {

using namespace simd;

// By fraction, for the samples at -2 to +3. These are magnitudes: the second and the fifth tap are negative.
constexpr u8 sixtap_filters[8][8] = {
    {0, 0, 128, 0, 0, 0},   {0, 6, 123, 12, 1, 0}, {2, 11, 108, 36, 8, 1}, {0, 9, 93, 50, 6, 0},
    {3, 16, 77, 77, 16, 3}, {0, 6, 50, 93, 9, 0},  {1, 8, 36, 108, 11, 2}, {0, 1, 12, 123, 6, 0},
};

// One direction of an interpolation: weighs `Taps` consecutive samples, of which the first lies `lead` before the
// whole-sample position.
template <int Taps>
class filter {
 public:
  static constexpr int lead = Taps / 2 - 1;

  VZR_INLINE explicit filter(usize fraction) : filter(sixtap_filters[fraction]) {}

  // The whole sum can exceed 16 bits, but neither half of it does, and saturation only cuts what packing cuts anyway.
  template <int N>
  VZR_INLINE vec<u8, N> operator()(const vec<u8, N>* s) const {
    auto near = dot2(s[lead - 1], s[lead], near_);
    if constexpr (Taps == 6) near = dot2_add(near, s[0], s[5], outer_);
    return round_pack_u8<7>(add_sat(near, dot2(s[lead + 1], s[lead + 2], far_)));
  }

 private:
  VZR_INLINE explicit filter(const u8* taps)
      : near_(taps[1], taps[2]), far_(taps[3], taps[4]), outer_(taps[0], taps[5]) {}

  weight_pair<-1, 1> near_;
  weight_pair<1, -1> far_;
  weight_pair<1, 1> outer_;
};

template <>
class filter<2> {
 public:
  static constexpr int lead = 0;

  VZR_INLINE explicit filter(usize fraction) : weights_(static_cast<int>(8 - fraction), static_cast<int>(fraction)) {}

  template <int N>
  VZR_INLINE vec<u8, N> operator()(const vec<u8, N>* s) const {
    return round_pack_u8<3>(dot2(s[0], s[1], weights_));
  }

 private:
  weight_pair<> weights_;
};

template <>
class filter<1> {
 public:
  static constexpr int lead = 0;

  VZR_INLINE explicit filter(usize /*fraction*/) {}

  template <int N>
  VZR_INLINE vec<u8, N> operator()(const vec<u8, N>* s) const {
    return s[0];
  }
};

// Both passes in one: the rows that the vertical filter needs slide through registers.
template <int Width, int XTaps, int YTaps>
VZR_INLINE void filter_block(u8* dst, const u8* src, isize stride, int rows, const filter<XTaps>& horizontal,
                             const filter<YTaps>& vertical) {
  using row = vec<u8, std::max(Width, 8)>;
  constexpr int kept = YTaps - 1, batch = 4;

  src -= vertical.lead * stride + horizontal.lead;
  const auto next_row = [&]() VZR_INLINE_LAMBDA {
    row samples[XTaps];
    VZR_UNROLL
    for (int i = 1; i < XTaps; ++i) samples[i] = row::load(src + i);
    samples[0] = load_and_step<row::lanes>(src, stride);
    return horizontal(samples);
  };

  row window[kept + batch];
  VZR_UNROLL
  for (int y = 0; y < kept; ++y) window[y] = next_row();
  do {
    VZR_UNROLL
    for (int y = 0; y < batch; ++y) {
      window[kept + y] = next_row();
      if constexpr (Width == 4) {
        store_rows<4>(dst, stride, vertical(window + y));
        dst += stride;
      } else {
        store_and_step(dst, stride, vertical(window + y));
      }
    }
    VZR_UNROLL
    for (int y = 0; y < kept; ++y) window[y] = window[batch + y];
  } while (rows -= batch);
}

template <int Width, int XTaps, int YTaps>
void interpolate(u8* dst, const u8* src, isize stride, int rows, usize x_fraction, usize y_fraction, isize next_plane) {
  const filter<XTaps> horizontal(x_fraction);
  const filter<YTaps> vertical(y_fraction);
  for (;; dst += next_plane, src += std::exchange(next_plane, 0)) {
    filter_block<Width>(dst, src, stride, rows, horizontal, vertical);
    if (Width == 16 || next_plane == 0) break;
  }
}

// Odd fractions have no outer taps. Only chroma has them, whose blocks are at most 8 wide.
constexpr int taps_of(bool bilinear, int width, int fraction) {
  if (fraction == 0) return 1;
  if (bilinear) return 2;
  return fraction % 2 != 0 && width < 16 ? 4 : 6;
}

template <bool Bilinear, int Width, int... I>
constexpr std::array<mc_kernel, 64> kernels_of_width(std::integer_sequence<int, I...>) {
  return {interpolate<Width, taps_of(Bilinear, Width, I % 8), taps_of(Bilinear, Width, I / 8)>...};
}

template <bool Bilinear>
constexpr mc_kernels make_kernels() {
  constexpr std::make_integer_sequence<int, 64> phases;
  return {kernels_of_width<Bilinear, 4>(phases), kernels_of_width<Bilinear, 8>(phases),
          kernels_of_width<Bilinear, 16>(phases)};
}

}  // namespace

constexpr mc_kernels mc_6t = make_kernels<false>();
constexpr mc_kernels mc_2t = make_kernels<true>();

}  // namespace vzr::vp8
