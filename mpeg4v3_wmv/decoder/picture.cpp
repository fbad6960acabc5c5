/*
 * Decodes pictures by alternating between two frames: one is the target, the other is the newest
 * picture and serves as reference. decode() binds a slot of parsed data to both frames and either
 * reconstructs while parsing or only parses, keeping the slot for the wave. commit() submits that
 * slot if needed and then swaps the frames, so deliver() looks at the frame that is no longer the
 * target. With a wave there is a slot for each frame, because workers may still read one while the
 * parser fills the other.
 */
#include "mpeg4v3_wmv/decoder/picture.h"

namespace vzr::wmv {

status picture_decoder::parsed_picture::allocate(int mb_cols, int mb_rows) {
  const usize count = static_cast<usize>(mb_cols) * mb_rows;
  VZR_TRY(macroblocks.allocate(count));
  VZR_TRY(blocks.allocate_uncleared(count * blocks_per_macroblock));
  return next_block.allocate(mb_rows);
}

// The wave calls this for one stretch of a row. The runs of a row must come from left to right,
// since next_block carries the place in the block store from one run to the next.
void picture_decoder::parsed_picture::run(const wave_run& run) {
  const int row_start = run.mb_row * recon.mb_cols();
  // Stops at the last parsed macroblock. With 10 columns and 23 macroblocks parsed, row 2 starts
  // at 20: run [0, 4) is cut to [0, 3), and run [4, 8) becomes empty.
  const int end_col = clip(parsed_macroblocks - row_start, run.first_col, run.end_col);
  const macroblock* const records = &macroblocks[row_start + run.first_col];
  isize& next = next_block[run.mb_row];
  next = recon.reconstruct({run.mb_row, run.first_col, end_col}, records, blocks.data() + next) - blocks.data();
  // Takes the whole run, even where reconstruction was cut short, so that the filter and the
  // padding still cover the full row.
  recon.finish_on_wave({run.mb_row, run.first_col, run.end_col});
}

status picture_decoder::set_up(format syntax, int width, int height, int thread_count) {
  syntax_ = syntax;
  size_ = {width, height, mb_count(width), mb_count(height)};
  threaded_ = thread_count == 3 || thread_count == 4;

  const int border = syntax == format::wmv8 ? 32 : 16;
  for (frmbuf& frame : frames_) VZR_TRY(frame.allocate(size_.mb_cols * mb_size, size_.mb_rows * mb_size, border));
  VZR_TRY(parser_.allocate(syntax, size_));
  if (syntax == format::wmv8) VZR_TRY(x8_.allocate(size_.mb_cols));
  // One row of records is enough here, because decode_in_place() starts again at the front of the
  // store for each run.
  if (!threaded_) return slots_[0].allocate(size_.mb_cols, 1);

  for (parsed_picture& slot : slots_) VZR_TRY(slot.allocate(size_.mb_cols, size_.mb_rows));
  const int workers = thread_count - 1;
  // The calling thread is not counted as a worker: a thread count of 3 asks for two. If fewer
  // start, set-up fails.
  return wave_.start_workers(workers) == workers && wave_.start_control() ? status::ok : status::nomem;
}

status picture_decoder::decode(bit_reader& reader, const picture_header& header) {
  const frmbuf& target = frames_[target_];
  parsed_picture& work = slots_[threaded_ ? target_ : 0];
  work.recon = {header, &target, &frames_[target_ ^ 1]};

  // Two kinds of picture are parsed with the help of their own samples, so they cannot run ahead of the wave.
  const bool averaged = header.averaged_prediction && !header.is_intra();
  awaits_wave_ = threaded_ && !averaged && !header.x8;
  // Work done in place reads the newest frame at once, so the wave must have finished it.
  if (!awaits_wave_) wait();
  if (header.x8) return x8_.decode(reader, header, target);

  parser_.begin_picture(header, target);
  // Averaged prediction needs the samples of the macroblocks before it, so each one is
  // reconstructed before the next is parsed. Other pictures go a row at a time.
  return awaits_wave_ ? parse_for_wave(reader, work) : decode_in_place(reader, work, averaged ? 1 : size_.mb_cols);
}

status picture_decoder::decode_in_place(bit_reader& reader, parsed_picture& work, int run_length) {
  for (int row = 0; row < size_.mb_rows; ++row) {
    for (int col = 0; col < size_.mb_cols; col += run_length) {
      mb_run run{row, col, col + run_length};
      coef_block* next_block = work.blocks.data();
      VZR_TRY(parser_.parse(reader, run, work.macroblocks.data(), next_block));
      work.recon.reconstruct(run, work.macroblocks.data(), work.blocks.data());
    }
    // Waits for the whole row, even with runs of one macroblock, so that filtering does not alter
    // samples the parser may still use.
    work.recon.finish({row, 0, size_.mb_cols});
  }
  return status::ok;
}

status picture_decoder::parse_for_wave(bit_reader& reader, parsed_picture& work) {
  coef_block* next_block = work.blocks.data();
  const coef_block* const end_of_blocks = work.blocks.data() + work.blocks.size();
  work.parsed_macroblocks = 0;
  for (int row = 0; row < size_.mb_rows; ++row) {
    mb_run run{row, 0, size_.mb_cols};
    // Rows use varying numbers of blocks, so the start of each is noted for the worker that will
    // take it.
    work.next_block[row] = next_block - work.blocks.data();
    const status parsed =
        parser_.parse_handed_over(reader, run, &work.macroblocks[row * size_.mb_cols], next_block, end_of_blocks);
    if (failed(parsed)) {
      reconstruct_refused(work, row);
      return parsed;
    }
    // Adds run.end_col as it stands after parsing, so the total is what run() needs to find the
    // end of the parsed data.
    work.parsed_macroblocks += run.end_col;
  }
  return status::ok;
}

// One thread has reconstructed the rows above the damaged one when it refuses a picture, and they stay in the frame,
// where a later picture whose data end early still shows them. So they are reconstructed here too, once the picture in
// flight no longer predicts from this frame.
void picture_decoder::reconstruct_refused(parsed_picture& work, int damaged_row) {
  wait();
  for (int row = 0; row < damaged_row; ++row) {
    const int row_start = row * size_.mb_cols;
    const int end_col = clip(work.parsed_macroblocks - row_start, 0, size_.mb_cols);
    work.recon.reconstruct({row, 0, end_col}, &work.macroblocks[row_start], work.blocks.data() + work.next_block[row]);
    work.recon.finish({row, 0, size_.mb_cols});
  }
}

void picture_decoder::commit() {
  parsed_picture& work = slots_[threaded_ ? target_ : 0];
  if (awaits_wave_) {
    // The wave may still be on the picture before, which is this one's reference, so it must
    // finish before the next is submitted.
    wait();
    // The filter changes samples of the row above, which ties the rows together. Without it they
    // may run in any order.
    const wave_order order = work.recon.filters() ? wave_order::upper_right : wave_order::independent_rows;
    wave_.submit(work, {size_.mb_cols, size_.mb_rows, order});
  }
  newest_type_ = work.recon.header.type;
  target_ ^= 1;
}

void picture_decoder::deliver(kcmn_picture& picture, kcmn_dec_stat& stat, u32 bytes_consumed) {
  wait();
  const frmbuf& frame = frames_[target_ ^ 1];
  if (syntax_ == format::wmv8) {
    frame.deliver(picture, size_.width, size_.height);
  } else {
    // The older two leave the record's reserved bytes alone, and MPEG-4 v3 the fourth row count too.
    frame.lend(picture, size_.width, size_.height);
    // The count includes the border above and below: a plane of 240 rows with a border of 16 gives
    // 272.
    for (int c = 0; c < 3; ++c) picture.alloc_rows[c] = frame[c].height + 2 * frame[c].border;
    if (syntax_ == format::wmv7) picture.alloc_rows[3] = 0;
  }
  stat.picture_out = 1;
  stat.width = size_.width;
  stat.height = size_.height;
  stat.bytes_consumed = bytes_consumed;
  stat.unit = to_int(newest_type_);
}

}  // namespace vzr::wmv
