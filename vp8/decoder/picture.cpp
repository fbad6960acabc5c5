#include "vp8/decoder/picture.h"

#include "vp8/decoder/deblock.h"
#include "vp8/decoder/recon.h"

namespace vzr::vp8 {
namespace {

// Macroblocks to a step. Short runs let more rows proceed at once; long ones have less overhead.
constexpr int lone_run = 16;
constexpr int threaded_run = 4;

// What all rows of a frame share.
class picture_decoder {
 public:
  picture_decoder(const frame_header& header, partitions& data, sized_buffers& buffers, int threads);

  void decode_row(int row, const row_sync& sync);

 private:
  mode_info* modes_of(int row) { return buffers_.mode_row((row + 1) % mode_rows_); }
  std::span<mode_info> read_modes(int row);
  void expand_finished_lines(int row) const;

  const frame_header& header_;
  partitions& data_;
  sized_buffers& buffers_;
  int mode_rows_;
  int run_;
  frame_set frames_;
  inter_predictor inter_;
  token_tables tokens_;
  deblocker deblocker_;
};

picture_decoder::picture_decoder(const frame_header& header, partitions& data, sized_buffers& buffers, int threads)
    : header_(header),
      data_(data),
      buffers_(buffers),
      mode_rows_(mode_rows_for(threads)),
      run_(threads == 1 ? lone_run : threaded_run),
      frames_(buffers.frames.view()),
      inter_(frames_, header.tag),
      tokens_(header),
      deblocker_(header) {
  std::fill_n(modes_of(-1), buffers.mb_cols, mode_info{});
  buffers.above_ctx.clear();
  if (header.tag.key_frame) buffers.segment_map.clear();
}

std::span<mode_info> picture_decoder::read_modes(int row) {
  const mode_row modes = {.records = modes_of(row),
                          .above = modes_of(row - 1),
                          .segment_map = &buffers_.segment_map[static_cast<usize>(row) * buffers_.mb_cols],
                          .mb_cols = buffers_.mb_cols,
                          .rows_above = row,
                          .rows_below = buffers_.mb_rows - 1 - row};
  read_mode_row(data_.modes, header_, modes);
  return {modes.records, static_cast<usize>(modes.mb_cols)};
}

// The lower half of a row is final only when the row below has been filtered.
void picture_decoder::expand_finished_lines(int row) const {
  const frmbuf& frame = buffers_.frames.new_frame();
  const int middle = row * mb_size + mb_size / 2;
  frame.expand_rows(std::max(middle - mb_size, 0), row == buffers_.mb_rows - 1 ? frame.y.height : middle);
}

// Step 1 reads the row's modes, where the row above left the first partition. Each later step reconstructs one run of
// macroblocks and filters the run before it, whose samples no prediction in this row needs any more. Both look one
// macroblock beyond their run in the row above, which therefore keeps one step ahead.
//
// With no more threads than token partitions, the row that last read this row's partition is finished: it lies at or
// above this thread's previous row.
void picture_decoder::decode_row(int row, const row_sync& sync) {
  int step = 1;
  sync.wait_for_above(step);
  const std::span modes = read_modes(row);
  sync.publish(step);

  bool_reader& partition = data_.tokens[row % data_.count];
  row_reconstructor reconstructor(inter_, tokens_, buffers_, row, partition);
  int unfiltered = 0;  // macroblocks of the last run
  for (int col = 0; col < buffers_.mb_cols || unfiltered != 0;) {
    const int count = std::min(run_, buffers_.mb_cols - col), behind = col - unfiltered;
    sync.wait_for_above(++step + 1);
    if (count != 0) reconstructor.reconstruct_run(modes.subspan(col, count), frames_.place_of(col, row));
    deblocker_.filter_run(frames_, modes.subspan(behind, unfiltered), frames_.place_of(behind, row));
    sync.publish(step);
    col += count;
    unfiltered = count;
  }
  partition = reconstructor.partition();
  sync.publish(row_sync::all_steps);
  expand_finished_lines(row);
}

}  // namespace

void decode_picture(const frame_header& header, partitions& data, sized_buffers& buffers, row_threads& threads) {
  const int used = std::min({threads.count(), data.count, buffers.mb_rows});
  picture_decoder decoder(header, data, buffers, used);
  const auto decode_row = [](void* frame, int row, const row_sync& sync) {
    static_cast<picture_decoder*>(frame)->decode_row(row, sync);
  };
  threads.run({decode_row, &decoder, buffers.mb_rows, used});
}

}  // namespace vzr::vp8
