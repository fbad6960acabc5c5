/*
 * Picks a quantiser by estimating a picture's bits from tables, and keeps the account from which
 * targets are made. begin_group sets the balance of a group, inter_target turns a share into a
 * target that respects the bucket, and charge books the bits spent, leaving last_bits, carry and
 * fullness for the next target. Each charge also drains frame_bits() from the bucket.
 */
#include "h263/encoder/core/rate.h"

namespace vzr::h263::core {
namespace {

constexpr int min_model_qp = 3, max_model_qp = 20;

// The bits of one macroblock, by class and quantiser.
using bits_table = u16[rate_model::classes][max_model_qp - min_model_qp + 1];

// clang-format off
constexpr bits_table tbl_rc_bits_intra = {
    { 71,  56,  46,  41,  37,  35,  32,  31,  30,  29,  28,  27,  27,  26,  26,  26,  25,  25},
    {205, 157, 127, 109,  94,  85,  76,  70,  66,  61,  56,  53,  49,  46,  43,  42,  39,  38},
    {326, 250, 200, 169, 146, 125, 113, 100,  91,  83,  77,  71,  66,  64,  59,  57,  53,  51},
    {459, 361, 294, 249, 212, 186, 165, 147, 134, 119, 108,  99,  91,  85,  80,  75,  72,  70},
    {597, 474, 390, 332, 288, 252, 226, 204, 182, 163, 150, 138, 127, 115, 108, 102,  97,  93},
    {560, 449, 372, 316, 277, 245, 217, 194, 176, 160, 149, 138, 129, 119, 113, 106, 100,  94},
    {691, 535, 442, 374, 322, 281, 246, 223, 204, 185, 172, 159, 147, 134, 125, 114, 107, 102},
    {773, 620, 520, 444, 388, 338, 303, 277, 250, 229, 212, 196, 183, 169, 163, 151, 144, 137},
};
constexpr bits_table tbl_rc_bits_inter = {
    { 39,  68,  52,  51,  46,  46,  39,  32,  28,  27,  27,  26,  22,  24,  24,  21,  23,  23},
    { 83,  67,  50,  51,  47,  54,  55,  45,  43,  38,  38,  36,  37,  32,  33,  29,  29,  29},
    {258, 152, 115,  85,  67,  52,  40,  29,  27,  24,  26,  28,  29,  28,  29,  31,  26,  28},
    {407, 241, 186, 126, 105,  79,  70,  53,  51,  42,  40,  36,  31,  24,  25,  23,  25,  27},
    {498, 329, 260, 190, 152, 120, 103,  87,  75,  67,  62,  54,  49,  44,  42,  38,  33,  32},
    {612, 404, 321, 243, 203, 163, 139, 120, 104,  89,  79,  72,  67,  63,  56,  53,  53,  50},
    {659, 472, 391, 302, 260, 197, 177, 148, 130, 114, 105,  91,  81,  76,  70,  61,  61,  53},
    {893, 652, 534, 427, 367, 309, 277, 237, 214, 192, 175, 157, 147, 133, 127, 115, 107, 101},
};
// clang-format on

}  // namespace

// The search runs down from the highest quantiser: for one intra macroblock of class 1, a target
// of 50 and a single correction of 100 percent and no change, it passes 49 bits at 15 and stops at
// 14 with 53.
int rate_model::choose_qp(i64 target, std::span<const correction> corrections) const {
  const bits_table& bits = intra_ ? tbl_rc_bits_intra : tbl_rc_bits_inter;
  target = std::clamp<i64>(target, INT32_MIN, INT32_MAX);  // beyond every estimate, and safe to multiply
  for (int qp = max_model_qp; qp >= min_model_qp; --qp) {
    i64 estimate = 0;
    for (int c = 0; c < classes; ++c) estimate += counts_[c] * bits[c][qp - min_model_qp];
    // Smaller percentages must come first, as one that follows a larger can never apply.
    for (const auto [percent, qp_change] : corrections) {
      if (percent * estimate > 100 * target) return qp + qp_change;
    }
  }
  return min_model_qp;
}

void rate_budget::change_rates(u32 new_bit_rate, u32 new_frame_rate) {
  const auto change = [this](i64& rate, u32 wanted) {
    // Rates stay in the range that they have at create, so that a group's bits fit 63 bits.
    const i64 limited = std::min<i64>(wanted, INT32_MAX);
    if (limited == 0 || limited == rate) return;
    rate = limited;
    // Starts the balance afresh, dropping any surplus or debt: 5 frames left at 6400 bits make
    // 32000.
    balance = frames_left() * frame_bits();
  };
  change(bit_rate, new_bit_rate);
  change(frame_rate, new_frame_rate);
}

i64 rate_budget::begin_group() {
  const i64 limit = group_bits() / 20;
  // A surplus is kept up to 5 % of the group and a debt up to half that: for 200000 bits, 10000
  // and -5000.
  const i64 inherited = std::clamp(balance, -(limit >> 1), limit);
  balance = group_bits() + inherited;
  group_frames = 0;
  return inherited;
}

i64 rate_budget::inter_target(i64 share) const {
  const i64 size = bucket_size(), least = frame_bits() >> 1;

  // The factor is a whole number: 2 for an empty bucket, 1 up to half full, then 0.
  const i64 factor = size + fullness >= 1 ? (2 * size - fullness) / (size + fullness) : 0;
  const i64 wanted = carry + (95 * share + 5 * last_bits) / 100 * factor;
  const i64 target = wanted > size >> 1 ? size >> 1 : std::max(wanted, least);

  // Keep the bucket between 10 % and 90 % full.
  if (10 * (target + fullness) > 9 * size) return std::max(least, (9 * size - 10 * fullness) / 10);
  // Raises the target until the bucket would end at 10 %: with size 1000, fullness 50 and 100 bits
  // a frame, it is 150.
  if (10 * (target + fullness - frame_bits()) < size) return (size - 10 * (fullness - frame_bits())) / 10;
  return target;
}

i64 rate_budget::charge(i64 bits) {
  last_bits = bits;
  balance -= bits;
  fullness += bits - frame_bits();

  // An overflow counts on the next frame being left out.
  overflow = 10 * fullness > 8 * bucket_size();
  // The frame to be left out drains the bucket in advance, and the next inter target is cut by the
  // same amount.
  carry = overflow ? -frame_bits() : 0;
  fullness += carry;

  // With fullness 50, a frame of 20 bits and a drain of 100, the bucket would reach -30, so 30 is
  // returned and it stands at 0.
  const i64 underflow = std::max<i64>(-fullness, 0);
  fullness += underflow;
  return underflow;
}

bool rate_budget::must_code_next() {
  if (frames_left() == 0) return true;
  // count_frame stops the run at the limit, so three frames left out in a row force the next one.
  if (not_coded_run < max_not_coded_run) return false;
  not_coded_run = 0;
  return true;
}

}  // namespace vzr::h263::core
