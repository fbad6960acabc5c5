/*
 * Builds the sixteen quarter-sample predictors for 16x16 and 8x8 blocks from one 8-tap half-sample
 * filter. Quarter positions average the half sample with the nearer whole one. Positions off the
 * grid in both directions filter the rows into a buffer first and then its columns. Templates fix
 * mode, size and phase for each kernel, and make_kernels lays them out in the tables that callers
 * index.
 */
#include "mpeg4/kernels/qpel.h"

#include <array>

#include "common/simd/simd.h"
#include "h263/kernels/mc.h"

namespace vzr::mpeg4 {
namespace {

using namespace simd;

enum class mode { put, put_rounding_down, average };

// Which of the samples 0 to `size` of a line stands at `index`.
constexpr int mirrored(int index, int size) {
  // For size 8, -1 gives 0 and -3 gives 2, while 9 gives 8 and 11 gives 6. The filter thus never
  // needs a sample outside 0 to 8.
  return index < 0 ? -1 - index : index > size ? 2 * size + 1 - index : index;
}

// The value `Phase` quarters of the way from taps[3] to taps[4].
template <mode Mode, int Phase, class Samples>
VZR_INLINE Samples interpolate(const Samples (&taps)[8]) {
  constexpr bool round_down = Mode == mode::put_rounding_down;
  auto sum = dot2<-1, 3>(taps[0], taps[1]);
  sum = dot2_add<-6, 20>(sum, taps[2], taps[3]);
  sum = dot2_add<20, -6>(sum, taps[4], taps[5]);
  sum = dot2_add<3, -1>(sum, taps[6], taps[7]);
  // The weights add up to 32, hence the shift by 5. Taking 1 off the sum turns only ties: 48 / 32
  // = 1.5 gives 2, but 47 gives 1.
  const Samples half = round_pack_u8<5>(round_down ? sum - 1 : sum);
  if constexpr (Phase == 2) return half;
  const Samples whole = taps[Phase == 1 ? 3 : 4];
  return round_down ? avg_down(half, whole) : avg_up(half, whole);
}

// ---- Along rows: a vector holds one row of 16 or two rows of 8 ----

template <int Size>
VZR_INLINE u8x16 load_lines(const u8* src, isize stride) {
  if constexpr (Size == 16) {
    return u8x16::load(src);
  } else {
    return load_rows<8, 2>(src, stride);
  }
}

template <int Size>
VZR_INLINE void store_lines(u8* dst, isize stride, u8x16 lines) {
  if constexpr (Size == 16) {
    lines.store(dst);
  } else {
    store_rows<8, 2>(dst, stride, lines);
  }
}

// Gives each lane the sample `Offset` to its right, from lines that were loaded `First` samples in.
template <int Size, int First, int Offset>
VZR_INLINE u8x16 tap(u8x16 lines) {
  static constexpr auto source = [] {
    std::array<u8, 16> lanes{};
    // For size 8, `First` 1 and `Offset` 4, lane 7 wants sample 11, mirrored to 6, which lies in
    // lane 5 of lines loaded one sample in. Adding i / Size * Size keeps the second row of 8 in
    // its own half.
    for (int i = 0; i < 16; ++i) lanes[i] = i / Size * Size + mirrored(i % Size + Offset, Size) - First;
    return lanes;
  }();
  return lookup(lines, u8x16::load(source.data()));
}

template <mode Mode, int Size, int Phase>
VZR_NOINLINE void filter_rows(u8* dst, isize dst_stride, const u8* src, isize src_stride, int rows) {
  // Two rows of 8 are done at a time, so an odd `rows` reads and writes one row more.
  constexpr int step = 16 / Size;
  for (; rows > 0; rows -= step, dst += step * dst_stride, src += step * src_stride) {
    // Together the two loads cover samples 0 to `Size`. Taps to the left come from `left` and
    // those to the right from `right`, so no lookup leaves its vector.
    const u8x16 left = load_lines<Size>(src, src_stride), right = load_lines<Size>(src + 1, src_stride);
    u8x16 lines =
        interpolate<Mode, Phase>({tap<Size, 0, -3>(left), tap<Size, 0, -2>(left), tap<Size, 0, -1>(left), left, right,
                                  tap<Size, 1, 2>(right), tap<Size, 1, 3>(right), tap<Size, 1, 4>(right)});
    if constexpr (Mode == mode::average) lines = avg_up(lines, load_lines<Size>(dst, dst_stride));
    store_lines<Size>(dst, dst_stride, lines);
  }
}

// ---- Along columns ----

template <mode Mode, int Size, int Phase>
VZR_NOINLINE void filter_columns(u8* dst, isize dst_stride, const u8* src, isize src_stride) {
  using row = vec<u8, Size>;
  // Rows 0 to `Size`, all that the mirrored filter refers to.
  row rows[Size + 1];
  VZR_UNROLL
  for (int y = 0; y < 4; ++y, src += src_stride) rows[y] = row::load(src);

  VZR_UNROLL
  for (int y = 0; y < Size; ++y, dst += dst_stride, src += src_stride) {
    // Row y + 4 is the furthest one that line y needs. Past `Size` the mirror leads back to rows
    // already loaded, so nothing below the block's extra row is read.
    if (y + 4 <= Size) rows[y + 4] = row::load(src);
    row taps[8];
    VZR_UNROLL
    for (int i = 0; i < 8; ++i) taps[i] = rows[mirrored(y + i - 3, Size)];
    const row samples = interpolate<Mode, Phase>(taps);
    (Mode == mode::average ? avg_up(samples, row::load(dst)) : samples).store(dst);
  }
}

// ---- The sixteen positions ----

template <mode Mode, int Size, int DX, int DY>
void mc_qpel(u8* dst, isize dst_stride, const u8* ref, isize ref_stride) {
  if constexpr (DX == 0 && DY == 0) {
    // A whole-sample position involves no rounding, so both put modes can share hpel_put[0].
    const h263::hpel_kernels& whole = Mode == mode::average ? h263::hpel_average : h263::hpel_put[0];
    (Size == 16 ? whole.block16 : whole.block8)[0](dst, dst_stride, ref, ref_stride);
  } else if constexpr (DY == 0) {
    filter_rows<Mode, Size, DX>(dst, dst_stride, ref, ref_stride, Size);
  } else if constexpr (DX == 0) {
    filter_columns<Mode, Size, DY>(dst, dst_stride, ref, ref_stride);
  } else {
    // Room for 17 rows of 16, or for 10 rows of 8: the column filter needs 9, and filter_rows
    // writes them in pairs.
    alignas(16) u8 filtered[Size * Size + 16];
    // The first pass must not average, since `filtered` holds nothing yet. The column pass blends
    // with dst once, at the end.
    filter_rows<Mode == mode::average ? mode::put : Mode, Size, DX>(filtered, Size, ref, ref_stride, Size + 1);
    filter_columns<Mode, Size, DY>(dst, dst_stride, filtered, Size);
  }
}

template <mode Mode, int... Phase>
constexpr qpel_kernels make_kernels(std::integer_sequence<int, Phase...>) {
  // The inverse of qpel_phase: index 6 is x = 6 / 4 = 1 and y = 6 % 4 = 2.
  return {{mc_qpel<Mode, 16, Phase / 4, Phase % 4>...}, {mc_qpel<Mode, 8, Phase / 4, Phase % 4>...}};
}

constexpr std::make_integer_sequence<int, 16> all_phases;

}  // namespace

constinit const qpel_kernels qpel_put[2] = {make_kernels<mode::put>(all_phases),
                                            make_kernels<mode::put_rounding_down>(all_phases)};
constinit const qpel_kernels qpel_average = make_kernels<mode::average>(all_phases);

}  // namespace vzr::mpeg4
