/*
 * Decodes an intra picture in one raster pass over the luma blocks, adding a U and a V block after
 * the last luma block of every 2x2 group. The samples around a block are measured first; their
 * range and the contexts left by neighbouring luma blocks decide which symbols are read and how
 * the block is predicted. The residual is added in the picture and the block's top and left edges
 * are filtered at once, so later blocks predict from filtered samples. The order of these steps
 * therefore affects the result. Damage is noted during a row and reported at its end.
 */
#include "mpeg4v3_wmv/decoder/x8.h"

#include <span>

#include "mpeg4v3_wmv/codes/x8_constants.h"
#include "mpeg4v3_wmv/decoder/scans.h"
#include "mpeg4v3_wmv/decoder/x8_syntax.h"
#include "mpeg4v3_wmv/kernels/deblock.h"
#include "mpeg4v3_wmv/kernels/dequant.h"
#include "mpeg4v3_wmv/kernels/x8_predict.h"

namespace vzr::wmv {
namespace {

using direction = x8_context::direction;
using dc_kind = x8_syntax::dc_kind;
using ac_kind = x8_syntax::ac_kind;

// A neighbourhood whose samples differ by less is flat.
constexpr int flat_range = 3;
// Positions 1 to 63 leave room for at most 63 AC events, so this value means that no valid event
// is late.
constexpr int all_events = 64;

struct plane_quantiser {
  int value;
  int reciprocal;  // in 65536ths

  // Rounds to nearest: quantiser 10 gives 65541 / 10 = 6554. The quantiser must not be 0.
  explicit plane_quantiser(int quantiser) : value(quantiser), reciprocal((65536 + quantiser / 2) / quantiser) {}
};

// How a block is predicted and coded: what its neighbours and its orientation symbol decide.
struct block_plan {
  int mode = x8_smooth;
  dc_kind dc = dc_kind::chroma;
  ac_kind ac = ac_kind::chroma;
  int late_from = all_events;  // this event and those after it are of the late kind
  bool weighted = false;
};

struct luma_prediction {
  direction predicted;
  int events;
};

// Here own[-1] is the block to the left and above[0] the one overhead. Blocks on the top row or
// left column return before touching a neighbour that does not exist, so the contexts need no
// clearing between pictures.
luma_prediction predict_from_contexts(const x8_context* own, const x8_context* above, int x, int y, int quantiser) {
  if (x == 0 && y == 0) return {direction::none, 16};
  if (y == 0) return {direction::horizontal, own[-1].events};
  if (x == 0) return {direction::vertical, above->events};

  const x8_context left = own[-1], corner = above[-1];
  int events = std::min(left.events, above->events);
  // At x = 1, y = 2 the test gives 0 and the corner is ignored; at x = 1, y = 3 the corner counts.
  if (x & y) events = std::min<int>(events, corner.events);  // a bitwise test is what the format has

  if (left.predicted == direction::horizontal) return {direction::horizontal, events};
  if (above->predicted == direction::vertical) return {direction::vertical, events};
  if (left.predicted == direction::none || above->predicted == direction::none) return {direction::none, events};

  // The left block continues its upper neighbour, and the upper block its left one: the corner decides.
  constexpr direction by_corner[3] = {direction::none, direction::horizontal, direction::vertical};
  // Here left is vertical and above is horizontal. Up to quantiser 12, a vertical corner gives
  // horizontal and a horizontal corner gives vertical.
  return {quantiser > 12 ? direction::horizontal : by_corner[to_int(corner.predicted)], events};
}

const h263::scan_order& scan_of_mode(int mode) {
  switch (mode) {
    case 3:
    case 4:
    case 5:
    case 10: return wmv_scans.horizontal;
    case 1:
    case 7:
    case 8:
    case 11: return wmv_scans.vertical;
    default: return wmv_scans.inter;
  }
}

// A DC correction fades towards the samples that the block was predicted from. These are the AC coefficients of that
// slope: the share of the DC, in 65536ths, that each gains or loses.
struct slope_term {
  u8 row;
  u8 column;
  i16 share;
};
constexpr slope_term downward_slope[] = {{1, 0, -6269}, {3, 0, -708}, {5, 0, -172}, {7, 0, -73}};
constexpr slope_term rightward_slope[] = {{0, 1, -6269}, {0, 3, -708}, {0, 5, -172}, {0, 7, -73}};
constexpr slope_term diagonal_slope[] = {
    {0, 1, -3811}, {1, 0, -3811}, {0, 2, -487}, {2, 0, -487}, {0, 3, -506}, {3, 0, -506}, {0, 4, -135}, {4, 0, -135},
    {0, 5, -173},  {5, 0, -173},  {0, 6, -61},  {6, 0, -61},  {0, 7, -42},  {7, 0, -42},  {1, 1, 1084}, {1, 2, 135},
    {2, 1, 135},   {1, 3, 135},   {3, 1, 135},  {1, 4, 42},   {4, 1, 42},   {4, 4, 42},   {1, 5, 61},   {5, 1, 61},
};

std::span<const slope_term> slope_of_mode(int mode) {
  switch (mode) {
    case 1:
    case 2: return {};
    case 3:
    case 4:
    case 11: return downward_slope;
    case 8:
    case 9:
    case 10: return rightward_slope;
    default: return diagonal_slope;
  }
}

// Returns the extent of what it added.
u32 add_slope(coef_block& block, int mode) {
  // The caller must have stored the dequantised DC already. The slope is added to whatever AC
  // coefficients were decoded.
  const int dc = block[0];
  u32 extent = h263::extent_dc;
  for (const auto [row, column, share] : slope_of_mode(mode)) {
    // A DC of 100 with share -6269 gives (626900 + 32768) >> 16 = 10, so the coefficient loses 10.
    // The sign is applied after rounding, which keeps ties independent of it.
    const int amount = (dc * std::abs(share) + 32768) >> 16;
    i16& coefficient = block[coef_index(row, column)];
    coefficient = static_cast<i16>(coefficient + (share < 0 ? -amount : amount));
    extent |= coef_index(row, column);
  }
  return extent;
}

class x8_picture {
 public:
  // Construction reads the weighting flag from the stream, so it must happen once per picture,
  // after the header and before the first block. The chroma quantiser is coarser from 5 upwards:
  // 13 becomes 13 + 16 / 8 = 15.
  x8_picture(bit_reader& reader, const picture_header& header, const frmbuf& picture)
      : syntax_(reader, header.quantiser),
        picture_(picture),
        luma_(header.quantiser),
        chroma_(header.quantiser + (header.quantiser < 5 ? 0 : (header.quantiser + 3) / 8)),
        dequantise_(header.quantiser),
        weighted_(reader.read_flag()),
        filtered_(header.loop_filter) {}

  bool damaged() const { return damaged_; }

  // Positions are in blocks of their plane.
  void decode_luma(int x, int y, x8_context* own, const x8_context* above);
  void decode_chroma(int x, int y, direction first_luma_block);

 private:
  struct block_site {
    u8* samples;
    isize stride;
    x8_place place;
    x8_neighbourhood around;

    // The neighbourhood is measured here, so a site must be built before its block is overwritten.
    // The members are initialised in declaration order, and around needs the three before it.
    block_site(const plane& in, int x, int y)
        : samples(in.at(8 * x, 8 * y)),
          stride(in.stride),
          place{x > 0, y > 0, 8 * x + 8 < in.width},
          around(samples, stride, place) {}
  };

  // These two return the number of AC events.
  int decode_block(const block_site& site, const block_plan& plan, const plane_quantiser& quantiser);
  int read_ac_events(const block_plan& plan, u32& extent);
  void filter_edges(const block_site& site, int mode, bool prediction_only) const;

  x8_syntax syntax_;
  const frmbuf& picture_;
  plane_quantiser luma_, chroma_;
  dequantiser dequantise_;  // of the AC levels in all planes
  bool weighted_;
  bool filtered_;
  bool damaged_ = false;
  coef_block block_;
};

int x8_picture::read_ac_events(const block_plan& plan, u32& extent) {
  const h263::scan_order& scan = scan_of_mode(plan.mode);
  for (int count = 1, position = 0;; ++count) {
    // Counting starts at 1: with late_from 3, two events are of the plan's kind and the third is
    // late. With late_from 0 all are late.
    const x8_syntax::ac_event event = syntax_.read_ac(count < plan.late_from ? plan.ac : ac_kind::late);
    // Position 0 is the DC, so a first event with run 2 lands on position 3.
    position += event.run + 1;
    // A run past the end stops the block before anything is written outside it; the caller carries
    // on and the row check reports the damage.
    if (position > 63) {
      damaged_ = true;
      return count;
    }
    int value = dequantise_.magnitude(event.level);
    if (event.negative) value = -value;
    // The weight goes by scan position, not by coefficient, and the shift rounds negative values
    // down.
    if (plan.weighted) value = value * x8_ac_weights[position] >> 8;
    block_[scan[position]] = static_cast<i16>(value);
    extent |= scan[position];
    if (event.is_last) return count;
  }
}

// An edge that the block merely continues needs no filter.
void x8_picture::filter_edges(const block_site& site, int mode, bool prediction_only) const {
  if (!filtered_) return;
  const bool continues_above = prediction_only && (mode == x8_smooth || mode == x8_vertical);
  const bool continues_left = prediction_only && (mode == x8_smooth || mode == x8_horizontal);
  // The luma quantiser steers the filter in the chroma planes too.
  if (site.place.has_above && !continues_above) x8_df_hor(site.samples, site.stride, luma_.value);
  if (site.place.has_left && !continues_left) x8_df_ver(site.samples, site.stride, luma_.value);
}

int x8_picture::decode_block(const block_site& site, const block_plan& plan, const plane_quantiser& quantiser) {
  const x8_syntax::dc_element dc = syntax_.read_dc(plan.dc);
  const bool flat = site.around.range < flat_range, small_dc = std::abs(dc.level) <= 1;
  if (flat && dc.is_last && small_dc) {
    // The level corrects the quantised mean of the neighbourhood.
    const int level = dc.level + ((quantiser.reciprocal * site.around.mean * 8 + 32768) >> 16);
    // At quantiser 10 and mean 100 the quantised mean is 80. Level 1 makes it 81, and the block is
    // filled with (810 + 4) >> 3 = 101.
    x8_fill(site.samples, site.stride, clip_u8((level * quantiser.value + 4) >> 3));
    filter_edges(site, plan.mode, false);
    return 0;
  }

  if (flat) {
    x8_fill(site.samples, site.stride, site.around.mean);
  } else {
    x8_predict(site.samples, site.stride, site.around, plan.mode);
  }
  u32 extent = h263::extent_dc;
  const int events = dc.is_last ? 0 : read_ac_events(plan, extent);
  const bool prediction_only = dc.is_last && dc.level == 0;
  if (!prediction_only) {
    block_[0] = static_cast<i16>(dc.level * quantiser.value);
    // This must follow the DC store, which add_slope() reads. Without a neighbour there is nothing
    // to fade towards, and levels of -1 to 1 get no slope.
    if (!small_dc && (site.place.has_left || site.place.has_above)) extent |= add_slope(block_, plan.mode);
    if (extent == h263::extent_dc) {
      // A lone DC is a constant: 30 adds 34 >> 3 = 4 to every sample. It is taken out of block_
      // because the next block reuses that buffer.
      x8_add_constant(site.samples, site.stride, (std::exchange(block_[0], 0) + 4) >> 3);
    } else {
      h263::idct_add(site.samples, site.stride, block_, extent);
    }
  }
  filter_edges(site, plan.mode, prediction_only);
  return events;
}

void x8_picture::decode_luma(int x, int y, x8_context* own, const x8_context* above) {
  const block_site site(picture_.y, x, y);
  const int range = site.around.range, quantiser = luma_.value;
  const luma_prediction expected = predict_from_contexts(own, above, x, y, quantiser);
  // Calm surroundings override the direction that the contexts suggest.
  const direction predicted = range < std::max(flat_range, quantiser) ? direction::none : expected.predicted;

  block_plan plan;
  int orientation = 0;
  // The range alone decides whether a symbol is present in the stream. At quantiser 10 a range of
  // 20 reads one, 15 may blend along the predicted direction, and 5 stays smooth.
  if (range >= 2 * quantiser) {
    orientation = syntax_.read_orientation();
    // The symbol is relative: its meaning depends on the predicted direction.
    plan.mode = x8_orient_remap[to_int(predicted)][orientation];
  } else if (x > 0 && y > 0 && predicted != direction::none) {
    plan.mode = predicted == direction::vertical ? x8_blend_downwards : x8_blend_rightwards;
  }
  plan.dc = expected.events == 0 ? dc_kind::luma_alone : dc_kind::luma;
  plan.ac = orientation > 4 ? ac_kind::oblique : ac_kind::early;
  // The neighbours' event count estimates where this block's events turn late; the oblique kind
  // has no such switch.
  plan.late_from = orientation > 4 ? all_events : expected.events;
  plan.weighted = weighted_ && orientation >= 3;

  own->events = decode_block(site, plan, luma_);
  // The blended modes count as no direction for later blocks.
  own->predicted = plan.mode == x8_vertical     ? direction::vertical
                   : plan.mode == x8_horizontal ? direction::horizontal
                                                : direction::none;
}

void x8_picture::decode_chroma(int x, int y, direction first_luma_block) {
  constexpr int modes[3] = {x8_smooth, x8_vertical, x8_horizontal};
  // On the top row and left column the mode points at the side that exists; elsewhere it follows
  // the luma direction.
  const int mode = y == 0 ? x8_horizontal : x == 0 ? x8_vertical : modes[to_int(first_luma_block)];
  for (const plane* samples : {&picture_.u, &picture_.v}) {
    const block_site site(*samples, x, y);
    const bool calm = site.around.range < std::max(flat_range, chroma_.value);
    decode_block(site, {.mode = calm ? x8_smooth : mode, .weighted = weighted_}, chroma_);
  }
}

}  // namespace

status x8_decoder::decode(bit_reader& reader, const picture_header& header, const frmbuf& picture) {
  x8_picture blocks(reader, header, picture);
  const int cols = picture.y.width / 8, rows = picture.y.height / 8;
  x8_context* own = contexts_.data();
  // Swapping the two rows after each line turns the current contexts into those above without
  // copying.
  x8_context* above = own + cols;
  for (int y = 0; y < rows; ++y, std::swap(own, above)) {
    for (int x = 0; x < cols; ++x) {
      blocks.decode_luma(x, y, own + x, above + x);
      // Only odd x and y pass, when all four luma blocks are done; above[x - 1] is then the
      // group's top left block.
      if (x & y & 1) blocks.decode_chroma(x / 2, y / 2, above[x - 1].predicted);
    }
    // A damaged picture is left without padding and the remaining rows are not decoded.
    if (blocks.damaged() || reader.overrun()) return status::bitstream;
  }
  picture.expand();
  return status::ok;
}

}  // namespace vzr::wmv
