// Coefficient tokens and their dequantisation (RFC 6386 sections 13 and 14.1).
#pragma once

#include "vp8/decoder/macroblock.h"
#include "vp8/kernels/transform.h"

namespace vzr::vp8 {

// For each block along one side of a macroblock: `coded` if it had tokens, else 0.
struct token_context {
  static constexpr u8 coded = token_probs;  // the sum of two then is the offset of their probabilities

  struct {
    u8 luma[4];
    u8 chroma[2][2];
  } blocks;
  u8 y2;  // a macroblock without a second-order block passes it on
};

struct dequant_factors {
  int dc;
  int ac;
};

// What the tokens of one frame need, laid out for the inner loop.
struct token_tables {
  struct position {
    u8 probs[token_contexts * token_probs];
    u8 offset;  // of the coefficient in its block
  };
  struct segment_factors {
    dequant_factors y1, y2, uv;
  };

  struct block_model {
    position scan[16];
    bool_reader::zero_run four_empty;  // four blocks without tokens among neighbours without tokens
  };

  block_model models[block_types];
  segment_factors factors[segments];

  explicit token_tables(const frame_header& header);
};

// Reads the tokens of a macroblock that is not skipped into `coef`, whose blocks are zero.
void read_coefficients(bool_reader& partition, const token_tables& tables, const mode_info& mb, token_context& above,
                       token_context& left, mb_coefficients& coef);

}  // namespace vzr::vp8
