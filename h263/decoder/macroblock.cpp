#include "h263/decoder/macroblock.h"

#include "h263/codes.h"
#include "h263/decoder/vectors.h"
#include "h263/predict.h"
#include "vazurizor/h263.h"

namespace vzr::h263 {
namespace {

// 5.3.6 and T.2.
VZR_INLINE int read_dquant(bit_window& bits, int quant, bool modified_quant) {
  if (!modified_quant) {
    quant += tbl_dquant[bits.read(2)];
  } else if (bits.read_flag()) {
    quant += tbl_mq_dquant[bits.read(1)][quant];
  } else {
    quant = bits.read(5);
  }
  return clip(quant, 1, max_quant);
}

// Only the stuffing of the last byte is left, or the next slice begins.
bool at_end_of_unit(const bit_reader& reader, const picture_header& header) {
  return reader.bits_left() < 8 || (header.options.slices && at_aligned_start_code(reader));
}

enum class outcome { go_on, end_of_unit, syntax_error };

// Nearly all macroblocks are inter ones with one vector. Only they are inline in the loop, which keeps it short.
class macroblock_decoder {
 public:
  macroblock_decoder(picture_state& picture, bit_reader& reader)
      : picture_(picture),
        reader_(reader),
        reference_(picture.memory.ref, hpel_put[picture.header.rtype]),
        unit_start_(picture.address),
        row_(picture.memory.cur, 0, 0) {}

  // From the picture's address to the end of its row.
  VZR_NOINLINE outcome decode_row() {
    const isize mb_cols = picture_.memory.mb_cols;
    isize mb_x = start_row();
    outcome result = outcome::go_on;
    while (mb_x < mb_cols) {
      bit_window bits(reader_);
      // No macroblock begins with 16 zeros, but every start code does, and so does the end of the data.
      if (VZR_UNLIKELY(bits.peek() >> 48 == 0)) {
        result = meet_start_code(mb_x);
        if (result != outcome::go_on) break;
        bits.refill();
      }
      const isize mbs = step(bits, mb_x);
      if (VZR_UNLIKELY(mbs < 0)) {
        result = outcome::syntax_error;
        break;
      }
      mb_x += mbs;
    }
    picture_.address = address_of(mb_x);
    return result;
  }

 private:
  int address_of(isize mb_x) const { return mb_y_ * picture_.memory.mb_cols + mb_x; }

  isize start_row() {
    frame_memory& memory = picture_.memory;
    mb_y_ = picture_.address / memory.mb_cols;
    row_ = mb_samples(memory.cur, 0, mb_y_);
    vectors_ = memory.vectors.at(0, mb_y_);
    quants_ = &memory.mb_quants[address_of(0)];
    first_below_packet_ = picture_.packet_start + memory.mb_cols - address_of(0);

    // A row is entered in its middle only by a new slice, for which the left neighbour's vectors count as zero.
    const isize mb_x = picture_.address - address_of(0);
    vectors_[mb_x - 1].fill({});
    return mb_x;
  }

  VZR_COLD outcome meet_start_code(isize mb_x) {
    const picture_header& header = picture_.header;
    if (address_of(mb_x) != unit_start_ && at_end_of_unit(reader_, header)) return outcome::end_of_unit;
    if (mb_x != 0 || header.sorenson || header.options.slices) return outcome::syntax_error;
    if (const std::optional<int> gquant = vld_head_gob(reader_)) {
      picture_.start_packet(address_of(0), *gquant);
      start_row();
    }
    return outcome::go_on;
  }

  // Takes a coded macroblock, a run of uncoded ones or a stuffing code, and returns how many macroblocks that was, or
  // -1. One window holds everything up to the end of the first vector.
  VZR_INLINE isize step(bit_window& bits, isize mb_x) {
    mcbpc mode;
    if (VZR_UNLIKELY(picture_.header.pic_type == K263_PICTURE_INTRA)) {
      mode = bits.read(mcbpc_intra_vlc);
    } else if (bits.peek() >> 63) {
      return skip_run(mb_x, std::countl_one(bits.peek()));
    } else {
      bits.skip(1);  // COD
      mode = bits.read(mcbpc_inter_vlc);
    }

    if (VZR_LIKELY(mode.type == mb_type::inter)) return inter(bits, mb_x, {mb_type::inter, mode.cbpc}) ? 1 : -1;
    if (mode.type == mb_type::stuffing) return 0;
    return mode.type != mb_type::invalid && other_type(mb_x, mode) ? 1 : -1;
  }

  VZR_NOINLINE isize skip_run(isize mb_x, isize uncoded) {
    const frame_memory& memory = picture_.memory;
    const isize mbs = std::min(uncoded, memory.mb_cols - mb_x);
    reader_.skip(mbs);
    for (isize x = mb_x; x < mb_x + mbs; ++x) {
      vectors_[x].fill({});
      quants_[x] = 0;
    }
    copy_macroblocks(memory.cur, memory.ref, mb_x, mb_y_, mbs);
    return mbs;
  }

  VZR_NOINLINE bool other_type(isize mb_x, mcbpc mode) {
    bit_window bits(reader_);
    if (is_intra(mode.type)) return intra(bits, mb_x, mode);
    return has_four_vectors(mode.type) ? inter4v(bits, mb_x, mode) : inter(bits, mb_x, mode);
  }

  // CBPY and DQUANT. Returns the coded block pattern, or a negative number.
  VZR_INLINE int read_pattern(bit_window& bits, mcbpc mode) {
    const int cbpy = bits.read(cbpy_vlc) ^ (is_intra(mode.type) ? 0 : 15);
    if (has_dquant(mode.type)) {
      picture_.quant = read_dquant(bits, picture_.quant, picture_.header.options.modified_quant);
    }
    return cbpy * 4 + mode.cbpc;
  }

  VZR_INLINE bool intra(bit_window& bits, isize mb_x, mcbpc mode) {
    const picture_header& header = picture_.header;
    mb_residual& residual = picture_.residual;
    const bool advanced = header.options.advanced_intra;
    const auto prediction = static_cast<intra_mode>(advanced && bits.read_flag() ? 1 + bits.read(1) : 0);
    const int cbp = read_pattern(bits, mode);
    if (cbp < 0) return false;
    const bool sound = advanced ? read_advanced_intra_blocks(reader_, residual, cbp, picture_.quant, header, prediction)
                                : read_intra_blocks(reader_, residual, cbp, picture_.quant, header);
    if (!sound || reader_.overrun()) return false;

    vectors_[mb_x].fill({});
    quants_[mb_x] = picture_.quant;
    if (advanced) picture_.memory.intra.predict(residual, prediction, mb_x, mb_y_);
    const mb_samples dst = row_ + mb_x;
    VZR_UNROLL
    for (int b = 0; b < 6; ++b) idct_put(dst.block(b), dst.block_stride(b), residual.blocks[b], residual.extents[b]);
    return true;
  }

  VZR_INLINE bool inter(bit_window& bits, isize mb_x, mcbpc mode) {
    const int cbp = read_pattern(bits, mode);
    if (cbp < 0) return false;
    const std::optional<motion_vector> mv = read_vector(bits, mb_x, 0);
    if (!mv) return false;
    vectors_[mb_x].fill(*mv);
    return finish_inter(mb_x, cbp, *mv);
  }

  VZR_INLINE bool inter4v(bit_window& bits, isize mb_x, mcbpc mode) {
    const int cbp = read_pattern(bits, mode);
    if (cbp < 0) return false;
    VZR_UNROLL
    for (int b = 0; b < 4; ++b) {
      if (b % 2) bits.refill();
      const std::optional<motion_vector> mv = read_vector(bits, mb_x, b);
      if (!mv) return false;
      vectors_[mb_x].block[b] = *mv;
    }
    return finish_inter(mb_x, cbp, vectors_[mb_x]);
  }

  VZR_INLINE std::optional<motion_vector> read_vector(bit_window& bits, isize mb_x, int block) {
    const motion_vector predicted =
        predict_vector(vectors_ + mb_x, picture_.memory.vectors.stride(), block, true, mb_x >= first_below_packet_);
    const vector_coding coding = picture_.header.options.vectors;
    if (VZR_UNLIKELY(coding != vector_coding::wrapped)) return read_unrestricted_vector(reader_, coding, predicted);
    return read_wrapped_vector(bits, predicted);
  }

  // The block layer, then prediction by one vector or four, and the residual.
  template <class Motion>
  VZR_INLINE bool finish_inter(isize mb_x, u32 cbp, const Motion& motion) {
    mb_residual& residual = picture_.residual;
    if (cbp && !read_inter_blocks(reader_, residual, cbp, picture_.quant, picture_.header)) return false;
    if (reader_.overrun()) return false;

    quants_[mb_x] = picture_.quant;
    const mb_samples dst = row_ + mb_x;
    reference_.macroblock(dst, mb_x, mb_y_, motion);
    if (cbp == 0) return true;
    VZR_UNROLL
    for (int b = 0; b < 6; ++b) {
      if (is_coded(cbp, b)) idct_add(dst.block(b), dst.block_stride(b), residual.blocks[b], residual.extents[b]);
    }
    return true;
  }

  picture_state& picture_;
  bit_reader& reader_;
  const predictor reference_;
  const int unit_start_;

  // Of the current row, at column 0.
  isize mb_y_ = 0;
  mb_samples row_;
  mb_vectors* vectors_ = nullptr;
  u8* quants_ = nullptr;
  isize first_below_packet_ = 0;  // the first column whose upper neighbour lies in the same GOB or slice
};

}  // namespace

bool decode_macroblocks(picture_state& picture, bit_reader& reader) {
  macroblock_decoder decoder(picture, reader);
  outcome result = outcome::go_on;
  while (result == outcome::go_on && picture.address < picture.memory.mbs()) result = decoder.decode_row();
  return result != outcome::syntax_error && !reader.overrun();
}

}  // namespace vzr::h263
