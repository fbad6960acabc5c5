/*
 * Parses the modes and motion vectors of one macroblock row from the first partition into mode
 * records, which reconstruction and filtering use afterwards. read_mode_row picks the key-frame or
 * inter-frame form of read_row, which walks the columns from left to right. The contexts for a
 * macroblock come from the records above, to the left and above-left, so the row above must
 * already be parsed. Each read moves the bool decoder on, so the reads must stay in bitstream
 * order, and a value that is not coded must not be read.
 */
#include "vp8/decoder/macroblock.h"

#include "common/simd/simd.h"

namespace vzr::vp8 {
namespace {

// ---- Intra modes ----

using m = mb_mode;
using b = subblock_mode;

// clang-format off
constexpr i8 kf_ymode_tree[] = {
    leaf(m::subblocks), 2,
    4, 6,
    leaf(m::dc), leaf(m::vertical),
    leaf(m::horizontal), leaf(m::true_motion)};
// Entries go in pairs, for a 0 bit and a 1 bit. A plain number is the index of the next pair, and
// the pair at index i uses probability i / 2. Bits 1, 0, 1 lead from pair 0 to 2 to 4 and end at
// horizontal.
constexpr i8 ymode_tree[] = {
    leaf(m::dc), 2,
    4, 6,
    leaf(m::vertical), leaf(m::horizontal),
    leaf(m::true_motion), leaf(m::subblocks)};
constexpr i8 uv_mode_tree[] = {
    leaf(m::dc), 2,
    leaf(m::vertical), 4,
    leaf(m::horizontal), leaf(m::true_motion)};
constexpr i8 bmode_tree[] = {
    leaf(b::dc), 2,
    leaf(b::true_motion), 4,
    leaf(b::vertical), 6,
    8, 12,
    leaf(b::horizontal), 10,
    leaf(b::rd), leaf(b::vr),
    leaf(b::ld), 14,
    leaf(b::vl), 16,
    leaf(b::hd), leaf(b::hu)};
// clang-format on

constexpr u8 kf_ymode_probs[] = {145, 156, 163, 128};
constexpr u8 kf_uv_mode_probs[] = {142, 114, 183};
// One probability for each of the nine pairs of bmode_tree. Inter frames use these whatever the
// neighbours are, while key frames pick theirs from kf_bmode_probs by context.
constexpr u8 bmode_probs[] = {120, 90, 79, 133, 87, 85, 80, 111, 151};

// The context that a whole-block mode gives to neighbouring sub-blocks.
constexpr subblock_mode implied_bmode[] = {b::dc, b::vertical, b::horizontal, b::true_motion};

struct neighbours {
  const mode_info& above;
  const mode_info& left;
  const mode_info& above_left;
};

VZR_INLINE void read_key_frame_modes(bool_reader& reader, neighbours around, mode_info& mb) {
  mb.y_mode = static_cast<mb_mode>(reader.read_tree<kf_ymode_tree>(kf_ymode_probs));
  if (mb.y_mode == mb_mode::subblocks) {
    for (int row = 0; row < 16; row += 4) {
      // Sub-blocks lie in raster order, four to a row. The first row takes its upper context from
      // blocks 12 to 15 of the macroblock above, later rows from the row just decoded here.
      const subblock_mode* const above = row == 0 ? &around.above.bmode[12] : &mb.bmode[row - 4];
      subblock_mode left = around.left.bmode[row + 3];
#pragma GCC unroll 1
      for (int x = 0; x < 4; ++x) {
        const u8* const probs = kf_bmode_probs[to_int(above[x])][to_int(left)];
        mb.bmode[row + x] = left = static_cast<subblock_mode>(reader.read_tree<bmode_tree>(probs));
      }
    }
  } else {
    // Neighbours use bmode as context even when this macroblock has a single mode, so all 16
    // entries must be filled. Only the first four modes get here, which keeps the index inside
    // implied_bmode.
    std::fill_n(mb.bmode, 16, implied_bmode[to_int(mb.y_mode)]);
  }
  mb.uv_mode = static_cast<block_mode>(reader.read_tree<uv_mode_tree>(kf_uv_mode_probs));
}

VZR_INLINE void read_intra_modes(bool_reader& reader, const entropy_ctx& probs, mode_info& mb) {
  mb.y_mode = static_cast<mb_mode>(reader.read_tree<ymode_tree>(probs.ymode_probs));
  if (mb.y_mode == mb_mode::subblocks) {
    // No neighbour's sub-block modes serve as context here, so bmode can stay unwritten for the
    // other modes.
    for (subblock_mode& mode : mb.bmode) mode = static_cast<subblock_mode>(reader.read_tree<bmode_tree>(bmode_probs));
  }
  mb.uv_mode = static_cast<block_mode>(reader.read_tree<uv_mode_tree>(probs.uv_mode_probs));
}

// ---- Motion vectors ----

// Vectors are mostly compared and copied here, so they travel as words.
using mv_word = u32;
VZR_INLINE mv_word word_at(const motion_vector& mv) { return load_unaligned<mv_word>(&mv); }

// Three bits, the highest first: 1, 0, 1 lead from pair 0 to 8 to 10 and end at leaf 5.
constexpr i8 small_mv_tree[] = {2,       8,  4,  6,       leaf(0), leaf(1), leaf(2),
                                leaf(3), 10, 12, leaf(4), leaf(5), leaf(6), leaf(7)};

// In quarter samples.
VZR_INLINE int read_mv_component(bool_reader& reader, const u8* probs) {
  int magnitude = 0;
  if (reader.read(probs[mv_is_long])) {
    static constexpr u8 bit_order[] = {0, 1, 2, 9, 8, 7, 6, 5, 4};
#pragma GCC unroll 1
    // Bit 3 is left for last because the other bits decide whether it is coded. With only bits 0
    // and 2 set, the magnitude is 5 here and becomes 13 without another read; with bit 4 set too
    // it is 21, and bit 3 is read.
    for (const int bit : bit_order) magnitude |= static_cast<int>(reader.read_bit(probs[mv_long_bits + bit]) << bit);
    // Without a higher bit, bit 3 must be set: else the short form would have served.
    if (magnitude < 16 || reader.read(probs[mv_long_bits + 3])) magnitude += 8;
  } else {
    magnitude = reader.read_tree<small_mv_tree>(probs + mv_short_tree);
    // Zero has no sign in the bitstream, and reading one would put all later reads out of step.
    if (magnitude == 0) return 0;
  }
  return reader.read_sign(magnitude, probs[mv_sign]);
}

VZR_INLINE mv_word read_mv(bool_reader& reader, const entropy_ctx& probs, mv_word best) {
  // The vertical component is coded first. Both arrive in quarter samples and are doubled to the
  // eighths that motion_vector holds, so a 3 read here adds 6 to `best`.
  const int y = read_mv_component(reader, probs.mv_probs[0]);
  const int x = read_mv_component(reader, probs.mv_probs[1]);
  return (std::bit_cast<motion_vector>(best) + motion_vector(2 * x, 2 * y)).word();
}

// A predicted vector takes the macroblock at most its own size beyond the picture.
class mv_bounds {
 public:
  // For the first macroblock of a row.
  explicit mv_bounds(const mode_row& row)
      : lowest_(lanes_of(motion_vector(-mv_per_mb, -(row.rows_above + 1) * mv_per_mb).word())),
        highest_(lanes_of(motion_vector(row.mb_cols * mv_per_mb, (row.rows_below + 1) * mv_per_mb).word())) {}

  // The limits are relative to the macroblock, so they move left by one macroblock per column. In
  // a picture 10 macroblocks wide, the highest x is 10 macroblocks at column 0 and 7 at column 3;
  // both end at column 10, just beyond the right edge.
  VZR_INLINE void next_column() {
    const simd::i16x4 step = lanes_of(motion_vector(mv_per_mb, 0).word());
    lowest_ -= step;
    highest_ -= step;
  }

  VZR_INLINE mv_word clamp(mv_word mv) const {
    // The vector is duplicated to fill four lanes, so one operation clamps both components, and
    // the first pair is the result.
    return simd::lane<0>(simd::as<u32>(simd::clamp(lanes_of(mv), lowest_, highest_)));
  }

 private:
  static VZR_INLINE simd::i16x4 lanes_of(mv_word mv) { return simd::as<i16>(simd::u32x2::splat(mv)); }

  simd::i16x4 lowest_, highest_;
};

// The two non-zero vectors with the most votes among the neighbours (section 16.3).
struct near_mvs {
  mv_word nearest = 0, near = 0;
  // Zero votes mark a free slot, whose vector is still zero.
  usize nearest_votes = 0, near_votes = 0;
};

VZR_INLINE near_mvs find_near_mvs(neighbours around, bool sign_bias) {
  near_mvs found;
  const auto vote = [&](const mode_info& mb, usize weight) VZR_INLINE_LAMBDA {
    mv_word mv = word_at(mb.mv);
    // Intra macroblocks and those outside the picture have a zero vector and drop out here. This
    // must come before the test of sign_bias, which is not set for intra macroblocks.
    if (mv == 0) return;
    // A neighbour whose reference has the other sign bias votes with its vector reversed: (6, -4)
    // counts as (-6, 4).
    if (VZR_UNLIKELY(mb.sign_bias != sign_bias)) mv = (motion_vector() - mb.mv).word();
    // Slots fill in the order of the votes. A third distinct vector finds both taken and is
    // dropped.
    if (found.nearest_votes == 0 || mv == found.nearest) {
      found.nearest = mv;
      found.nearest_votes += weight;
    } else if (found.near_votes == 0 || mv == found.near) {
      found.near = mv;
      found.near_votes += weight;
    }
  };
  vote(around.above, 2);
  vote(around.left, 2);
  vote(around.above_left, 1);
  // If above has A while left and above-left have B, A holds 2 votes and B 3, so they change
  // places. On a tie the earlier one stays nearest.
  if (found.near_votes > found.nearest_votes) return {found.near, found.nearest, found.near_votes, found.nearest_votes};
  return found;
}

// ---- Split macroblocks (section 16.4) ----

// clang-format off
constexpr i8 split_tree[] = {
    leaf(split_type::sixteen), 2,
    leaf(split_type::quarters), 4,
    leaf(split_type::top_bottom), leaf(split_type::left_right)};
// clang-format on
constexpr u8 split_probs[] = {110, 111, 150};
constexpr u8 sub_mv_ref_probs[5][3] = {{147, 136, 18}, {106, 145, 1}, {179, 121, 1}, {223, 1, 34}, {208, 1, 1}};

VZR_INLINE mv_word block_vector(const mode_info& mb, int block) {
  // bmv shares its storage with bmode and is written only for split macroblocks, so any other
  // neighbour must answer with its single vector, which is zero when intra.
  return word_at(mb.y_mode == mb_mode::split_mv ? mb.bmv[block] : mb.mv);
}

VZR_INLINE mv_word read_sub_mv(bool_reader& reader, const entropy_ctx& probs, mv_word left, mv_word above,
                               mv_word best) {
  // Equal vectors give 3, or 4 if both are zero. Otherwise a zero above gives 2, a zero left 1,
  // and two different non-zero vectors 0.
  const int context = left == above ? 3 + (above == 0) : above == 0 ? 2 : left == 0;
  const u8* const choice = sub_mv_ref_probs[context];
  if (!reader.read(choice[0])) return left;
  if (!reader.read(choice[1])) return above;
  if (!reader.read(choice[2])) return 0;
  return read_mv(reader, probs, best);
}

// Parts are `Width` x `Height` blocks.
template <int Width, int Height>
VZR_INLINE void fill_part(motion_vector* first, mv_word mv) {
  for (int y = 0; y < Height; ++y) {
    for (int x = 0; x < Width; ++x) store_unaligned(first + 4 * y + x, mv);
  }
}

VZR_INLINE void read_split_mvs(bool_reader& reader, const entropy_ctx& probs, neighbours around, mv_word best,
                               mode_info& mb) {
  // By split_type: the blocks that begin a part.
  static constexpr u16 first_blocks[] = {0x0101, 0x0005, 0x0505, 0xFFFF};

  const auto split = mb.split = static_cast<split_type>(reader.read_tree<split_tree>(split_probs));
  // Each pass takes the lowest set bit and clears it: 0x0505 gives blocks 0, 2, 8 and 10. Every
  // part is filled in full before the next, because later parts read their left and above vectors
  // from it.
  for (u32 parts = first_blocks[to_int(split)]; parts; parts &= parts - 1) {
    const int block = std::countr_zero(parts);
    // In the leftmost column the neighbour is the block at the right end of the same row in the
    // macroblock to the left: block 8 looks at its block 11.
    const mv_word left = block % 4 == 0 ? block_vector(around.left, block + 3) : word_at(mb.bmv[block - 1]);
    const mv_word above = block < 4 ? block_vector(around.above, block + 12) : word_at(mb.bmv[block - 4]);
    const mv_word mv = read_sub_mv(reader, probs, left, above, best);
    switch (split) {
      case split_type::top_bottom: fill_part<4, 2>(&mb.bmv[block], mv); break;
      case split_type::left_right: fill_part<2, 4>(&mb.bmv[block], mv); break;
      case split_type::quarters: fill_part<2, 2>(&mb.bmv[block], mv); break;
      case split_type::sixteen: fill_part<1, 1>(&mb.bmv[block], mv); break;
    }
  }
}

// ---- Inter modes ----

// By votes, then by decision: each decision has its own count of votes.
constexpr u8 mode_contexts[6][4] = {{7, 1, 1, 143},    {14, 18, 14, 107},   {135, 64, 57, 68},
                                    {60, 56, 128, 65}, {159, 134, 128, 34}, {234, 188, 128, 28}};

template <class Property>
VZR_INLINE usize votes_for(neighbours around, Property has) {
  // The sum runs from 0 to 5, which is why mode_contexts has six rows.
  return 2 * (has(around.above) + has(around.left)) + has(around.above_left);
}

// Returns the macroblock's vector.
VZR_INLINE mv_word read_inter_mode(bool_reader& reader, const frame_header& header, neighbours around,
                                   const mv_bounds& bounds, mode_info& mb) {
  const usize zero_votes = votes_for(around, [](const mode_info& other) { return other.still; });
  if (!reader.read(mode_contexts[zero_votes][0])) {
    mb.y_mode = mb_mode::zero_mv;
    return 0;
  }
  const near_mvs found = find_near_mvs(around, mb.sign_bias);
  if (!reader.read(mode_contexts[found.nearest_votes][1])) {
    mb.y_mode = mb_mode::nearest_mv;
    return bounds.clamp(found.nearest);
  }
  if (!reader.read(mode_contexts[found.near_votes][2])) {
    mb.y_mode = mb_mode::near_mv;
    return bounds.clamp(found.near);
  }
  // The nearest vector serves as the base only if it has at least as many votes as the still
  // neighbours. The base is clamped, but the vector that read_mv builds on it is not.
  const mv_word best = found.nearest_votes >= zero_votes ? bounds.clamp(found.nearest) : 0;
  const usize split_votes = votes_for(around, [](const mode_info& other) { return other.y_mode == mb_mode::split_mv; });
  if (!reader.read(mode_contexts[split_votes][3])) {
    mb.y_mode = mb_mode::new_mv;
    return read_mv(reader, header.probs, best);
  }
  mb.y_mode = mb_mode::split_mv;
  read_split_mvs(reader, header.probs, around, best, mb);
  // The last block's vector stands for the whole macroblock when later neighbours vote.
  return word_at(mb.bmv[15]);
}

VZR_INLINE reference read_reference(bool_reader& reader, const mode_header& probs) {
  if (!reader.read(probs.prob_intra)) return reference::intra;
  if (!reader.read(probs.prob_last)) return reference::last;
  return reader.read(probs.prob_gf) ? reference::altref : reference::golden;
}

// ---- The row ----

constexpr i8 segment_tree[] = {2, 4, leaf(0), leaf(1), leaf(2), leaf(3)};

template <bool KeyFrame>
void read_row(bool_reader& first_partition, const frame_header& header, const mode_row row) {
  // The reader is worked on as a local copy and stored back after the last column, where the next
  // row picks it up.
  bool_reader reader = first_partition;
  mv_bounds bounds(row);
  for (isize col = 0; col < row.mb_cols; ++col, bounds.next_column()) {
    mode_info& mb = row.records[col];
    // Column 0 reads index -1 of both rows, which is the zero record that stands before the first.
    const neighbours around = {row.above[col], row.records[col - 1], row.above[col - 1]};

    if (header.segmentation.update_map)
      row.segment_map[col] = reader.read_tree<segment_tree>(header.segmentation.tree_probs);
    // Without a map update the segment comes from the map as earlier frames left it.
    mb.segment_id = row.segment_map[col];
    // The flag is in the bitstream only when the header says so; otherwise skip starts out false.
    mb.skip = header.modes.has_skip_flags && reader.read(header.modes.prob_skip_false);

    if constexpr (KeyFrame) {
      mb.ref_frame = reference::intra;
      read_key_frame_modes(reader, around, mb);
    } else if (mb.ref_frame = read_reference(reader, header.modes); mb.ref_frame == reference::intra) {
      // Records are reused between rows and frames, and neighbours look at mv and still without
      // checking for intra, so both must be reset.
      mb.mv = {};
      mb.still = false;
      read_intra_modes(reader, header.probs, mb);
    } else {
      // Must be set before read_inter_mode, which compares it with the neighbours' bias.
      mb.sign_bias = header.refs.sign_bias[to_int(mb.ref_frame)];
      const mv_word mv = read_inter_mode(reader, header, around, bounds, mb);
      store_unaligned(&mb.mv, mv);
      mb.still = mv == 0;
    }
  }
  first_partition = reader;
}

}  // namespace

void read_mode_row(bool_reader& reader, const frame_header& header, const mode_row& row) {
  // The frame type is tested once per row here, not for each macroblock.
  header.tag.key_frame ? read_row<true>(reader, header, row) : read_row<false>(reader, header, row);
}

}  // namespace vzr::vp8
