#include "h263/kernels/mc.h"

#include "common/simd/simd.h"

namespace vzr::h263 {
namespace {

using namespace simd;

enum class mode { put, put_rounding_down, average };

// A cursor over the rows of a block.
template <int Width, class Sample>
struct block_rows {
  using row = vec<u8, Width>;
  Sample* at;
  isize stride;

  VZR_INLINE row peek(int dx) const { return row::load(at + dx); }
  VZR_INLINE row next() { return row::load(std::exchange(at, at + stride)); }
  VZR_INLINE void put(row samples) { samples.store(std::exchange(at, at + stride)); }
};

template <mode Mode, class Row>
VZR_INLINE Row mean(Row a, Row b) {
  return Mode == mode::put_rounding_down ? avg_down(a, b) : avg_up(a, b);
}

// The sum of two samples as its halves, rounded both ways: the mean of four then needs no wider lanes.
template <class Row>
struct halved_sum {
  Row down, up;
};

// The sum of four is twice the `down` halves plus 0, 1 or 2 lost bits. Rounding to nearest counts them when both are
// set, rounding ties down when either is.
template <mode Mode, class Row>
VZR_INLINE Row mean(halved_sum<Row> a, halved_sum<Row> b) {
  const Row first = mean<Mode>(a.up, b.down), second = mean<Mode>(a.down, b.up);
  return Mode == mode::put_rounding_down ? max(first, second) : min(first, second);
}

// The next row, after the horizontal step of the phase.
template <mode Mode, int DX, int DY, class Source>
VZR_INLINE auto next_row(Source& ref) {
  if constexpr (DX == 0) {
    return ref.next();
  } else {
    const auto right = ref.peek(1), left = ref.next();
    if constexpr (DY == 0) {
      return mean<Mode>(left, right);
    } else {
      return halved_sum<typename Source::row>{avg_down(left, right), avg_up(left, right)};
    }
  }
}

template <mode Mode, int DX, int DY, int Rows, class Target, class Source>
VZR_INLINE void predict(Target dst, Source ref) {
  decltype(next_row<Mode, DX, DY>(ref)) upper = {};
  if constexpr (DY) upper = next_row<Mode, DX, DY>(ref);
  VZR_UNROLL
  for (int y = 0; y < Rows; ++y) {
    const auto lower = next_row<Mode, DX, DY>(ref);
    typename Source::row samples;
    if constexpr (DY) {
      samples = mean<Mode>(upper, lower);
    } else {
      samples = lower;
    }
    if constexpr (Mode == mode::average) samples = avg_up(samples, dst.peek(0));
    dst.put(samples);
    upper = lower;
  }
}

template <mode Mode, int Size, int DX, int DY>
void mc_hpel(u8* dst, isize dst_stride, const u8* ref, isize ref_stride) {
  predict<Mode, DX, DY, Size>(block_rows<Size, u8>{dst, dst_stride}, block_rows<Size, const u8>{ref, ref_stride});
}

template <mode Mode, int DX, int DY>
void mc_hpel_chroma(u8* dst_cb, u8* dst_cr, isize dst_stride, const u8* ref_cb, const u8* ref_cr, isize ref_stride) {
  predict<Mode, DX, DY, 8>(block_rows<8, u8>{dst_cb, dst_stride}, block_rows<8, const u8>{ref_cb, ref_stride});
  predict<Mode, DX, DY, 8>(block_rows<8, u8>{dst_cr, dst_stride}, block_rows<8, const u8>{ref_cr, ref_stride});
}

template <mode Mode>
constexpr hpel_kernels make_kernels() {
  constexpr mode whole = Mode == mode::average ? Mode : mode::put;  // a copy does not round
  return {
      {mc_hpel<whole, 16, 0, 0>, mc_hpel<Mode, 16, 0, 1>, mc_hpel<Mode, 16, 1, 0>, mc_hpel<Mode, 16, 1, 1>},
      {mc_hpel<whole, 8, 0, 0>, mc_hpel<Mode, 8, 0, 1>, mc_hpel<Mode, 8, 1, 0>, mc_hpel<Mode, 8, 1, 1>},
      {mc_hpel_chroma<whole, 0, 0>, mc_hpel_chroma<Mode, 0, 1>, mc_hpel_chroma<Mode, 1, 0>, mc_hpel_chroma<Mode, 1, 1>},
  };
}

template <int Width, int Rows>
VZR_INLINE void copy_block(u8* dst, const u8* ref, isize stride) {
  predict<mode::put, 0, 0, Rows>(block_rows<Width, u8>{dst, stride}, block_rows<Width, const u8>{ref, stride});
}

template <int Size>
VZR_INLINE void copy_run(u8* dst, const u8* ref, isize stride, int mbs) {
  for (; mbs >= 2; mbs -= 2, dst += 2 * Size, ref += 2 * Size) copy_block<2 * Size, Size>(dst, ref, stride);
  if (mbs) copy_block<Size, Size>(dst, ref, stride);
}

}  // namespace

constinit const hpel_kernels hpel_put[2] = {make_kernels<mode::put>(), make_kernels<mode::put_rounding_down>()};
constinit const hpel_kernels hpel_average = make_kernels<mode::average>();

void copy_luma_run(u8* dst, const u8* ref, isize stride, int mbs) { copy_run<16>(dst, ref, stride, mbs); }
void copy_chroma_run(u8* dst, const u8* ref, isize stride, int mbs) { copy_run<8>(dst, ref, stride, mbs); }

}  // namespace vzr::h263
