// What the entropy layer leaves of a picture for reconstruction and the loop filter. On one thread they follow it row
// by row; with threads they take the whole picture while the next one is parsed into the other slot.
#pragma once

#include <array>

#include "common/frmbuf.h"
#include "common/motion_vector.h"
#include "common/simd/simd.h"
#include "h264/kernels/deblock.h"
#include "h264/kernels/intra.h"

namespace vzr::h264 {

inline constexpr int max_references = 16;

// ---- Motion ----

// The reference index in the high byte, and in the low byte the picture's place in the decoded picture buffer. Within a
// slice references compare and order like their indexes; across slices the low bytes say which pictures are the same.
using reference = u16;
inline constexpr reference no_reference = 0xFFFF;

constexpr reference make_reference(int index, int place) { return static_cast<reference>(index << 8 | place); }
constexpr int index_of(reference ref) { return ref >> 8; }
constexpr int place_of(reference ref) { return ref & 0xFF; }

// List 0 in the low half, list 1 in the high half.
using reference_pair = u32;
inline constexpr reference_pair no_references = 0xFFFFFFFF;

constexpr reference_pair pair_of(reference list0, reference list1) { return list0 | u32{list1} << 16; }
constexpr reference of_list(reference_pair refs, int list) { return static_cast<reference>(refs >> 16 * list); }

// Likewise the two vectors; that of an unused list is zero.
using vector_pair = u64;

constexpr motion_vector of_list(vector_pair vectors, int list) {
  return std::bit_cast<motion_vector>(static_cast<u32>(vectors >> 32 * list));
}

VZR_INLINE simd::i16x4 to_lanes(vector_pair vectors) {
  return simd::i16x4::load(reinterpret_cast<const i16*>(&vectors));
}
VZR_INLINE vector_pair to_pair(simd::i16x4 vectors) { return simd::as<u64>(vectors).raw[0]; }

struct alignas(16) mb_motion {
  vector_pair vectors[16];  // by 4x4 block, in raster order
  reference_pair refs[4];   // by quadrant
};

// That of an intra macroblock, and of one that is not available.
inline constexpr mb_motion no_motion = {{}, {no_references, no_references, no_references, no_references}};

constexpr int quadrant_of(int block) { return (block >> 2 & 2) | (block >> 1 & 1); }
constexpr int first_block_of(int quadrant) { return (quadrant & 2) * 4 + (quadrant & 1) * 2; }

// The quadrant's four bits in a raster mask of blocks.
constexpr u32 blocks_of(int quadrant) { return 0x33u << first_block_of(quadrant); }

// ---- Macroblocks ----

// Skipped and direct macroblocks have the coarsest shape that fits their motion.
enum class mb_kind : u8 { inter_16x16, inter_16x8, inter_8x16, inter_8x8, intra_4x4, intra_8x8, intra_16x16, pcm };

constexpr bool is_intra(mb_kind kind) { return kind >= mb_kind::intra_4x4; }

// How a quadrant is divided; the values are those of a P slice's sub_mb_type.
enum sub_shape : u8 { sub_8x8 = 0, sub_8x4 = 1, sub_4x8 = 2, sub_4x4 = 3 };

// Calls `visit(x, y, width, height)` for the partitions of a quadrant, in 4x4 blocks.
template <class Visit>
VZR_INLINE void for_sub_partitions(int quadrant, sub_shape shape, Visit visit) {
  const int left = quadrant % 2 * 2, top = quadrant & 2, width = shape & sub_4x8 ? 1 : 2,
            height = shape & sub_8x4 ? 1 : 2;
  for (int y = top; y < top + 2; y += height) {
    for (int x = left; x < left + 2; x += width) visit(x, y, width, height);
  }
}

enum class filter_mode : u8 { off, inside_slice, everywhere };

inline constexpr int luma_coefficients = 256;
inline constexpr int chroma_coefficients = 64;  // of one plane
inline constexpr int mb_coefficients = luma_coefficients + 2 * chroma_coefficients;
inline constexpr int pcm_bytes = 384;

// The part of a macroblock's record that starts as a copy of its slice's.
struct mb_header {
  u16 slice;       // below the slot's first_slice() until the macroblock is decoded
  u16 prediction;  // index of its slice_prediction
  mb_qps qp;
  i8 filter_offset_a, filter_offset_b;
  filter_mode filter;
  mb_kind kind;
  u16 coded;        // luma blocks with coefficients, in raster order; an 8x8 transform marks all four of its blocks
  u8 chroma_coded;  // bit 0: Cb has coefficients, bit 1: Cr
  u8 sub_shapes;    // inter_8x8: two bits a quadrant
};

struct mb_record : mb_header {
  u8 avail;  // neighbours in the same slice

  // Valid where `coded`, `chroma_coded` or `kind` call for them.
  bool transform_8x8;
  u16 with_ac;       // the coded luma blocks that have more than a DC
  u32 coefficients;  // where the luma blocks, if any, and then the chroma blocks are in the slot's store
  u8 chroma_with_ac[2];
  u8 intra_avail;  // the neighbours that intra prediction may use
  chroma_mode intra_chroma;
  u64 intra_modes;  // four bits a block, in decoding order

  sub_shape shape_of(int quadrant) const { return static_cast<sub_shape>(sub_shapes >> 2 * quadrant & 3); }
};

inline constexpr u32 all_neighbours = nb_top | nb_left | nb_top_left | nb_top_right;

// ---- Slices ----

enum class weighting : u8 { none, explicit_weights, implicit_weights };

struct plane_weight {
  i16 weight;
  i16 offset;
};

// pred_weight_table().
struct weight_table {
  u16 log_denominator[2];  // luma, chroma
  u16 weighted[2][2];      // by list, for luma and chroma: the indexes whose weights change something
  plane_weight weights[2][max_references][3];
};

// What inter prediction needs of a slice. Slices for which it is the same share one; it has no padding.
struct slice_prediction {
  const u8* origins[2][max_references];  // of the luma planes; null for a frame without samples
  u16 missing[2];                        // the indexes that have no picture at all
  weighting mode;
  u8 reserved[7];
  weight_table table;
  i16 implicit_weight1[max_references][max_references];
};
static_assert(std::has_unique_object_representations_v<slice_prediction>);

// ---- Pictures ----

class mb_slot {
 public:
  int mb_cols = 0;
  int mb_rows = 0;

  // The picture's own storage, in the decoded picture buffer.
  const frmbuf* frame = nullptr;
  mb_motion* motion = nullptr;
  bool needs_border = false;
  bool is_handed_over = false;    // to the wave, which reconstructs it on other threads
  bool reported_missing = false;  // that a reference is missing: the message comes once a picture

  // On one thread each run is reconstructed as soon as it is parsed, and the coefficient store holds one row of
  // macroblocks. Handed over to the wave, the slot keeps those of all rows.
  status allocate(int cols, int rows, bool handed_over);
  void release() { *this = mb_slot(); }

  // Each picture has a range of slice numbers above those of the pictures before it, so the records of earlier
  // pictures count as not decoded without being cleared, which would take every line of the records back from the
  // cores that read them last. They are cleared only when the numbers would run out.
  void begin_picture();
  u16 first_slice() const { return first_slice_; }

  // Records that are never decoded stand above the picture and between its rows.
  isize record_stride() const { return mb_cols + 1; }
  mb_record* record_at(int x, int y) { return records_.data() + (y + 1) * record_stride() + x + 1; }
  const mb_record* record_at(int x, int y) const { return const_cast<mb_slot*>(this)->record_at(x, y); }
  mb_motion* motion_at(int x, int y) const { return motion + y * mb_cols + x; }

  // The transforms clear what they consume, so the store needs clearing only where it is new or where macroblocks were
  // parsed and never reconstructed.
  i16* coefficients() { return coefficients_.data(); }
  const i16* coefficients_end() const { return coefficients_.data() + coefficients_.size(); }
  void clear_coefficients_up_to(usize end);
  void forget_coefficients() { clear_end_ = 0; }

  // Makes `prediction` the last of the list.
  status add_prediction(const slice_prediction& prediction);
  void forget_predictions() { prediction_count_ = 0; }
  u16 last_prediction() const { return static_cast<u16>(prediction_count_ - 1); }
  const slice_prediction* predictions() const { return predictions_.data(); }

 private:
  buffer<mb_record> records_;
  u16 first_slice_ = 0;  // of the picture being parsed
  u32 next_first_slice_ = 1;
  buffer<i16> coefficients_;
  usize clear_end_ = 0;
  buffer<slice_prediction> predictions_;
  usize prediction_count_ = 0;
};

}  // namespace vzr::h264
