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
// whole-sample position. The weights add up to 1 << shift.
template <int Taps>
class filter {
 public:
  static constexpr int lead = Taps / 2 - 1, shift = 7;

  VZR_INLINE explicit filter(usize fraction) : filter(sixtap_filters[fraction]) {}

  // The whole sum can exceed 16 bits, but neither half of it does, and saturation only cuts what packing cuts anyway.
  template <int N>
  VZR_INLINE vec<i16, N> sum(const vec<u8, N>* s) const {
    auto near = dot2(s[lead - 1], s[lead], near_);
    if constexpr (Taps == 6) near = dot2_add(near, s[0], s[5], outer_);
    return add_sat(near, dot2(s[lead + 1], s[lead + 2], far_));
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
  static constexpr int lead = 0, shift = 3;

  VZR_INLINE explicit filter(usize fraction) : weights_(static_cast<int>(8 - fraction), static_cast<int>(fraction)) {}

  template <int N>
  VZR_INLINE vec<i16, N> sum(const vec<u8, N>* s) const {
    return dot2(s[0], s[1], weights_);
  }

 private:
  weight_pair<> weights_;
};

// A whole-sample position needs no filter.
template <>
struct filter<1> {
  static constexpr int lead = 0;

  VZR_INLINE explicit filter(usize /*fraction*/) {}
};

template <int Lanes, int Taps>
VZR_INLINE vec<i16, Lanes> sum_across(const filter<Taps>& horizontal, const u8* first) {
  vec<u8, Lanes> samples[Taps];
  VZR_UNROLL
  for (int i = 0; i < Taps; ++i) samples[i] = vec<u8, Lanes>::load(first + i - horizontal.lead);
  return horizontal.sum(samples);
}

// The two shapes of a row: one of luma, or one of U beside one of V.

template <int Width>
struct luma_row {
  static constexpr bool has_odd_fractions = false;
  using samples = vec<u8, std::max(Width, 8)>;

  template <int Taps>
  static VZR_INLINE samples load(const u8* src, isize /*to_v*/, const filter<Taps>& horizontal) {
    if constexpr (Taps == 1) {
      return samples::load(src);
    } else {
      return round_pack_u8<filter<Taps>::shift>(sum_across<samples::lanes>(horizontal, src));
    }
  }

  static VZR_INLINE void store(u8* dst, isize /*to_v*/, samples row) {
    if constexpr (Width == 4) {
      store_rows<4>(dst, 0, row);
    } else {
      row.store(dst);
    }
  }
};

template <int Width>
struct chroma_row {
  static constexpr bool has_odd_fractions = true;
  using samples = u8x16;

  template <int Taps>
  static VZR_INLINE samples load(const u8* src, isize to_v, const filter<Taps>& horizontal) {
    if constexpr (Taps == 1) {
      return load_rows<8, 2>(src, to_v);
    } else {
      return round_pack_u8<filter<Taps>::shift>(
          combine(sum_across<8>(horizontal, src), sum_across<8>(horizontal, src + to_v)));
    }
  }

  static VZR_INLINE void store(u8* dst, isize to_v, samples row) {
    if constexpr (Width == 4) {
      store_unaligned(dst, lane<0>(as<u32>(row)));
      store_unaligned(dst + to_v, lane<2>(as<u32>(row)));
    } else {
      store_rows<8, 2>(dst, to_v, row);
    }
  }
};

// Both passes in one: the rows that the vertical filter needs slide through registers.
template <class Row, int XTaps, int YTaps>
void interpolate(u8* dst, const u8* src, isize stride, int rows, usize x_fraction, usize y_fraction, isize to_v) {
  constexpr int kept = YTaps - 1, batch = 4;
  const filter<XTaps> horizontal(x_fraction);
  const filter<YTaps> vertical(y_fraction);

  src -= vertical.lead * stride;
  typename Row::samples window[kept + batch];
  VZR_UNROLL
  for (int y = 0; y < kept; ++y, src += stride) window[y] = Row::load(src, to_v, horizontal);
  do {
    VZR_UNROLL
    for (int y = 0; y < batch; ++y, src += stride, dst += stride) {
      window[kept + y] = Row::load(src, to_v, horizontal);
      if constexpr (YTaps == 1) {
        Row::store(dst, to_v, window[y]);
      } else {
        Row::store(dst, to_v, round_pack_u8<filter<YTaps>::shift>(vertical.sum(window + y)));
      }
    }
    VZR_UNROLL
    for (int y = 0; y < kept; ++y) window[y] = window[batch + y];
  } while (rows -= batch);
}

// The six-tap filters of odd fractions have no outer taps.
template <bool Bilinear, class Row>
constexpr int taps_of(int fraction) {
  if (fraction == 0) return 1;
  if (Bilinear) return 2;
  return fraction % 2 != 0 && Row::has_odd_fractions ? 4 : 6;
}

template <bool Bilinear, class Row>
constexpr mc_phases phases_of = []<int... I>(std::integer_sequence<int, I...>) {
  return mc_phases{{interpolate<Row, taps_of<Bilinear, Row>(I % 8), taps_of<Bilinear, Row>(I / 8)>...}};
}
(std::make_integer_sequence<int, 64>{});

template <bool Bilinear>
constexpr mc_kernels kernels_of = {
    .luma = {phases_of<Bilinear, luma_row<4>>, phases_of<Bilinear, luma_row<8>>, phases_of<Bilinear, luma_row<16>>},
    .chroma = {phases_of<Bilinear, chroma_row<4>>, phases_of<Bilinear, chroma_row<8>>}};

}  // namespace

constexpr mc_kernels mc_6t = kernels_of<false>;
constexpr mc_kernels mc_2t = kernels_of<true>;

}  // namespace vzr::vp8
