// An H.264 encoder driven through its bare calls, for the tests and the fuzz target. Every buffer that it passes is a
// heap block of exactly the promised size.
#pragma once

#include <utility>

#include "common/base.h"
#include "host/md5.h"
#include "support/footage.h"
#include "support/round_trip.h"
#include "vazurizor/h264.h"

namespace vzr::test {

inline k264e_param h264_param(int width, int height, int qp) {
  k264e_param param = {};
  param.width = width;
  param.height = height;
  param.qp = qp;
  param.frame_rate = 30;
  param.ref_frames = 1;
  param.annex_b = 1;
  param.deblocking = 1;
  return param;
}

class h264_rig {
 public:
  using unit = std::vector<u8>;

  explicit h264_rig(const k264e_param& parameters) : param(parameters) {
    k264_init();
    handle_.reset(k264e_create(&param, &status));
    if (handle_) stream = {write(64, k264e_encode_sps), write(64, k264e_encode_pps)};
  }

  k264e_ctx* handle() const { return handle_.get(); }
  int coded_width() const { return mb_size * mb_count(param.width); }
  int coded_height() const { return mb_size * mb_count(param.height); }

  // One call that writes; `status` and `stat` tell how it went.
  template <class Call, class... Arguments>
  unit write(int capacity, Call call, Arguments... arguments) {
    unit room(capacity);
    kcmn_enc_output output = {room.data(), 0, capacity, 0, 0};
    status = call(handle(), arguments..., &output, &stat);
    room.resize(status == KCMN_OK ? stat.bytes : 0);
    return room;
  }

  // `picture` has the coded size. A capacity of 0 is ample.
  unit encode(host::packed_picture picture, k264e_ctrl ctrl = {}, int capacity = 0) {
    kcmn_picture input = picture.view();
    if (param.input_buffers) {
      k264e_get_inbuf(handle(), static_cast<int>(recon.size()) % param.input_buffers, &input);
      for (int c = 0; c < 3; ++c)
        std::copy_n(picture.view().plane[c], input.width[c] * input.height[c], input.plane[c]);
    }
    unit coded = write(capacity ? capacity : 6 * coded_width() * coded_height(), k264e_encode, &input, &ctrl);
    if (status != KCMN_OK) return coded;

    kcmn_picture shown = stat.recon;
    for (int c = 0; c < 3; ++c) {
      shown.width[c] = (param.width + 1) / 2 << (c == 0);
      shown.height[c] = (param.height + 1) / 2 << (c == 0);
    }
    recon.push_back(host::checksum_line(shown));
    return stream.emplace_back(coded);
  }

  unit encode_footage(int index, k264e_ctrl ctrl = {}, int capacity = 0) {
    return encode(footage(coded_width(), coded_height(), index), ctrl, capacity);
  }

  // Needs start codes.
  bool decodes_to_its_reconstruction() const {
    const decode_result decoded = decode_frames("h264", stream);
    return decoded.failures.empty() && decoded.pictures == recon;
  }

  const k264e_param param;
  i32 status = KCMN_FAIL;
  kcmn_enc_stat stat = {};
  std::vector<unit> stream;  // SPS, PPS, and each picture that was coded
  checksums recon;

 private:
  host::unique_handle<k264e_ctx, k264e_delete> handle_;
};

}  // namespace vzr::test
