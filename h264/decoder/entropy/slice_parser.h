// Slice data (7.3.4): from bits to the records of a slot, with final motion vectors and scaled coefficients.
//
// macroblock.h and the headers below it hold the syntax once; cavlc_syntax.h and cabac_syntax.h hold its two codings.
#pragma once

#include "h264/decoder/entropy/cabac.h"
#include "h264/decoder/entropy/direct.h"
#include "h264/decoder/entropy/scaling.h"
#include "h264/decoder/frontend/slice_header.h"

namespace vzr::h264 {

// What a block needs to know of the block to its left or above it, for the four rows or columns of a macroblock. There
// is one for the left and one for each column of macroblocks, and each block overwrites the entries that it read.
struct alignas(16) edge_context {
  static constexpr int chroma_counts = 4;  // the first of Cb's two; Cr's follow

  u8 counts[8];       // CAVLC: TotalCoeff; CABAC: coded_block_flag
  i8 intra_modes[4];  // negative when the prediction has to be DC
  u32 flags;          // CABAC
  u16 mvd[2][4];      // CABAC: the magnitudes of both components, a byte each, by list

  void set_counts(u8 count) { std::memset(counts, count, sizeof counts); }
  void set_intra_modes(i8 mode) { std::memset(intra_modes, mode, sizeof intra_modes); }
};

// What parsing a block found.
struct block_summary {
  int count;  // for edge_context::counts
  bool with_ac;
};

// The kinds of residual block, in the order of ctxBlockCat.
enum class block_kind { luma_dc, luma_ac, luma_4x4, chroma_dc, chroma_ac, luma_8x8 };

constexpr int coefficient_count(block_kind kind) { return std::array{16, 15, 16, 4, 15, 64}[to_int(kind)]; }

enum class run_end : u8 { more, end_of_slice, error };

struct parsed_run {
  int length;  // macroblocks that were decoded
  run_end end;
};

// The first mb_type of each kind.
inline constexpr u32 i_nxn_type = 0, i_pcm_type = 25;
constexpr u32 first_intra_type(slice_type type) { return type == slice_type::p ? 5 : type == slice_type::b ? 23 : 0; }

struct slice_parser {
  edge_context left;
  edge_context* top;

  // The current macroblock.
  mb_record* mb;
  motion_site site;
  isize address;
  i16* coefficients;  // the next free one

  // The slice. Its QP runs on in `blank`.
  mb_header blank;
  slice_type type;
  bool transform_8x8_mode;
  bool constrained_intra_pred;
  i8 chroma_qp_offset[2];
  u8 num_ref_idx_active[2];
  reference references[2][max_references];

  // An intra mode that needs a missing neighbour is an error of its macroblock, unless this says to note it and go on.
  bool tolerates_bad_modes;
  bool has_bad_mode;

  // CAVLC.
  bit_reader bits;
  usize stop_bit;
  u32 skip_run;  // macroblocks up to and including the next coded one; 0 when mb_skip_run comes next

  // CABAC.
  u64 new_flags;    // the current macroblock's edge_context::flags: the left one's, and in the high half the top one's
  u64 inner_flags;  // the same for the edges between its quadrants
  bool had_qp_delta;
  k264d_cabac_state cabac;

  mb_slot* slot;
  i16* store;
  buffer<edge_context> columns;
  direct_tables direct;
  scale_table scales;

  // `reader` stands behind the slice header.
  void begin_slice(const k264d_slice_hdr& header, const k264d_sps& sps, const k264d_pps& pps, const bit_reader& reader);

  // Up to `length` macroblocks of one row.
  parsed_run parse_run(int x, int y, int length);

  void set_qp(int qp) { blank.qp = qps_for(qp); }
  mb_qps qps_for(int qp) const {
    return {static_cast<u8>(qp), static_cast<u8>(chroma_qp(qp, chroma_qp_offset[0])),
            static_cast<u8>(chroma_qp(qp, chroma_qp_offset[1]))};
  }

 private:
  static parsed_run parse_writing_ahead(slice_parser& parser, int length);

  parsed_run (*parse_run_)(slice_parser& parser, int length);  // parse_macroblocks_, unless the slot goes to the wave
  parsed_run (*parse_macroblocks_)(slice_parser& parser, int length);
};

parsed_run parse_cavlc_macroblocks(slice_parser& parser, int length);
parsed_run parse_cabac_macroblocks(slice_parser& parser, int length);

}  // namespace vzr::h264
