#include "h263/decoder/macroblock.h"

#include "h263/codes.h"
#include "h263/predict.h"
#include "vazurizor/h263.h"

namespace vzr::h263 {
namespace {

// ---- Vectors ----

// The MVD codes with their signs. Magnitude 32 means -32 with either.
constexpr auto signed_mvd_codes = [] {
  std::array<vlc_code<i16>, 2 * std::size(mvd_codes) - 1> list = {{{mvd_codes[0].code, 0}}};
  for (int magnitude = 1; magnitude <= 32; ++magnitude) {
    const codeword code = mvd_codes[magnitude].code;
    list[2 * magnitude - 1] = {code.then("0"), static_cast<i16>(sign_extend(magnitude, 6))};
    list[2 * magnitude] = {code.then("1"), static_cast<i16>(-magnitude)};
  }
  return list;
}();
constexpr i16 bad_mvd = INT16_MIN;
constexpr auto mvd_vlc = make_vlc<signed_mvd_codes, 9>(bad_mvd);

// H.263 Table D.3.
int read_reversible_mvd(bit_window& bits) {
  constexpr u32 largest = 4095;
  if (bits.read_flag()) return 0;
  u32 code = 1;
  do {
    code = code << 1 | bits.read(1);
    if (code >> 1 > largest) return bad_mvd;
  } while (bits.read_flag());
  const int magnitude = code >> 1;
  return code & 1 ? -magnitude : magnitude;
}

// D.2: a code stands for two differences 64 apart, of which one keeps the vector within 63 half samples.
constexpr int add_long_range(int predicted, int difference) {
  const int sum = predicted + difference;
  if (sum <= -64 && predicted <= -32) return sum + 64;
  return sum >= 64 && predicted >= 33 ? sum - 64 : sum;
}

VZR_INLINE bool read_reversible_vector(bit_window& bits, motion_vector& mv) {
  bits.refill();
  const int dx = read_reversible_mvd(bits), dy = read_reversible_mvd(bits);
  if (dx == 1 && dy == 1 && !bits.read_flag()) return false;  // the bit that prevents a start code
  mv = mv + motion_vector(dx, dy);
  return dx != bad_mvd && dy != bad_mvd;
}

// Adds the coded difference to the prediction in `mv`.
VZR_INLINE bool read_vector(bit_window& bits, vector_coding coding, motion_vector& mv) {
  if (VZR_UNLIKELY(coding == vector_coding::reversible)) return read_reversible_vector(bits, mv);
  const int dx = bits.read(mvd_vlc), dy = bits.read(mvd_vlc);
  if (VZR_UNLIKELY(coding == vector_coding::long_range)) {
    mv = {add_long_range(mv.x, dx), add_long_range(mv.y, dy)};
  } else {
    mv = {sign_extend(mv.x + dx, 6), sign_extend(mv.y + dy, 6)};
  }
  return dy != bad_mvd;  // a bad code is not consumed, so a bad dx makes a bad dy
}

// ---- Macroblocks ----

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

// Walks along one row of macroblocks.
class row_decoder {
 public:
  VZR_INLINE row_decoder(picture_state& picture, bit_reader& reader, const predictor& reference)
      : picture_(picture),
        reader_(reader),
        reference_(reference),
        mb_x_(picture.address % picture.memory.mb_cols),
        mb_y_(picture.address / picture.memory.mb_cols),
        dst_(picture.memory.cur, mb_x_, mb_y_),
        vectors_(picture.memory.vectors.at(mb_x_, mb_y_)) {}

  bool at_start() const { return mb_x_ == 0; }
  bool at_end() const { return mb_x_ == picture_.memory.mb_cols; }

  // Takes one coded macroblock, a run of uncoded ones or a stuffing code. One window holds all up to the first vector.
  VZR_INLINE bool step(bit_window& bits) {
    mcbpc mode;
    if (picture_.header.pic_type == K263_PICTURE_INTRA) {
      mode = bits.read(mcbpc_intra_vlc);
    } else if (bits.peek() >> 63) {
      return skip_run(bits);
    } else {
      bits.skip(1);  // COD
      mode = bits.read(mcbpc_inter_vlc);
    }
    if (VZR_UNLIKELY(mode.type >= mb_type::stuffing)) return mode.type == mb_type::stuffing;
    if (!(is_intra(mode.type) ? intra(bits, mode) : inter(bits, mode))) return false;
    picture_.memory.mb_quants[picture_.address] = picture_.quant;
    advance(1);
    return true;
  }

 private:
  VZR_INLINE void advance(int mbs) {
    picture_.address += mbs;
    mb_x_ += mbs;
    vectors_ += mbs;
    dst_.advance(mbs);
  }

  VZR_INLINE bool skip_run(bit_window& bits) {
    frame_memory& memory = picture_.memory;
    const int mbs = std::min(std::countl_one(bits.peek()), memory.mb_cols - mb_x_);
    reader_.skip(mbs);
    for (int i = 0; i < mbs; ++i) {
      vectors_[i].fill({});
      memory.mb_quants[picture_.address + i] = 0;
    }
    copy_macroblocks(memory.cur, memory.ref, mb_x_, mb_y_, mbs);
    advance(mbs);
    return true;
  }

  // CBPY and DQUANT. Returns the pattern as an intra macroblock has it, or a negative number.
  VZR_INLINE int read_pattern(bit_window& bits, mcbpc mode) {
    const int cbpy = bits.read(cbpy_vlc);
    if (VZR_UNLIKELY(has_dquant(mode.type))) {
      picture_.quant = read_dquant(bits, picture_.quant, picture_.header.options.modified_quant);
    }
    return cbpy * 4 + mode.cbpc;
  }

  VZR_INLINE bool intra(bit_window& bits, mcbpc mode) {
    const picture_header& header = picture_.header;
    mb_residual& residual = picture_.residual;
    const bool advanced = header.options.advanced_intra;
    const auto prediction = static_cast<intra_mode>(advanced && bits.read_flag() ? 1 + bits.read(1) : 0);
    const int cbp = read_pattern(bits, mode);
    if (cbp < 0) return false;
    const bool sound = advanced ? read_advanced_intra_blocks(reader_, residual, cbp, picture_.quant, header, prediction)
                                : read_intra_blocks(reader_, residual, cbp, picture_.quant, header);
    if (!sound || reader_.overrun()) return false;

    vectors_->fill({});
    if (advanced) picture_.memory.intra.predict(residual, prediction, mb_x_, mb_y_);
    VZR_UNROLL
    for (int b = 0; b < 6; ++b) idct_put(dst_.block(b), dst_.block_stride(b), residual.blocks[b], residual.extents[b]);
    return true;
  }

  VZR_INLINE bool read_block_vector(bit_window& bits, int block, motion_vector& mv) const {
    const int into_packet = picture_.address - picture_.packet_start;
    const isize stride = picture_.memory.vectors.stride();
    mv = predict_vector(vectors_, stride, block, into_packet > 0, into_packet >= picture_.memory.mb_cols);
    return read_vector(bits, picture_.header.options.vectors, mv);
  }

  VZR_INLINE bool read_residual(u32 cbp) {
    if (cbp && !read_inter_blocks(reader_, picture_.residual, cbp, picture_.quant, picture_.header)) return false;
    return !reader_.overrun();
  }

  VZR_INLINE bool inter(bit_window& bits, mcbpc mode) {
    const int cbp = read_pattern(bits, mode) ^ 0b111100;
    if (cbp < 0) return false;
    if (VZR_UNLIKELY(has_four_vectors(mode.type))) {
      for (int b = 0; b < 4; ++b, bits.refill()) {
        if (!read_block_vector(bits, b, vectors_->block[b])) return false;
      }
      if (!read_residual(cbp)) return false;
      reference_.macroblock(dst_, mb_x_, mb_y_, *vectors_);
    } else {
      motion_vector mv;
      if (!read_block_vector(bits, 0, mv) || !read_residual(cbp)) return false;
      vectors_->fill(mv);
      reference_.macroblock(dst_, mb_x_, mb_y_, mv);
    }
    if (cbp == 0) return true;

    mb_residual& residual = picture_.residual;
    VZR_UNROLL
    for (int b = 0; b < 6; ++b) {
      if (is_coded(cbp, b)) idct_add(dst_.block(b), dst_.block_stride(b), residual.blocks[b], residual.extents[b]);
    }
    return true;
  }

  picture_state& picture_;
  bit_reader& reader_;
  const predictor& reference_;
  int mb_x_, mb_y_;
  mb_samples dst_;
  mb_vectors* vectors_;
};

// Only the stuffing of the last byte is left, or the next slice begins.
bool at_end_of_unit(const bit_reader& reader, const picture_header& header) {
  return reader.bits_left() < 8 || (header.options.slices && at_aligned_start_code(reader));
}

}  // namespace

bool decode_macroblocks(picture_state& picture, bit_reader& reader) {
  const picture_header& header = picture.header;
  const predictor reference(picture.memory.ref, hpel_put[header.rtype]);
  const int first = picture.address;
  while (picture.address < picture.memory.mbs()) {
    row_decoder row(picture, reader, reference);
    do {
      bit_window bits(reader);
      // No macroblock begins with 16 zeros, but every start code does, and so does the end of the data.
      if (VZR_UNLIKELY(bits.peek() >> 48 == 0)) {
        if (picture.address != first && at_end_of_unit(reader, header)) return !reader.overrun();
        if (!row.at_start() || header.sorenson || header.options.slices) return false;
        if (const std::optional<int> gquant = vld_head_gob(reader)) picture.start_packet(picture.address, *gquant);
        bits.refill();
      }
      if (!row.step(bits)) return false;
    } while (!row.at_end());
  }
  return true;
}

}  // namespace vzr::h263
