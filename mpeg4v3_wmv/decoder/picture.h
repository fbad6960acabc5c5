// The picture driver of all three formats: the two frame buffers, and the road from macroblock data to samples.
//
// A picture takes two steps. decode() reads its data; commit() makes it the newest picture, which the next one predicts
// from. On one thread decode() reconstructs each row as soon as it is parsed. With a wave it only parses, while the
// workers reconstruct the picture before, and commit() hands the new one over.
#pragma once

#include "common/wave/wave.h"
#include "mpeg4v3_wmv/decoder/macroblock.h"
#include "mpeg4v3_wmv/decoder/recon.h"
#include "mpeg4v3_wmv/decoder/x8.h"

namespace vzr::wmv {

class picture_decoder {
 public:
  // A thread count other than 3 or 4 means one.
  status set_up(format syntax, int width, int height, int thread_count);

  const picture_size& size() const { return size_; }
  bool threaded() const { return threaded_; }
  u8* skip_map() { return parser_.skip_map(); }

  // After a failure the newest picture stays what it was, and there is nothing to commit.
  status decode(bit_reader& reader, const picture_header& header);
  void commit();

  // Waits for the newest picture and lends it. Of `stat` it leaves alone the counter and all from `pic_type` on.
  void deliver(kcmn_picture& picture, kcmn_dec_stat& stat, u32 bytes_consumed);
  void wait() { wave_.wait(); }

 private:
  // What parsing leaves for reconstruction: a row of it on one thread, a picture of it for the wave.
  struct parsed_picture {
    reconstruction recon;
    buffer<macroblock> macroblocks;
    buffer<coef_block> blocks;
    buffer<isize> next_block;  // of each row
    int parsed_macroblocks = 0;

    status allocate(int mb_cols, int mb_rows);
    void run(const wave_run& run);
  };

  status decode_in_place(bit_reader& reader, parsed_picture& work, int run_length);
  status parse_for_wave(bit_reader& reader, parsed_picture& work);
  void reconstruct_refused(parsed_picture& work, int damaged_row);

  format syntax_ = format::mpeg4v3;
  picture_size size_;
  bool threaded_ = false;

  frmbuf frames_[2];
  int target_ = 0;  // the other frame is the newest picture
  picture_type newest_type_ = picture_type::intra;

  macroblock_parser parser_;
  x8_decoder x8_;
  parsed_picture slots_[2];  // with a wave, one for each frame
  bool awaits_wave_ = false;
  wave wave_;
};

// False for an input record that is null or holds no data.
inline bool has_data(const kcmn_dec_input* input) { return input && input->data && input->size >= 1; }

}  // namespace vzr::wmv
