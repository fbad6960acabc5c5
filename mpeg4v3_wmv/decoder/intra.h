// The blocks of an intra macroblock, whose DC and first row or column are coded as differences from a neighbour's.
#pragma once

#include "common/frmbuf.h"
#include "mpeg4v3_wmv/decoder/residual.h"

namespace vzr::wmv {

// What the macroblock layer knows when it comes to the blocks.
struct intra_modes {
  int mb_x = 0;
  int mb_y = 0;
  u32 pattern = 0;  // of the blocks that have AC events
  const run_level_set* luma_set = nullptr;
  const run_level_set* chroma_set = nullptr;
  bool ac_prediction = false;

  // The neighbours that are intra and may be predicted from.
  bool has_left = false;
  bool has_above_left = false;
  bool has_above = false;

  // WMV7's averaged prediction codes the direction of all blocks but the fourth.
  bool averaged = false;
  u32 from_above = 0;  // a pattern
};

class intra_reader {
 public:
  status allocate(int mb_cols) { return macroblocks_.allocate(2 * (mb_cols + usize{1})); }

  // Averaged prediction reads the macroblocks of `picture` that come before the one being parsed.
  void begin_picture(format syntax, const picture_header& header, const frmbuf& picture);

  // Fills six blocks and their shapes.
  void read_blocks(bit_reader& reader, residual_reader& residual, const intra_modes& modes, coef_block* blocks,
                   u8* shapes);

 private:
  static constexpr int dc_root_bits = 9;
  using mb_edges = std::array<block_edges, blocks_per_macroblock>;

  struct plane_setting {
    vlc_view<u8, dc_root_bits> dc_codes;
    int dc_scaler;
  };

  struct prediction {
    const block_edges* source;
    bool from_above;
    int dc;
  };

  int read_dc_difference(bit_reader& reader, int block) const;
  prediction predict_by_gradient(const block_edges& left, const block_edges& corner, const block_edges& above) const;
  prediction predict_averaged(const intra_modes& modes, int block, const block_edges& left,
                              const block_edges& above) const;

  buffer<mb_edges> macroblocks_;  // the even and the odd row of each column, after a spare column
  mb_edges missing_{};            // stands for a neighbour that cannot be predicted from
  plane_setting planes_[2]{};     // luma, chroma
  bool ties_go_up_ = false;
  const frmbuf* picture_ = nullptr;
};

}  // namespace vzr::wmv
