/*
 * Keeps a map with one group number per macroblock and walks it, so that a slice visits just the
 * macroblocks of its own group. A slice calls select first, which refills the map only when its
 * key differs from that of the last fill; run_length and next then read it. With a single group
 * the map is neither filled nor read.
 */
#include "h264/decoder/frontend/slice_groups.h"

namespace vzr::h264 {

status slice_group_map::allocate(int mb_cols, int mb_rows) {
  mb_cols_ = mb_cols;
  mb_rows_ = mb_rows;
  // The new buffer holds no map yet, so the key is reset; its null pointer matches no slice's
  // parameters.
  filled_for_ = {};
  return groups_.allocate_uncleared(mbs());
}

bool slice_group_map::select(const slice_group_params& params, u64 generation, u32 change_cycle) {
  single_group_ = params.count == 1;
  const key wanted{&params, generation, change_cycle};
  if (single_group_ || wanted == filled_for_) return true;

  // The size of group 0 for the types that change over time, capped at the picture: with 99
  // macroblocks and a rate of 10, cycle 3 gives 30 and cycle 12 gives 99.
  const int group0_size = static_cast<int>(std::min<u32>(change_cycle * params.change_rate, mbs()));
  switch (params.type) {
    case slice_group_map_type::interleaved:
      if (*std::max_element(params.run_length_minus1, params.run_length_minus1 + params.count) >= mbs()) return false;
      fill_interleaved(params);
      break;
    case slice_group_map_type::dispersed: fill_dispersed(params); break;
    case slice_group_map_type::foreground: fill_foreground(params); break;
    case slice_group_map_type::box_out: fill_box_out(params.change_direction, group0_size); break;
    case slice_group_map_type::raster_scan: fill_sweep(false, params.change_direction, group0_size); break;
    case slice_group_map_type::wipe: fill_sweep(true, params.change_direction, group0_size); break;
    case slice_group_map_type::explicit_ids:
      if (params.ids.size() != groups_.size()) return false;
      std::copy(params.ids.begin(), params.ids.end(), groups_.begin());
      break;
  }
  filled_for_ = wanted;
  return true;
}

int slice_group_map::run_length(int address) const {
  const int to_row_end = mb_cols_ - address % mb_cols_;
  if (single_group_) return to_row_end;
  int length = 1;
  while (length < to_row_end && groups_[address + length] == groups_[address]) ++length;
  return length;
}

int slice_group_map::next(int address) const {
  if (single_group_) return address + 1;
  return static_cast<int>(std::find(groups_.begin() + address + 1, groups_.end(), groups_[address]) - groups_.begin());
}

void slice_group_map::fill_interleaved(const slice_group_params& params) {
  for (int address = 0, group = 0; address < mbs(); group = (group + 1) % params.count) {
    const int length = std::min(params.run_length_minus1[group] + 1, mbs() - address);
    std::fill_n(groups_.begin() + address, length, group);
    address += length;
  }
}

void slice_group_map::fill_dispersed(const slice_group_params& params) {
  // Each row starts count / 2 groups further on, multiplied before halving: with 3 groups, row 1
  // is shifted by 1 and row 2 by 3, which is 0 again.
  for (int i = 0; i < mbs(); ++i) groups_[i] = (i % mb_cols_ + i / mb_cols_ * params.count / 2) % params.count;
}

void slice_group_map::fill_foreground(const slice_group_params& params) {
  groups_.fill(params.count - 1);
  // Downwards, so that where rectangles overlap the lowest group number wins.
  for (int group = params.count - 2; group >= 0; --group) {
    const int first = params.top_left[group], last = params.bottom_right[group];
    for (int y = first / mb_cols_; y <= std::min(last / mb_cols_, mb_rows_ - 1); ++y) {
      for (int x = first % mb_cols_; x <= last % mb_cols_; ++x) groups_[y * mb_cols_ + x] = group;
    }
  }
}

// 8.2.2.4: a spiral from the centre, one side of the growing box after the other.
void slice_group_map::fill_box_out(bool counter_clockwise, int group0_size) {
  groups_.fill(1);
  const int turn = counter_clockwise ? 1 : -1;
  int x = (mb_cols_ - counter_clockwise) / 2, y = (mb_rows_ - counter_clockwise) / 2;
  int left = x, right = x, top = y, bottom = y;
  int dx = counter_clockwise - 1, dy = counter_clockwise;
  for (int filled = 0; filled < group0_size;) {
    if (std::exchange(groups_[y * mb_cols_ + x], 0)) {
      ++filled;
    } else {
      // A side that the picture's edge held back is filled already. Walking it would take quadratic time.
      x = dx < 0 ? left : dx > 0 ? right : x;
      y = dy < 0 ? top : dy > 0 ? bottom : y;
    }
    if (dx < 0 && x == left) {
      x = left = std::max(left - 1, 0);
    } else if (dx > 0 && x == right) {
      x = right = std::min(right + 1, mb_cols_ - 1);
    } else if (dy < 0 && y == top) {
      y = top = std::max(top - 1, 0);
    } else if (dy > 0 && y == bottom) {
      y = bottom = std::min(bottom + 1, mb_rows_ - 1);
    } else {
      x += dx;
      y += dy;
      continue;
    }
    // A quarter turn: clockwise, (-1, 0) becomes (0, -1), left and then up. The exchange reads the
    // old dx before it is overwritten.
    dx = turn * std::exchange(dy, -turn * dx);
  }
}

// 8.2.2.5 and 8.2.2.6.
void slice_group_map::fill_sweep(bool by_columns, bool reversed, int group0_size) {
  // Reversed, group 0 lies at the end: of 99 macroblocks with 30 in group 0, the first 69 get 1
  // and the rest 0.
  const int first_size = reversed ? mbs() - group0_size : group0_size;
  for (int i = 0; i < mbs(); ++i) {
    // By columns, i counts down each column in turn: with 11 columns and 9 rows, 10 is row 1 of
    // column 1, address 12.
    groups_[by_columns ? i % mb_rows_ * mb_cols_ + i / mb_rows_ : i] = (i < first_size) == reversed;
  }
}

}  // namespace vzr::h264
