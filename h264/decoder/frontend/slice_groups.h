// The order of a slice's macroblocks: raster order, or along a slice group (8.2.2).
#pragma once

#include "h264/decoder/frontend/parameter_sets.h"

namespace vzr::h264 {

class slice_group_map {
 public:
  status allocate(int mb_cols, int mb_rows);

  // Sets the map up for a slice; false when the parameters do not fit the picture.
  [[nodiscard]] bool select(const slice_group_params& params, u64 generation, u32 change_cycle);

  // How many macroblocks from `address` on are in its group and its row.
  int run_length(int address) const;

  // The next address in the group of `address`; the number of macroblocks when there is none.
  int next(int address) const;

 private:
  struct key {
    const slice_group_params* params;
    u64 generation;
    u32 change_cycle;

    bool operator==(const key&) const = default;
  };

  int mbs() const { return mb_cols_ * mb_rows_; }

  void fill_interleaved(const slice_group_params& params);
  void fill_dispersed(const slice_group_params& params);
  void fill_foreground(const slice_group_params& params);
  void fill_box_out(bool counter_clockwise, int group0_size);
  void fill_sweep(bool by_columns, bool reversed, int group0_size);

  int mb_cols_ = 0;
  int mb_rows_ = 0;
  bool single_group_ = true;
  buffer<u8> groups_;
  key filled_for_{};
};

}  // namespace vzr::h264
