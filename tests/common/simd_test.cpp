// Each operation of the vector layer against its plain formula: the same test on both back ends.
#include "common/simd/simd.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

#include "support/random.h"

namespace vzr::test {
namespace {

using namespace simd;

constexpr int rounds = 300;
// Shared by the tests of this file, so the values that a test draws depend on which ran before it.
random_source source;

// The bounds are applied in 64 bits, where the formulas for narrow lanes have not wrapped.
template <class T>
constexpr i64 saturated(i64 value) {
  return std::clamp<i64>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
}

// Widens the lanes to 64 bits, so that vectors of different types can be compared with each other
// and with plain formulas.
template <class V>
std::vector<i64> lanes_of(V v) {
  typename V::lane_type lanes[V::lanes];
  v.store(lanes);
  return {lanes, lanes + V::lanes};
}

template <class V>
V random_vector() {
  using T = typename V::lane_type;
  T lanes[V::lanes];
  // Draws from the full range of the lane, so the operations must hold for extreme values too.
  source.fill(lanes, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
  return V::load(lanes);
}

using lanewise_formula = i64 (*)(i64 x, i64 y);

// The result may wrap in its lane, whose width is `result_bits`.
void expect_lanes(const char* name, const std::vector<i64>& x, const std::vector<i64>& y,
                  const std::vector<i64>& result, int result_bits, lanewise_formula formula) {
  ASSERT_EQ(result.size(), x.size()) << name;
  for (usize i = 0; i < x.size(); ++i) {
    // Both sides are cut to the lane's width and sign-extended. An unsigned byte of 200 thus
    // equals a formula's -56.
    ASSERT_EQ(sign_extend(result[i], result_bits), sign_extend(formula(x[i], y[i]), result_bits))
        << name << " of " << x[i] << " and " << y[i];
  }
}

template <class V, class Operation>
void check_lanewise(const char* name, Operation operation, lanewise_formula formula) {
  // A fatal assertion only leaves the function it stands in, so the loop has to ask whether one
  // has failed.
  for (int round = 0; round < rounds && !testing::Test::HasFatalFailure(); ++round) {
    const V a = random_vector<V>(), b = random_vector<V>();
    const auto result = operation(a, b);
    // The width comes from the result and not from V, because widening and narrowing operations
    // change it.
    expect_lanes(name, lanes_of(a), lanes_of(b), lanes_of(result), 8 * sizeof(typename decltype(result)::lane_type),
                 formula);
  }
}

// `operation` is an expression in the vectors a and b of type V, and `formula` one in their lanes x and y.
#define CHECK(operation, formula)                                                       \
  check_lanewise<V>(                                                                    \
      #operation, []([[maybe_unused]] V a, [[maybe_unused]] V b) { return operation; }, \
      []([[maybe_unused]] i64 x, [[maybe_unused]] i64 y) -> i64 { return formula; })

template <class V>
void check_arithmetic() {
  using T = typename V::lane_type;
  CHECK(a * b - (b << 3) + -a, x * y - y * 8 - x);
  // Shows that `and_not` inverts its second operand: with ~b there, b itself remains.
  CHECK((a >> 2) ^ and_not(a | 5, ~b), (x >> 2) ^ ((x | 5) & y));
  CHECK(select(gt(a, b), a + 1, b), x > y ? x + 1 : y);
  CHECK(negate_where(le(a, b), a), x <= y ? -x : x);
  // A comparison yields -1 in lanes where it holds. The weights 1, 2 and 4 tell the outcomes
  // apart: equal gives -3, greater -2 and less -4.
  CHECK(eq(a, b) + ge(a, b) * 2 + lt(a, b) * 4, -(x == y) - 2 * (x >= y) - 4 * (x < y));
  CHECK(min(a, b), std::min(x, y));
  CHECK(max(a, b), std::max(x, y));
  // Saturating sums are tested for lanes of 8 and 16 bits only.
  if constexpr (sizeof(T) < 4) {
    CHECK(add_sat(a, b), saturated<T>(x + y));
    CHECK(sub_sat(a, b), saturated<T>(x - y));
  }
  if constexpr (std::is_unsigned_v<T>) {
    CHECK(avg_up(a, b), (x + y + 1) >> 1);
    CHECK(avg_down(a, b), (x + y) >> 1);
    CHECK(abs_diff(a, b), std::abs(x - y));
  } else {
    // The lowest value wraps to itself, as 128 and -128 are the same byte; the comparison allows
    // for that.
    CHECK(abs(a), std::abs(x));
  }
}

TEST(simd, lanewise_arithmetic) {
  check_arithmetic<u8x8>();
  check_arithmetic<u8x16>();
  check_arithmetic<i8x16>();
  check_arithmetic<u16x8>();
  check_arithmetic<i16x16>();
  check_arithmetic<i32x4>();
}

template <class V>
void check_widening() {
  CHECK(add_wide(a, b), x + y);
  CHECK(sub_wide(a, b), x - y);
  // The accumulator comes first, so this is b + a * b with the sum in the wider lanes.
  CHECK(mla_wide(widen(b), a, b), y + x * y);
  CHECK(mls_wide(mul_wide(a, a), a, b), x * x - x * y);
  // The second call adds to the first: 1 - 5 = -4 for a and -127 + 20 = -107 for b.
  CHECK((dot2_add<-5, 20>(dot2<1, -127>(a, b), a, b)), -4 * x - 107 * y);
  if constexpr (sizeof(typename V::lane_type) == 1) {
    CHECK(sub_wide(add_wide(widen(a), a), b), 2 * x - y);
    // The outermost taps are 1 and the given ones follow inwards: 1, -5, 20, 20, -5, 1. The three
    // places of a add up to 1 + 20 + 1 = 22, and those of b to -5 + 20 - 5 = 10.
    CHECK((mirrored_taps<-5, 20>({a, b, a, b, b, a})), 22 * x + 10 * y);
    // The template gives the signs and the arguments the magnitudes, which may be known only at
    // run time.
    CHECK(dot2(a, b, weight_pair<-1, 1>(11, 123)), 123 * y - 11 * x);
  }
}

TEST(simd, widening) {
  check_widening<u8x8>();
  check_widening<u8x16>();
  check_widening<i16x4>();
  check_widening<i16x8>();
  using V = i8x16;
  // Signed bytes must keep their sign when widened.
  CHECK(widen(a), x);
}

template <class V>
void check_factor_set() {
  using factors = factor_set<3, 32767, 565>;
  CHECK(factors().mul<565>(a), 565 * x);
  CHECK((factors().dot2<32767, 3>(a, b)), 32767 * x + 3 * y);
  // The terms in b cancel, which leaves a sum that depends on a alone and on the sign of both
  // negated factors.
  CHECK((factors().dot2<565, -3>(a, b) + factors().dot2<-32767, 3>(a, b)), (565 - 32767) * x);
}

TEST(simd, factor_set) {
  check_factor_set<i16x4>();
  check_factor_set<i16x8>();
}

TEST(simd, rows_are_walked_by_their_stride) {
  const std::vector<u8> src = source.samples(64);
  std::vector<u8> dst(64), expected(64);
  const u8* from = &src[40];
  u8* to = &dst[1];
  // Both pointers are passed by reference and move by their stride after the access. `from` goes
  // from 40 to 10 and then 13, `to` from 1 to 21 and then 30.
  store_and_step(to, 20, load_and_step<16>(from, -30));
  store_and_step(to, 9, load_and_step<8>(from, 3));
  std::copy_n(&src[40], 16, &expected[1]);
  std::copy_n(&src[10], 8, &expected[21]);
  EXPECT_EQ(dst, expected);
  EXPECT_EQ(from, &src[13]);
  EXPECT_EQ(to, &dst[30]);

  // One lane of 2, 4 or 8 bytes, from whole and half registers.
  const auto lanes_at = [&]<class T, int N>(vec<T, N>, usize at) {
    T lanes[N];
    std::memcpy(lanes, &src[at], sizeof lanes);
    return vec<T, N>::load(lanes);
  };
  to = &dst[50];
  // Lane 2 of four-byte lanes loaded from 0 covers bytes 8 to 11, which is where the expected copy
  // below starts. The steps then lead from 50 to 43, 30, 55 and 58.
  store_lane_and_step<2>(to, -7, lanes_at(vec<u32, 4>{}, 0));
  store_lane_and_step<7>(to, -13, lanes_at(vec<u16, 8>{}, 16));
  store_lane_and_step<1>(to, 25, lanes_at(vec<u64, 2>{}, 32));
  store_lane_and_step<1>(to, 3, lanes_at(vec<u32, 2>{}, 48));
  std::copy_n(&src[8], 4, &expected[50]);
  std::copy_n(&src[30], 2, &expected[43]);
  std::copy_n(&src[40], 8, &expected[30]);
  std::copy_n(&src[52], 4, &expected[55]);
  EXPECT_EQ(dst, expected);
  EXPECT_EQ(to, &dst[58]);
}

template <class V>
void check_i16_scaling() {
  CHECK(pack_u8(a), saturated<u8>(x));
  CHECK(pack_i8(a), saturated<i8>(x));
  CHECK(shift_pack_u8<7>(a), saturated<u8>(x >> 7));
  // The rounding term must not wrap near the top: 32767 + 64 is 256 after the shift and packs to
  // 255, whereas a sum wrapped to a negative would pack to 0.
  CHECK(round_pack_u8<7>(a), saturated<u8>((x + 64) >> 7));
  CHECK(shift_pack_i8<7>(a), saturated<i8>(x >> 7));
  CHECK(round_pack_i8<3>(a), saturated<i8>((x + 4) >> 3));
  CHECK(round_shift<1>(a), (x + 1) >> 1);
  // Making b odd rules out -32768 * -32768, whose result of 32768 no lane can hold.
  CHECK(mul_q15(a, b | 1), (x * (y | 1) + (1 << 14)) >> 15);
  CHECK(abs_diff(a, b), std::abs(x - y));
}

template <class V>
void check_i32_scaling() {
  CHECK(pack_i16(a >> 14), saturated<i16>(x >> 14));
  CHECK(shift_pack_i16<14>(a), saturated<i16>(x >> 14));
  // Halving the input leaves room for the rounding term in 32 bits. `round_shift` below is tested
  // without that help, over the full range.
  CHECK(round_pack_i16<14>(a >> 1), saturated<i16>(((x >> 1) + (1 << 13)) >> 14));
  // Unlike the packs, this keeps the low 16 bits of the shifted value, so the formula does not
  // saturate.
  CHECK(shift_truncate_i16<8>(a), x >> 8);
  CHECK(round_truncate_i16<8>(a >> 1), ((x >> 1) + 128) >> 8);
  CHECK(round_shift<3>(a), (x + 4) >> 3);
}

TEST(simd, scaling_and_narrowing) {
  check_i16_scaling<i16x8>();
  check_i16_scaling<i16x16>();
  check_i32_scaling<i32x4>();
  check_i32_scaling<i32x8>();
  using V = i16x8;
  // Returns the upper half of the 32-bit product, rounded down for negative ones too, as the shift
  // in the formula does.
  CHECK(mul_high<20091>(a), x * 20091 >> 16);
  CHECK(mul_high<-30068>(a), x * -30068 >> 16);
}

TEST(simd, signed_bytes_correct_samples) {
  using V = i8x16;
  CHECK(avg_up(a, b), (x + y + 1) >> 1);
  // Subtracts bytes as unsigned and returns half the difference as a signed one: 0 and 255 give
  // -255 >> 1 = -128, which just fits.
  CHECK(half_difference(as<u8>(a), as<u8>(b)), (static_cast<u8>(x) - static_cast<u8>(y)) >> 1);
  CHECK(mul_q7<-27>(a), (x * -27 + 64) >> 7);
  CHECK(mul_q7<127>(a), (x * 127 + 64) >> 7);
  CHECK(add_sat(as<u8>(a), b), saturated<u8>(static_cast<u8>(x) + y));
  // An odd b cannot be -128, the one signed byte without a negative of its own size.
  CHECK(sub_sat(as<u8>(a), b | 1), saturated<u8>(static_cast<u8>(x) - (y | 1)));
}

TEST(simd, lanes_move_as_named) {
  using list = std::vector<i64>;
  // Lanes hold their own number, so an expected list says directly where each lane came from.
  u8 counting[32];
  std::iota(counting, counting + 32, 0);
  const u8x16 whole = u8x16::load(counting);
  const u8x8 a = low(whole), b = high(whole);
  // Taking eight lanes on from the middle of a vector paired with itself swaps its halves.
  EXPECT_EQ(lanes_of(combine(b, a)), lanes_of(extract<8>(whole, whole)));
  EXPECT_EQ(lanes_of(zip(a, b)), lanes_of(combine(zip_lo(a, b), zip_hi(a, b))));
  EXPECT_EQ(lanes_of(zip(low(widen(a)), low(widen(b)))), lanes_of(zip_lo(a, b)));
  EXPECT_EQ(lanes_of(zip_hi(a, b)), (list{4, 12, 5, 13, 6, 14, 7, 15}));
  EXPECT_EQ(lanes_of(unzip_even(a, b)), (list{0, 2, 4, 6, 8, 10, 12, 14}));
  EXPECT_EQ(lanes_of(unzip_odd(a, b)), (list{1, 3, 5, 7, 9, 11, 13, 15}));
  // Lanes 3 to 10 of the pair, of which lane 1, formerly 4, is replaced by 99.
  EXPECT_EQ(lanes_of(with_lane<1>(extract<3>(a, b), 99)), (list{3, 99, 5, 6, 7, 8, 9, 10}));
  // In parentheses the list is eight copies of 10; in braces it would be the two numbers 8 and 10.
  EXPECT_EQ(lanes_of(broadcast<2>(b)), list(8, 10));
  // An index with its top bit set yields 0, hence the zeros at odd lanes. Lane 4 looks up 12 in a
  // table that holds i + 1, and finds 13.
  EXPECT_EQ(lanes_of(low(lookup(whole + 1, (whole * 3 & 15) | (whole & 1) << 7))), (list{1, 0, 7, 0, 13, 0, 3, 0}));
  // Three rows of two samples, ten apart, fill six lanes; the rest must be zero.
  EXPECT_EQ(lanes_of(load_rows<2, 3>(counting, 10)), (list{0, 1, 10, 11, 20, 21, 0, 0}));
}

TEST(simd, reductions) {
  for (int round = 0; round < rounds; ++round) {
    const auto a = random_vector<u8x16>(), b = random_vector<u8x16>();
    const auto sum = [](auto v) {
      const std::vector<i64> lanes = lanes_of(v);
      return static_cast<i32>(std::accumulate(lanes.begin(), lanes.end(), i64{0}));
    };
    EXPECT_EQ(sum_lanes(a), sum(a));
    EXPECT_EQ(sum_lanes(low(a)), sum(low(a)));
    EXPECT_EQ(sum_lanes(as<i16>(a)), sum(as<i16>(a)));
    // Each step halves the number of lanes and doubles their width, so that the total is kept.
    EXPECT_EQ(sum_lanes(add_neighbours(add_neighbours(a))), sum(a));
    // Halving one factor avoids the one overflow of a pair sum: twice 32768 * 32768 is 2^31.
    const i16x8 x = as<i16>(a) >> 1, y = as<i16>(b);
    const i32x8 products = mul_wide(x, y);
    EXPECT_EQ(lanes_of(dot_neighbours(x, y)),
              lanes_of(unzip_even(products.lo, products.hi) + unzip_odd(products.lo, products.hi)));

    // Rows of 16 and of 8 samples may be added to the same accumulator.
    sad_accumulator sad;
    sad.add(a, b);
    sad.add(low(a), high(b));
    EXPECT_EQ(sad.total(), sum(abs_diff(a, b)) + sum(abs_diff(low(a), high(b))));

    u8 one_lane[16] = {};
    // The set lane moves on with the rounds, so each of the sixteen is tried alone. The lower half
    // must miss it from lane 8 on.
    one_lane[round % 16] = 0xFF;
    EXPECT_EQ(lane_bits(u8x16::load(one_lane)), 1u << round % 16);
    EXPECT_TRUE(any(u8x16::load(one_lane)));
    EXPECT_EQ(any(low(u8x16::load(one_lane))), round % 16 < 8);
  }
  EXPECT_FALSE(any(u8x16::zero()));
}

template <class V>
void check_transpose() {
  V rows[V::lanes], columns[V::lanes];
  for (int i = 0; i < V::lanes; ++i) rows[i] = columns[i] = random_vector<V>();
  // Works in place, hence the second copy of the rows to compare with.
  transpose(columns);
  for (int y = 0; y < V::lanes; ++y) {
    for (int x = 0; x < V::lanes; ++x) ASSERT_EQ(lanes_of(columns[x])[y], lanes_of(rows[y])[x]);
  }
}

template <int Width>
void check_columns() {
  // Wider than the eight columns, so a load or store that mistakes the row length shows up in the
  // gap.
  constexpr int stride = 11;
  const std::vector<u8> src = source.samples(16 * stride);
  u8x16 columns[8], kept[Width];
  // Takes two groups of eight rows, each by its own pointer, and yields one vector of 16 samples
  // per column.
  load_columns(columns, &src[0], &src[8 * stride], stride);
  std::copy_n(columns, Width, kept);
  // Width 4 has a load of its own, picked by the size of the array. For 2 the first columns of the
  // wide load are stored.
  if constexpr (Width == 4) load_columns(kept, &src[0], &src[8 * stride], stride);
  std::vector<u8> dst(src.size());
  store_columns(&dst[0], &dst[8 * stride], stride, kept);
  for (int i = 0; i < 16 * stride; ++i) {
    // Samples beyond the width must still be zero, so the store may not touch them.
    ASSERT_EQ(dst[i], i % stride < Width ? src[i] : 0);
    if (i % stride < 8) {
      ASSERT_EQ(lanes_of(columns[i % stride])[i / stride], src[i]);
    }
  }
}

TEST(simd, two_blocks_side_by_side_transpose_apart) {
  i16x8 rows[4], columns[4];
  for (int i = 0; i < 4; ++i) rows[i] = columns[i] = random_vector<i16x8>();
  transpose_halves(columns);
  for (int y = 0; y < 4; ++y) {
    // Lanes 0 to 3 and 4 to 7 are separate 4x4 blocks. Lane 6 of row 1 goes to vector 2, lane 4 +
    // 1 = 5, and so stays in the upper block.
    for (int x = 0; x < 8; ++x) ASSERT_EQ(lanes_of(columns[x % 4])[(x & 4) + y], lanes_of(rows[y])[x]);
  }
}

TEST(simd, transposes) {
  check_transpose<u8x8>();
  check_transpose<i16x4>();
  check_transpose<i16x8>();
  check_transpose<i32x4>();
  check_columns<2>();
  check_columns<4>();
  check_columns<8>();
}

}  // namespace
}  // namespace vzr::test
