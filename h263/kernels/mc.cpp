/*
 * Builds tables of prediction kernels at compile time, one for each combination of rounding, block
 * shape and half-sample phase. The kernels share one row loop, which takes the horizontal step as
 * it loads a row and the vertical step between that row and the one before it. Averaging with what
 * stands at the destination comes last, so a bidirectional prediction must have its first half
 * written before. The run copies at the end serve macroblocks that need no interpolation.
 */
#include "h263/kernels/mc.h"

#include "common/simd/simd.h"

namespace vzr::h263 {
namespace {

using namespace simd;

enum class mode { put, put_rounding_down, average };

template <mode Mode, int Width>
VZR_INLINE vec<u8, Width> mean_of_two(vec<u8, Width> a, vec<u8, Width> b) {
  // The average mode rounds up here too; its mean with the destination is a separate, later step.
  return Mode == mode::put_rounding_down ? avg_down(a, b) : avg_up(a, b);
}

// The next row after the horizontal step of the phase: samples, or sums of two if a vertical step follows. Rounding
// down adds its 1 to every other row of sums, of which each mean takes one.
template <mode Mode, int Width, int DX, int DY>
VZR_INLINE auto next_row(const u8*& ref, const u8*& ref_right, isize stride, int y) {
  if constexpr (DX == 0) {
    return load_and_step<Width>(ref, stride);
  } else {
    const auto left = load_and_step<Width>(ref, stride), right = load_and_step<Width>(ref_right, stride);
    if constexpr (DY == 0) {
      return mean_of_two<Mode>(left, right);
    } else {
      // The sums of rows y and y + 1 are added later, and exactly one of the two is odd, so the
      // total gains 1 rather than 2. Samples 1, 1, 2, 2 sum to 6: rounding down gives (6 + 1) >> 2
      // = 1, where the usual rounding gives (6 + 2) >> 2 = 2.
      return add_wide(left, right) + (Mode == mode::put_rounding_down && y % 2);
    }
  }
}

template <mode Mode, int Size, int DX, int DY>
VZR_INLINE void predict(u8* dst, isize dst_stride, const u8* ref, isize ref_stride) {
  const u8* ref_right = ref + 1;
  decltype(next_row<Mode, Size, DX, DY>(ref, ref_right, 0, 0)) upper = {};
  // Only a vertical phase reads a row ahead, so Size + 1 rows are read there and Size otherwise.
  // Each row then serves twice, first as `lower` and then as `upper`.
  if constexpr (DY) upper = next_row<Mode, Size, DX, DY>(ref, ref_right, ref_stride, 0);
  VZR_UNROLL
  for (int y = 0; y < Size; ++y) {
    const auto lower = next_row<Mode, Size, DX, DY>(ref, ref_right, ref_stride, y + DY);
    vec<u8, Size> samples;
    if constexpr (!DY) {
      samples = lower;
    } else if constexpr (!DX) {
      samples = mean_of_two<Mode>(upper, lower);
    } else {
      samples = Mode == mode::put_rounding_down ? shift_pack_u8<2>(upper + lower) : round_pack_u8<2>(upper + lower);
    }
    if constexpr (Mode == mode::average) samples = avg_up(samples, vec<u8, Size>::load(dst));
    store_and_step(dst, dst_stride, samples);
    upper = lower;
  }
}

template <mode Mode, int Size, int DX, int DY>
void mc_hpel(u8* dst, isize dst_stride, const u8* ref, isize ref_stride) {
  predict<Mode, Size, DX, DY>(dst, dst_stride, ref, ref_stride);
}

template <mode Mode, int DX, int DY>
void mc_hpel_chroma(u8* dst_cb, u8* dst_cr, isize dst_stride, const u8* ref_cb, const u8* ref_cr, isize ref_stride) {
  predict<Mode, 8, DX, DY>(dst_cb, dst_stride, ref_cb, ref_stride);
  predict<Mode, 8, DX, DY>(dst_cr, dst_stride, ref_cr, ref_stride);
}

template <mode Mode>
constexpr hpel_kernels make_kernels() {
  constexpr mode whole = Mode == mode::average ? Mode : mode::put;  // a copy does not round
  hpel_kernels kernels = {
      {mc_hpel<whole, 16, 0, 0>, mc_hpel<Mode, 16, 0, 1>, mc_hpel<Mode, 16, 1, 0>, mc_hpel<Mode, 16, 1, 1>},
      {mc_hpel<whole, 8, 0, 0>, mc_hpel<Mode, 8, 0, 1>, mc_hpel<Mode, 8, 1, 0>, mc_hpel<Mode, 8, 1, 1>},
      {mc_hpel_chroma<whole, 0, 0>, mc_hpel_chroma<Mode, 0, 1>, mc_hpel_chroma<Mode, 1, 0>, mc_hpel_chroma<Mode, 1, 1>},
      {},
  };
  for (int x = 0; x < 4; ++x) {
    for (int y = 0; y < 4; ++y) {
      // Chroma has half the resolution, so an x of 2 is one whole luma sample but half a chroma
      // sample. It takes the whole-sample luma kernel and the half-sample chroma kernel. The
      // tables copied from here must be filled first.
      kernels.macroblock[macroblock_phase(x, y)] = {kernels.block16[hpel_phase(x, y)],
                                                    kernels.chroma[hpel_phase(x != 0, y != 0)]};
    }
  }
  return kernels;
}

template <int Width, int Rows>
VZR_INLINE void copy_block(u8* dst, const u8* ref, isize stride) {
  VZR_UNROLL
  for (int y = 0; y < Rows; ++y) store_and_step(dst, stride, load_and_step<Width>(ref, stride));
}

}  // namespace

constinit const hpel_kernels hpel_put[2] = {make_kernels<mode::put>(), make_kernels<mode::put_rounding_down>()};
constinit const hpel_kernels hpel_average = make_kernels<mode::average>();

void copy_luma_run(u8* dst, const u8* ref, isize stride, int mbs) {
  for (; mbs > 0; --mbs, dst += 16, ref += 16) copy_block<16, 16>(dst, ref, stride);
}

void copy_chroma_run(u8* dst, const u8* ref, isize stride, int mbs) {
  // Two neighbouring 8x8 blocks go as one 16-wide copy. Five macroblocks take two such copies, and
  // the pointers then stand at the fifth, which is copied alone.
  for (; mbs >= 2; mbs -= 2, dst += 16, ref += 16) copy_block<16, 8>(dst, ref, stride);
  if (mbs) copy_block<8, 8>(dst, ref, stride);
}

}  // namespace vzr::h263
