/*
 * Turns one input picture into slices of coded macroblocks and a reconstruction for later pictures
 * to predict from. For a P picture analyze_motion has to run first, as it interpolates the
 * reference and fills the rough vectors that the choice of class reads. The coder then takes the
 * macroblocks in raster order: it loads one with its neighbours, chooses a class, codes it and
 * writes it. These steps share a single macroblock state, and each finished record becomes context
 * for the macroblocks to the right and below.
 */
#include "h264/encoder/picture.h"

#include "h264/encoder/cavlc.h"
#include "h264/encoder/inter.h"
#include "h264/encoder/intra.h"
#include "h264/encoder/motion_search.h"
#include "h264/encoder/tuning.h"

namespace vzr::h264::encoder {
namespace {

// Packs the square without gaps, so the stride of `dst` is Size.
template <int Size>
VZR_INLINE void fetch_block(u8* dst, const u8* samples, isize stride, int x, int y) {
  samples += y * stride + x;
  VZR_UNROLL
  for (int row = 0; row < Size; ++row) simd::vec<u8, Size>::load(samples + row * stride).store(dst + row * Size);
}

// Serves one picture only: the quantisers are built from its header, and the skip run and
// statistics start at zero. It keeps references, so the arguments have to outlive it.
class picture_coder {
 public:
  picture_coder(nal_writer& out, const k264e_param& param, const picture_header& header, const kcmn_picture& input,
                const prediction_source* from, coded_picture& result)
      : out_(out), param_(param), header_(header), input_(input), from_(from), result_(result) {}

  picture_statistics run() {
    const int count = result_.macroblocks.size();
    for (int index = 0; index < count && !out_.overflowed();) {
      const int first_mb = index;
      const usize first_byte = out_.bytes();
      write_slice_header(out_, param_, header_, first_mb);
      // The test comes after the macroblock, so every slice holds at least one, however small its
      // limit.
      do {
        enter_mb(index, first_mb);
        code_mb(choose_class(index));
        write_mb();
      } while (++index < count && !out_.overflowed() && slice_has_room(index - first_mb, first_byte));
      // Skipped macroblocks at the end of a slice have no later macroblock to announce them, so
      // their count is written before the unit closes. It also has to be 0 again for the next
      // slice.
      if (skip_run_) out_.put_ue(std::exchange(skip_run_, 0));
      out_.end_unit();
    }
    return statistics_;
  }

 private:
  bool slice_has_room(int macroblocks, usize first_byte) {
    switch (param_.slice_mode) {
      case K264E_SLICES_BY_MACROBLOCKS: return macroblocks < param_.slice_size;
      // The size counts from before the slice header and is checked between macroblocks. With a
      // limit of 500, a slice of 499 bytes takes one more macroblock and may pass the limit.
      case K264E_SLICES_BY_BYTES: return static_cast<isize>(out_.bytes() - first_byte) < param_.slice_size;
      default: return true;
    }
  }

  void enter_mb(int index, int first_mb) {
    const int mb_width = result_.mb_width(), column = index % mb_width;
    const int x = mb_size * column, y = mb_size * (index / mb_width);
    mb_.x = x;
    mb_.y = y;
    mb_.info = &result_.macroblocks[index];
    mb_.avail = neighbour_avail(index, column, mb_width, first_mb);
    mb_.above = mb_.avail & nb_top ? mb_.info - mb_width : nullptr;

    // Plain pointer arithmetic on the records: valid only for neighbours that `avail` has
    // confirmed, which is why if_intra tests the bit first.
    const auto neighbour = [&](int dx, int dy) -> const mb_info& { return mb_.info[dy * mb_width + dx]; };
    const auto if_intra = [&](u32 bit, int dx, int dy) {
      return (mb_.avail & bit) && is_intra(neighbour(dx, dy).type) ? bit : 0;
    };
    // Inter neighbours are left out, so intra prediction sees only those that are themselves
    // intra.
    mb_.intra_avail = if_intra(nb_left, -1, 0) | if_intra(nb_top, 0, -1) | if_intra(nb_top_left, -1, -1) |
                      if_intra(nb_top_right, 1, -1);
    mb_.motion.load(mb_.avail, [&](int dx, int dy, int block) {
      return motion_cell{neighbour(dx, dy).mvs[block], true, !is_intra(neighbour(dx, dy).type)};
    });

    fetch_block<16>(mb_.source.y, input_.plane[0], input_.stride[0], x, y);
    for (int c = 0; c < 2; ++c)
      fetch_block<8>(mb_.source.chroma[c], input_.plane[1 + c], input_.stride[1], x / 2, y / 2);
    const frmbuf& recon = result_.samples;
    // Points straight into the result's planes, so what is reconstructed here is at once available
    // to the macroblocks that follow.
    mb_.recon = {
        recon.y.at(x, y), {recon.u.at(x / 2, y / 2), recon.v.at(x / 2, y / 2)}, recon.y.stride, recon.u.stride};
  }

  mb_class choose_class(int index) {
    // Without a reference this is only a placeholder. Intra has to cost less than no_cost then,
    // because code_mb would read `from_` for an inter class.
    mode_choice inter = {mb_class::p_16x16, no_cost};
    if (from_) inter = analyze_inter(mb_, from_->luma, from_->rough_vectors[index], header_.qp);
    if (inter.type == mb_class::p_skip) return inter.type;
    const mode_choice intra = analyze_intra(mb_, intra_4x4_quantiser_, header_.qp, inter.cost);
    // At equal cost inter wins.
    return intra.cost < inter.cost ? intra.type : inter.type;
  }

  // Predicts, quantises, reconstructs, and completes the macroblock's record.
  void code_mb(mb_class type) {
    mb_info& info = *mb_.info;
    if (is_intra(type)) {
      predict_intra(mb_, type);
    } else {
      predict_inter(mb_, type, from_->luma, from_->picture.samples);
    }
    // Has to stand between prediction and code_residual: until then the reconstruction holds the
    // bare prediction, and its distance from the source is the residual.
    if (param_.bit_rate > 0) measure_residual(type);

    info.coded = 0;
    if (type != mb_class::p_skip) code_residual(mb_, type, luma_quantiser_, chroma_quantiser_);
    // A decoder derives the vector of a skipped macroblock itself, so the class may change only if
    // the vector equals that one and no level is left to send. write_mb goes by the type recorded
    // here.
    const bool skippable = type == mb_class::p_16x16 && !mb_.levels.luma_cbp && !mb_.levels.chroma_cbp &&
                           mb_.motion.vector(whole_mb) == mb_.skip_mv;
    info.type = skippable ? mb_class::p_skip : type;
    info.counts = {};
    // Neighbours predict their 4x4 modes from these, and a macroblock of another class counts as
    // DC.
    if (type != mb_class::intra_4x4) std::fill_n(info.modes, 16, intra_mode::dc);
    for (int i = 0; i < 4; ++i) info.mvs[i] = is_intra(type) ? motion_vector{} : mb_.motion.vector(partitions<8, 8>[i]);
  }

  // The shift by 8 divides by the 256 luma samples and drops the fraction: a SAD of 1000 adds 3,
  // one of 200 adds nothing. Skipped macroblocks add nothing either.
  void measure_residual(mb_class type) {
    constexpr u32 in_place_of_zero = 10;  // rate control divides by the sum
    if (type == mb_class::intra_4x4) {
      statistics_.mad_sum += mb_.intra_4x4_sad >> 8;
    } else if (type != mb_class::p_skip) {
      statistics_.mad_sum += sad<16>(mb_.source.y, mb_source::stride, mb_.recon.y, mb_.recon.stride) >> 8;
    }
    // Later macroblocks add to the substitute: a first SAD of 200 leaves 10, and a following one
    // of 768 makes it 13.
    if (statistics_.mad_sum == 0) statistics_.mad_sum = in_place_of_zero;
  }

  void write_mb() {
    if (mb_.info->type == mb_class::p_skip) {
      ++skip_run_;
      return;
    }
    const usize start = 8 * out_.bytes();  // the header is also charged the bits before it in its first byte
    // In a P slice the run precedes every coded macroblock, even when it is 0; an IDR slice has no
    // such field.
    if (!header_.idr) out_.put_ue(std::exchange(skip_run_, 0));
    write_mb_header(out_, mb_, !header_.idr);
    statistics_.header_bits += out_.bits() - start;
    write_mb_residual(out_, mb_);
  }

  nal_writer& out_;
  const k264e_param& param_;
  const picture_header& header_;
  const kcmn_picture& input_;
  const prediction_source* from_;
  coded_picture& result_;

  // Members are initialised in the order of their declaration, so the quantisers have to stay
  // below `header_`.
  const quantiser luma_quantiser_{header_.qp, header_.idr};
  const quantiser chroma_quantiser_{chroma_qp(header_.qp, 0), header_.idr};
  // Used for the analysis only. Its flag is true in P pictures too, where luma_quantiser_ has
  // false.
  const quantiser intra_4x4_quantiser_{header_.qp, true};
  mb_state mb_ = {};
  u32 skip_run_ = 0;
  picture_statistics statistics_;
};

}  // namespace

u32 analyze_motion(const kcmn_picture& input, prediction_source& from) {
  const plane& reference = from.picture.samples.y;
  const int mb_width = from.picture.mb_width();
  from.luma.interpolate(reference);

  u32 total = 0;
  for (int index = 0, y = 0; y < reference.height; y += mb_size) {
    for (int x = 0; x < reference.width; x += mb_size, ++index) {
      // The start is predicted from the rough vectors so far, of the neighbours that were intra or inter in the
      // previous picture as this macroblock was.
      const auto was_inter = [&](int at) { return !is_intra(from.picture.macroblocks[at].type); };
      motion_field field;
      // The first macroblock is given as 0, so the search treats the picture as a single slice,
      // whatever slices are coded later.
      field.load(neighbour_avail(index, x / mb_size, mb_width, 0), [&](int dx, int dy, int) {
        const int at = index + dy * mb_width + dx;
        return motion_cell{from.rough_vectors[at], true, was_inter(at)};
      });

      alignas(16) u8 source[mb_size * mb_size];
      fetch_block<16>(source, input.plane[0], input.stride[0], x, y);
      const search_result found = search_rough(reference, source, x, y, field.predict(whole_mb, was_inter(index)));
      from.rough_vectors[index] = found.mv;
      total += found.sad;
    }
  }
  // Dividing only the total keeps the fractions: two SADs of 200 give 1 here, where dividing each
  // would give 0.
  return total >> 8;
}

picture_statistics code_picture(nal_writer& out, const k264e_param& param, const picture_header& header,
                                const kcmn_picture& input, const prediction_source* from, coded_picture& result) {
  return picture_coder(out, param, header, input, from, result).run();
}

}  // namespace vzr::h264::encoder
