// The fuzzing of the H.263 and MPEG-4 Part 2 encoders. An input chooses the parameters and then, frame by frame, the
// control record, the capacity and the samples. Whatever was coded must decode to the reconstruction.
#pragma once

#include <cstdlib>
#include <utility>

#include "support/dct_encoders.h"
#include "support/random.h"

namespace vzr::test {

// Zeros follow the end of the input.
class choices {
 public:
  explicit choices(host::bytes input) : rest_(input) {}

  bool exhausted() const { return rest_.empty(); }

  int byte() {
    if (rest_.empty()) return 0;
    return std::exchange(rest_, rest_.subspan(1)).front();
  }

  // Mostly from `low` to `high`, but sometimes any 32 bits.
  i32 number(int low, int high) {
    const int choice = byte();
    if (choice < 250) return low + (choice + (high - low < 250 ? 0 : 250 * byte())) % (high - low + 1);
    u32 bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | byte();
    return static_cast<i32>(bits);
  }

  // Mostly 0.
  i32 rarely(int low, int high) { return byte() % 4 == 3 ? number(low, high) : 0; }

 private:
  host::bytes rest_;
};

inline void require(bool promise) {
  if (!promise) std::abort();
}

// Moves the picture and then scribbles on it, from a little noise to hard black and white.
inline void change_samples(const kcmn_picture& picture, choices& choose) {
  const int dx = choose.byte() % 40 - 20, dy = choose.byte() % 40 - 20, shear = choose.byte() % 4;
  const int noise = (1 << choose.byte() % 12) - 1, grain = choose.byte() % 5;
  const int seed = choose.byte();
  for (int c = 0; c < 3; ++c) {
    const int width = static_cast<int>(picture.width[c]), height = static_cast<int>(picture.height[c]);
    const std::vector<u8> old(picture.plane[c], picture.plane[c] + width * height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        random_source random((((y >> grain) * 977 + (x >> grain)) * 256 + seed) * u64{0x9E3779B97F4A7C15});
        const int from = clip(y + dy, 0, height - 1) * width + clip(x + dx + y / 8 % 2 * shear, 0, width - 1);
        picture.plane[c][y * width + x] = clip_u8(old[from] + random.between(-noise, noise));
      }
    }
  }
}

// The fields that both formats have. Sizes stay small, for the sake of speed.
template <class Api>
typename Api::param choose_param(choices& choose, int width, int height) {
  typename Api::param param = plain_param<Api>(width, height, choose.number(1, 31));
  param.bit_rate = choose.byte() % 2 ? choose.number(101, 60000) : 0;
  param.frame_rate = choose.number(1, 40);
  param.input_buffers = choose.rarely(1, 4);
  param.intra_period = choose.number(0, 20);
  param.min_qp = choose.rarely(1, 31);
  param.max_qp = choose.rarely(1, 31);
  param.frame_skipping = choose.byte() % 2;
  return param;
}

template <class Api>
typename Api::ctrl choose_control(choices& choose) {
  typename Api::ctrl control = {};
  if (choose.byte() % 2 == 0) return control;
  control.force_intra = choose.rarely(1, 1);
  control.skip = choose.rarely(1, 1);
  control.qp = choose.rarely(1, 31);
  control.bit_rate = choose.rarely(1, 60000);
  control.frame_rate = choose.rarely(1, 40);
  if constexpr (requires { control.packet_bytes; }) control.packet_bytes = choose.rarely(1, 4000);
  return control;
}

// `check_stat` sees the record of each frame.
template <class Api, class CheckStat>
uint64_t fuzz_encoder(const typename Api::param& param, choices& choose, CheckStat check_stat) {
  constexpr int max_frames = 24;
  driven_encoder<Api> encoder(param);
  if (!encoder.handle()) return encoder.created;

  host::packed_picture samples = encoder.next_picture();
  for (int frame = 0; frame < max_frames && !choose.exhausted(); ++frame) {
    kcmn_picture picture = samples.view();
    if (choose.byte() % 4 != 0) change_samples(picture, choose);
    if (param.input_buffers != 0) {
      require(Api::get_inbuf(encoder.handle(), frame % param.input_buffers, &picture) == KCMN_OK);
      host::copy_padded(samples.view(), picture);
    }

    const auto control = choose_control<Api>(choose);
    const int capacity = choose.byte() % 2 ? std::min(choose.number(0, 2000), 1 << 20) : encoder.ample_room();
    int32_t status = encoder.encode(picture, control, capacity);
    if (status == KCMN_ERR_INTERNAL) {
      status = encoder.encode(picture, control);
      require(static_cast<i64>(encoder.last().bytes) > capacity);
    }
    require(status == KCMN_OK || (status == KCMN_ERR_PARAM && control.qp > 31));
    if (status != KCMN_OK) continue;
    require(encoder.last().qp >= 1 && encoder.last().qp <= 31);
    check_stat(encoder.stat);
  }
  require(encoder.decodes_to_reconstruction());
  return encoder.digest();
}

}  // namespace vzr::test
