// The format's large tables, and the probabilities that pass from frame to frame.
#pragma once

#include "vp8/kernels/intra.h"

namespace vzr::vp8 {

enum block_type { luma_after_y2, second_order, chroma, luma_with_dc, block_types };
inline constexpr int coef_bands = 8;
inline constexpr int token_contexts = 3;
inline constexpr int token_probs = 11;

// Where the probabilities of a motion-vector component stand (RFC 6386 section 17.2).
enum mv_prob {
  mv_is_long,
  mv_sign,
  mv_short_tree,
  mv_long_bits = mv_short_tree + 7,
  mv_prob_count = mv_long_bits + 10
};

struct entropy_ctx {
  u8 coef_probs[block_types][coef_bands][token_contexts][token_probs];
  u8 ymode_probs[4];
  u8 uv_mode_probs[3];
  u8 mv_probs[2][mv_prob_count];  // vertical first
};

// What a key frame starts from.
extern const entropy_ctx default_probs;

// Of the header flags that replace a probability.
extern const u8 coef_update_probs[block_types][coef_bands][token_contexts][token_probs];
extern const u8 mv_update_probs[2][mv_prob_count];

// By the modes above and to the left.
extern const u8 kf_bmode_probs[subblock_modes][subblock_modes][subblock_modes - 1];

inline constexpr int max_q_index = 127;
extern const u16 dc_qlookup[max_q_index + 1];
extern const u16 ac_qlookup[max_q_index + 1];

}  // namespace vzr::vp8
