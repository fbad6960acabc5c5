// The macroblock layer of all three formats. The picture header says which of the later formats' elements are present.
#pragma once

#include "mpeg4v3_wmv/codes/mv_codes.h"
#include "mpeg4v3_wmv/decoder/intra.h"

namespace vzr::wmv {

class macroblock_parser {
 public:
  status allocate(format syntax, const picture_size& size);

  // For the WMV8 picture header to fill.
  u8* skip_map() { return skip_map_.data(); }

  void begin_picture(const picture_header& header, const frmbuf& picture);

  // Parses the picture's next run into `records`, and its blocks from `next_block` on. Where the data of MPEG-4 v3 or
  // WMV7 end, it shortens the run.
  status parse(bit_reader& reader, mb_run& run, macroblock* records, coef_block*& next_block);

  // The same for a picture that other threads reconstruct, whose store of blocks ends at `end_of_blocks`.
  status parse_handed_over(bit_reader& reader, mb_run& run, macroblock* records, coef_block*& next_block,
                           const coef_block* end_of_blocks);

 private:
  static constexpr int root_bits = 10;

  // What later macroblocks predict from. All zero outside the picture and for a skipped macroblock.
  struct alignas(8) neighbour {
    motion_vector mv;
    u8 pattern = 0;  // in an I picture
    bool intra = false;
    u16 unused = 0;
  };

  // The macroblock in hand. Its left neighbour is own[-1].
  struct cursor {
    int col;
    int row;
    neighbour* own;
    const neighbour* above;
    macroblock* record;
    coef_block* next_block;
  };

  neighbour* neighbours_of_row(int row) { return &neighbours_[(row & 1) * (mb_cols_ + 2) + 1]; }
  void begin_row(int row);
  template <class WriteAhead>
  status parse_run(bit_reader& reader, mb_run& run, macroblock* records, coef_block*& next_block, WriteAhead ahead);

  void parse_predicted_macroblock(bit_reader& reader, cursor& at);
  void parse_intra(bit_reader& reader, cursor at, u32 pattern);
  void parse_inter(bit_reader& reader, cursor& at, u32 pattern);
  motion_vector predict_vector(bit_reader& reader, const cursor& at) const;
  motion_vector read_vector(bit_reader& reader, motion_vector predictor) const;

  format syntax_ = format::mpeg4v3;
  int mb_cols_ = 0;
  buffer<neighbour> neighbours_;  // two rows, with an entry beyond each end
  buffer<u8> skip_map_;

  picture_header header_;
  vlc_view<u8, root_bits> mb_type_codes_;
  vlc_view<mv_difference, root_bits> mv_codes_;
  bool first_row_of_slice_ = false;

  residual_reader residual_;
  intra_reader intra_;
};

}  // namespace vzr::wmv
