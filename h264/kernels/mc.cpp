// Local aggregates of vectors are not const here: GCC would then keep them in memory.
#include "h264/kernels/mc.h"

#include "common/simd/simd.h"
#include "h264/kernels/six_tap.h"

namespace vzr::h264 {
namespace {

using namespace simd;

// A row of a block. One of fewer than 8 samples is computed as 8 and cut when it is stored.
template <int Width>
using row = vec<u8, std::max(Width, 8)>;

// Takes a block's rows from top to bottom.
template <int Width, blend How>
struct row_writer {
  u8* dst;
  isize stride;

  VZR_INLINE void write(row<Width> samples) {
    if constexpr (How == blend::average && Width >= 8) samples = avg_up(samples, row<Width>::load(dst));
    if constexpr (How == blend::average && Width < 8) samples = avg_up(samples, load_rows<Width>(dst));
    if constexpr (Width >= 8) {
      store_and_step(dst, stride, samples);
    } else {
      store_lane_and_step<0>(dst, stride, as<narrow_row<Width>>(samples));
    }
  }
};

// Calls `step` once per row, `Group` rows to a turn of the loop: a window of rows then slides without being moved.
template <int Group, class Step>
VZR_INLINE void for_rows(int height, Step step) {
  do {
    VZR_UNROLL
    for (int y = 0; y < Group; ++y) step();
  } while ((height -= Group) > 0);
}

// ---- Luma. The letters are those of Figure 8-4. ----

// A quarter sample is the mean of the half sample and its neighbour before (phase 1) or after (phase 3) it.
template <int Phase, class Row>
VZR_INLINE Row towards(Row half, Row before, Row after) {
  return Phase == 2 ? half : avg_up(half, Phase == 1 ? before : after);
}

// G, a, b, c.
template <int Width, blend How, int DX>
void mc_horizontal(u8* dst, isize dst_stride, const u8* src, isize src_stride, int height) {
  using samples = row<Width>;
  row_writer<Width, How> out{dst, dst_stride};
  for_rows<Width == 16 ? 8 : 4>(height, [&]() VZR_INLINE_LAMBDA {
    if constexpr (DX == 0) {
      out.write(load_and_step<samples::lanes>(src, src_stride));
    } else {
      six_rows<samples> taps = taps_along<samples>(src, src_stride);
      out.write(towards<DX>(half_sample(six_tap(taps.rows)), taps.rows[2], taps.rows[3]));
    }
  });
}

// d, h, n.
template <int Width, blend How, int DY>
void mc_vertical(u8* dst, isize dst_stride, const u8* src, isize src_stride, int height) {
  row_writer<Width, How> out{dst, dst_stride};
  column_filter<row<Width>> column(src, src_stride);
  for_rows<Width == 16 ? 8 : 4>(height, [&]() VZR_INLINE_LAMBDA {
    const row<Width> half = half_sample(column.next());
    out.write(towards<DY>(half, column.before(), column.after()));
  });
}

// e, g, p, r: the mean of the horizontal half samples of `across` and the vertical ones of `down`.
template <int Width, blend How>
VZR_NOINLINE void mean_of_halves(u8* dst, isize dst_stride, const u8* across, isize src_stride, int height,
                                 const u8* down) {
  row_writer<Width, How> out{dst, dst_stride};
  column_filter<row<Width>> column(down, src_stride);
  for_rows<Width == 16 ? 8 : 4>(height, [&]() VZR_INLINE_LAMBDA {
    auto taps = taps_along<row<Width>>(across, src_stride);
    out.write(avg_up(half_sample(six_tap(taps.rows)), half_sample(column.next())));
  });
}

template <int Width, blend How, int DX, int DY>
void mc_diagonal(u8* dst, isize dst_stride, const u8* src, isize src_stride, int height) {
  mean_of_halves<Width, How>(dst, dst_stride, src + DY / 2 * src_stride, src_stride, height, src + DX / 2);
}

// The centre sample, or its mean with one of the half samples that the first pass made.
template <int Phase, class Sums>
VZR_INLINE auto second_pass(const six_rows<Sums>& sums) {
  return towards<Phase>(centre_sample(sums.rows), half_sample(sums.rows[2]), half_sample(sums.rows[3]));
}

// f, j, q: along the rows first, which yields b and s on the way.
template <int Width, blend How, int DY>
void mc_centre_rows_first(u8* dst, isize dst_stride, const u8* src, isize src_stride, int height) {
  row_writer<Width, How> out{dst, dst_stride};
  six_rows<i16x8> left, right;  // a window of register pairs would stay in memory
  src -= luma_reach_before * src_stride;
  const auto filter_row = [&]() VZR_INLINE_LAMBDA {
    auto sums = six_tap(taps_along<row<Width>>(src, src_stride).rows);
    if constexpr (Width == 16) {
      left.push(sums.lo), right.push(sums.hi);
    } else {
      left.push(sums);
    }
  };
  for_rows<5>(5, filter_row);
  for_rows<Width == 16 ? 8 : 4>(height, [&]() VZR_INLINE_LAMBDA {
    filter_row();
    if constexpr (Width == 16) {
      out.write(second_pass<DY>(side_by_side(left, right)));
    } else {
      out.write(second_pass<DY>(left));
    }
  });
}

// i, j, k: down the columns first, which yields h and m on the way.
template <int Width, blend How, int DX>
void mc_centre_columns_first(u8* dst, isize dst_stride, const u8* src, isize src_stride, int height) {
  row_writer<Width, How> out{dst, dst_stride};
  column_filter<u8x16> first(src - luma_reach_before, src_stride);
  if constexpr (Width == 16) {
    column_filter<u8x8> rest(src - luma_reach_before + 16, src_stride);
    for_rows<4>(height, [&]() VZR_INLINE_LAMBDA {
      i16x16 sums = first.next();
      out.write(second_pass<DX>(side_by_side(shifted_sums(sums.lo, sums.hi), shifted_sums(sums.hi, rest.next()))));
    });
  } else {
    for_rows<4>(height, [&]() VZR_INLINE_LAMBDA {
      i16x16 sums = first.next();
      out.write(second_pass<DX>(shifted_sums(sums.lo, sums.hi)));
    });
  }
}

template <int Width, blend How, int DX, int DY>
constexpr luma_mc_kernel luma_kernel() {
  if constexpr (DY == 0) {
    return mc_horizontal<Width, How, DX>;
  } else if constexpr (DX == 0) {
    return mc_vertical<Width, How, DY>;
  } else if constexpr (DX != 2 && DY != 2) {
    return mc_diagonal<Width, How, DX, DY>;
  } else if constexpr (DX == 2 && (DY != 2 || Width == 16)) {
    return mc_centre_rows_first<Width, How, DY>;
  } else {
    return mc_centre_columns_first<Width, How, DX>;
  }
}

// ---- Chroma ----

// One row of both planes: one after the other, or, of narrow blocks, interleaved in half a register.
template <int Width>
struct chroma_row {
  static constexpr int parts = Width == 8 ? 2 : 1;
  u8x8 here[parts], right[parts];

  // Moves both pointers to the next row.
  VZR_INLINE chroma_row(const u8*& cb, const u8*& cr, isize stride) {
    if constexpr (Width == 8) {
      right[0] = u8x8::load(cb + 1), here[0] = load_and_step<8>(cb, stride);
      right[1] = u8x8::load(cr + 1), here[1] = load_and_step<8>(cr, stride);
    } else {
      const u8x16 both = zip(load_and_step<8>(cb, stride), load_and_step<8>(cr, stride));
      here[0] = low(both), right[0] = low(extract<2>(both, both));
    }
  }
};

template <int Width, blend How>
void mc_chroma(u8* dst_cb, u8* dst_cr, isize dst_stride, const u8* cb, const u8* cr, isize src_stride, int height,
               motion_vector mv) {
  using source = chroma_row<Width>;
  constexpr int group = Width == 8 ? 4 : 2;
  row_writer<Width, How> out_cb{dst_cb, dst_stride}, out_cr{dst_cr, dst_stride};
  const auto next_row = [&]() VZR_INLINE_LAMBDA { return source(cb, cr, src_stride); };
  const auto write = [&](auto part) VZR_INLINE_LAMBDA {
    if constexpr (Width == 8) {
      out_cb.write(part(0));
      out_cr.write(part(1));
    } else {
      const u8x8 both = part(0);
      out_cb.write(unzip_even(both, both));
      out_cr.write(unzip_odd(both, both));
    }
  };

  const int dx = mv.x & 7, dy = mv.y & 7;
  if (dy == 0) {
    if (dx == 0) {
      return for_rows<group>(height, [&]() VZR_INLINE_LAMBDA {
        out_cb.write(load_and_step<8>(cb, src_stride));
        out_cr.write(load_and_step<8>(cr, src_stride));
      });
    }
    weight_pair<> weights(8 - dx, dx);
    return for_rows<group>(height, [&]() VZR_INLINE_LAMBDA {
      source line = next_row();
      write([&](int i) VZR_INLINE_LAMBDA { return round_pack_u8<3>(dot2(line.here[i], line.right[i], weights)); });
    });
  }

  source upper = next_row();
  if (dx == 0) {
    weight_pair<> weights(8 - dy, dy);
    return for_rows<group>(height, [&]() VZR_INLINE_LAMBDA {
      source lower = next_row();
      write([&](int i) VZR_INLINE_LAMBDA { return round_pack_u8<3>(dot2(upper.here[i], lower.here[i], weights)); });
      upper = lower;
    });
  }
  weight_pair<> above((8 - dx) * (8 - dy), dx * (8 - dy)), below((8 - dx) * dy, dx * dy);
  for_rows<group>(height, [&]() VZR_INLINE_LAMBDA {
    source lower = next_row();
    write([&](int i) VZR_INLINE_LAMBDA {
      return round_pack_u8<6>(
          dot2_add(dot2(upper.here[i], upper.right[i], above), lower.here[i], lower.right[i], below));
    });
    upper = lower;
  });
}

template <int Width, blend How, int... Phase>
constexpr mc_kernels kernels_of(std::integer_sequence<int, Phase...>) {
  return {{luma_kernel<Width, How, Phase % 4, Phase / 4>()...}, mc_chroma<Width / 2, How>};
}

template <int Width, blend How>
constexpr mc_kernels kernels = kernels_of<Width, How>(std::make_integer_sequence<int, 16>{});

}  // namespace

constinit const mc_kernels mc_table[2][3] = {
    {kernels<4, blend::put>, kernels<8, blend::put>, kernels<16, blend::put>},
    {kernels<4, blend::average>, kernels<8, blend::average>, kernels<16, blend::average>},
};

}  // namespace vzr::h264
